// Widget side of the core's style table: center_window for a real widget and
// the core's own small widget helpers (title, card, section, hint, row,
// button, temporary reveal). The pages use the UI kit's helpers; these keep
// the core's look for any caller that wants it.
#pragma once

#include "core/style.h"

#include <QFont>
#include <QString>

#include <functional>
#include <utility>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace qf::core {

// A style-table font as a QFont.
QFont to_qfont(const UiFont& font);

// Sizes the widget to width x height and centres it on its screen, after
// its pending layout is done. Failures leave it where it was.
void center_window(QWidget* window, int width, int height) noexcept;

// A page title in H1 / TEXT_MAIN with an optional subtitle in SM /
// TEXT_MUTED, in a transparent frame (PAD_X at the sides, 10 above, 6 below).
QFrame* ui_title(QWidget* parent, const QString& title, const QString& subtitle = {});
// A GLASS_COLOR card (radius 18, padding PAD_X / PAD_Y) with an optional
// title (SEC) and subtitle (SM, TEXT_MUTED); returns the card and its
// transparent body (CARD_PAD around it).
std::pair<QFrame*, QFrame*> ui_card(QWidget* parent, const QString& title = {}, const QString& subtitle = {});
// A section title in SEC.
QLabel* ui_section(QWidget* parent, const QString& text);
// A left-justified hint in SM / TEXT_MUTED.
QLabel* ui_hint(QWidget* parent, const QString& text);
// A transparent frame across the width, 8 above.
QFrame* ui_row(QWidget* parent);
// A button with the kind's colour pair ("primary", "neutral", "success",
// "danger"; any other kind takes the primary pair), BTN_W wide by default.
QPushButton* ui_button(QWidget* parent, const QString& text, std::function<void()> action = {},
                       const QString& kind = "primary", int width = 0);
// Shows a masked field in clear for a while, then masks it again.
void reveal_entry_temporarily(QLineEdit* entry, double seconds = 5.0, const QString& mask = QStringLiteral("•"));

}  // namespace qf::core
