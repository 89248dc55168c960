// Small pieces the generator pages (random, passphrase, coherent, batch)
// share: translated texts as QString, fonts and colours of the style table,
// a guard that keeps a user action's failure out of the event loop, toasts
// over the main window, a look at the vault page, and the hand-over of a
// payload with the toast that says what really happened.
#pragma once

#include "app/actions.h"
#include "app/generator_payload.h"
#include "common/json_text.h"
#include "core/i18n.h"
#include "core/style.h"
#include "generators/generator_payloads.h"

#include <QFont>
#include <QString>

#include <functional>
#include <string>
#include <string_view>

class QFrame;
class QGridLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace qf::app {
class PageHost;
class VaultPageServices;
}  // namespace qf::app

namespace qf::pages::generator_support {

// A colour of the style table or the rules as a QString.
QString qcolour(std::string_view colour);

// The page's outer column, with the style table's margins.
QVBoxLayout* page_column(QWidget* page);
// The same column inside a frameless scroll area filling the page: a
// window too short for the form scrolls it up and down (never sideways)
// instead of squeezing its rows. `name` names the area.
QVBoxLayout* scrolling_page_column(QWidget* page, const QString& name);
// A label in the label font and the main text colour.
QLabel* form_label(QWidget* parent, const QString& text);
// A rounded card (object name `name`) and the three-column grid inside it.
struct Card {
    QFrame* frame = nullptr;
    QGridLayout* grid = nullptr;
};
Card make_card(QWidget* parent, const char* name);

// A toast over the main window (over `page`'s window when the host has none).
void toast(QWidget* page, app::PageHost& host, const QString& text, const QString& kind);
void toast(QWidget* page, app::PageHost& host, const generators::HandOverToast& t);

// The vault page when it already exists (never created), or nullptr.
app::VaultPageServices* existing_vault(app::PageHost& host);
// The open vault's entries (an empty list while locked or without a page).
const qf::Json& open_vault_entries(app::VaultPageServices* vault);

// Hands `payload` to the main window (vault page opened when locked) and
// settles the answer: after "queued" the unlock prompt has closed, so the
// answer becomes "saved" when the vault is now open and holds the entry, and
// "locked" when it stayed locked. A host without a vault: "unavailable".
std::string hand_over(app::PageHost& host, const app::GeneratorPayload& payload);

// The "send to vault" of a page that sends a bare secret (random,
// passphrase): a warning when `candidate` is empty, the reuse question when
// the open vault already holds it (a failed check never stops the sending),
// then the hand-over of `make_payload(candidate)` and its toast; a failed
// hand-over is logged for the unit `log_unit` and shown as `failed_text`.
void send_generated(QWidget* page, app::PageHost& host, std::string_view log_unit, generators::GeneratorKind kind,
                    const std::string& candidate, app::GeneratorPayload (*make_payload)(std::string_view),
                    const QString& failed_text);

}  // namespace qf::pages::generator_support
