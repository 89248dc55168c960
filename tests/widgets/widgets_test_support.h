// Shared ground of the dashboard widget tests: a fixed clock, history
// records written the way the vault page and the shell write them, and
// readers of what a card shows.
#pragma once

#include "common/json_text.h"
#include "core/clock.h"
#include "core/dates.h"
#include "core/history.h"
#include "support/fixed_clock.h"

#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QWidget>
#include <gtest/gtest.h>

#include <string>

// Readable QString values in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace widgets_test {

using qf::Json;

using qf::testing::FixedClock;

// 2026-03-12T17:07:35 local.
inline QDateTime noon_ish() { return QDateTime(QDate(2026, 3, 12), QTime(17, 7, 35)); }

// A local stored time `seconds` before the clock's now, to the second.
inline std::string ago(double seconds)
{
    return qf::core::now_local().add_seconds(-seconds).isoformat_seconds();
}

// The history record the vault page writes for a vault action: origin
// "Vault", tag "vault", details "<label> — <item> | <details>" (the label
// alone when both are empty; "Action coffre" for a code without label).
inline Json vault_record(const std::string& code, const std::string& item = {}, const std::string& details = {})
{
    std::string label = qf::core::vault_action_label(code);
    if (label.empty()) label = "Action coffre";
    std::string rest = item;
    if (!details.empty()) rest += (rest.empty() ? "" : " | ") + details;
    return qf::core::make_history_entry("Vault", "", rest.empty() ? label : label + " — " + rest, "vault");
}

// Texts of the visible-or-not labels under `root` with the object name
// (every label when the name is empty), in creation order.
inline QStringList label_texts(const QWidget* root, const QString& name = {})
{
    QStringList out;
    for (const QLabel* label : root->findChildren<QLabel*>(name)) out << label->text();
    return out;
}

inline QPushButton* button_named(const QWidget* root, const QString& name)
{
    return root->findChild<QPushButton*>(name);
}

// Colour written in a label's style sheet ("color: #xxxxxx").
inline QString colour_of(const QLabel* label)
{
    const QString style = label->styleSheet();
    const int at = style.indexOf("color: ");
    return at < 0 ? QString() : style.mid(at + 7, 7);
}

}  // namespace widgets_test
