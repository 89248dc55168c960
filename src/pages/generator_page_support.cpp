/*
 * Builds the layout pieces of the generator pages and carries a generated secret from a page to
 * the vault. A sending goes from the empty test through the reuse question to hand_over, whose
 * answer string becomes a toast. The vault page is looked up again at each step instead of being
 * kept, because the delivery itself may open or unlock it. Entries are read in place from the
 * vault's document, without a copy.
 */
#include "pages/generator_page_support.h"

#include "app/actions.h"
#include "app/page.h"
#include "app/page_host.h"
#include "app/page_services.h"
#include "app/prompts.h"
#include "app/style_widgets.h"
#include "app/ui_helpers.h"
#include "app/ui_kit.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

namespace qf::pages::generator_support {

QString qcolour(std::string_view colour) { return QString::fromUtf8(colour.data(), static_cast<qsizetype>(colour.size())); }

QVBoxLayout* page_column(QWidget* page)
{
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(core::UI.PAD_X * 2, core::UI.PAD_Y * 2, core::UI.PAD_X * 2, core::UI.PAD_Y * 2);
    return outer;
}

QVBoxLayout* scrolling_page_column(QWidget* page, const QString& name)
{
    // The page's own layout has no margins: page_column(body) sets them inside the scroll area, so
    // they scroll with the form.
    auto* page_layout = new QVBoxLayout(page);
    page_layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(page);
    scroll->setObjectName(name);
    // The body follows the viewport's width; with the horizontal bar off, a wider body would be
    // cut at the right.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QString("QScrollArea#%1 { background: transparent; }").arg(name));
    auto* body = new QWidget(scroll);
    body->setObjectName(name + "_body");
    body->setStyleSheet(QString("QWidget#%1_body { background: transparent; }").arg(name));
    scroll->setWidget(body);
    page_layout->addWidget(scroll);
    return page_column(body);
}

QLabel* form_label(QWidget* parent, const QString& text)
{
    return app::styled_label(parent, text, core::FONT_LABEL, core::UI.TEXT_MAIN);
}

Card make_card(QWidget* parent, const char* name)
{
    Card card;
    card.frame = new QFrame(parent);
    card.frame->setObjectName(name);
    // The selector carries the object name because QLabel is itself a QFrame: a bare QFrame rule
    // would give the labels in the card the same background and corners.
    card.frame->setStyleSheet(QString("QFrame#%1 { background: %2; border-radius: 12px; }")
                                  .arg(QString::fromLatin1(name), qcolour(core::GLASS_COLOR)));
    card.grid = new QGridLayout(card.frame);
    const int pad = core::UI.CARD_PAD * 2;
    card.grid->setContentsMargins(pad, pad, pad, pad);
    card.grid->setHorizontalSpacing(core::UI.PAD_X);
    card.grid->setVerticalSpacing(core::UI.PAD_Y);
    return card;
}

void toast(QWidget* page, app::PageHost& host, const QString& text, const QString& kind)
{
    QWidget* over = host.host_window() ? host.host_window() : (page ? page->window() : nullptr);
    app::toast(over, text, kind);
}

void toast(QWidget* page, app::PageHost& host, const generators::HandOverToast& t)
{
    toast(page, host, QString::fromStdString(t.text), QString::fromStdString(t.kind));
}

app::VaultPageServices* existing_vault(app::PageHost& host)
{
    // The cast gives nullptr both when the host has no such page and when the page does not offer
    // the vault services, so callers need one test.
    return dynamic_cast<app::VaultPageServices*>(host.page("vlt"));
}

const qf::Json& open_vault_entries(app::VaultPageServices* vault)
{
    // The function returns a reference, so the empty answer needs an object that outlives the
    // call.
    static const qf::Json none = qf::Json::array();
    if (!vault || !vault->is_unlocked()) return none;
    const qf::Json* doc = vault->vault_document();
    if (!doc || !doc->is_object()) return none;
    const auto it = doc->find("entries");
    // Both branches are const lvalues, so the result refers into the vault's document and must not
    // be kept once that document may change.
    return it != doc->end() && it->is_array() ? *it : none;
}

std::string hand_over(app::PageHost& host, const app::GeneratorPayload& payload)
{
    const std::string answer = host.deliver_generator_payload_to_vault(payload, true, true);
    // Looked up after the delivery, which may have created the page or unlocked the vault; an
    // earlier look could settle the answer on an old state.
    app::VaultPageServices* vault = existing_vault(host);
    const bool unlocked = vault && vault->is_unlocked();
    return generators::settle_hand_over_answer(answer, unlocked, open_vault_entries(vault), payload);
}

void send_generated(QWidget* page, app::PageHost& host, std::string_view log_unit, generators::GeneratorKind kind,
                    const std::string& candidate, app::GeneratorPayload (*make_payload)(std::string_view),
                    const QString& failed_text)
{
    if (candidate.empty()) {
        toast(page, host, QString::fromStdString(generators::nothing_to_send_text(kind)), "warning");
        return;
    }
    // Stays empty when the check throws, and the question below is then skipped.
    std::vector<std::string> reused;
    try {
        reused = generators::reuse_services(candidate, open_vault_entries(existing_vault(host)));
    } catch (const std::exception& e) {
        // The question is a courtesy: a failure here never stops the sending.
        app::log_debug(log_unit, std::string("reuse check skipped: ") + e.what());
    }
    if (!reused.empty() &&
        !app::prompts().ask_yes_no(page, QString::fromStdString(generators::reuse_question_title()),
                                   QString::fromStdString(generators::reuse_question_text(reused)),
                                   QMessageBox::Warning))
        return;
    // make_payload runs inside the action too, so an exception from it also ends in the
    // failed_text toast.
    const bool sent = app::run_action(
        {.unit = log_unit, .lead = "send_to_vault: ", .text = app::FailureText::text},
        [&] { toast(page, host, generators::hand_over_toast(kind, hand_over(host, make_payload(candidate)))); });
    if (!sent) toast(page, host, failed_text, "error");
}

}  // namespace qf::pages::generator_support
