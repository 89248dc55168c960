/*
 * Supplies the texts that stand in for the dashboard's detail columns, and the labels that show
 * them. Each label function hands its own text, size, colour and object name to column_label,
 * which applies the centring and word wrap they share.
 */
#include "widgets/dashboard_columns.h"

#include "app/palette.h"
#include "app/ui_helpers.h"
#include "core/pytext.h"
#include "widgets/widget_kit.h"

#include <QLabel>

namespace qf::widgets {

QString unlock_analytics_text()
{
    return app::trq("dashboard.unlock.analytics", "🔒 Unlock vault to see analytics");
}

QString activity_hidden_text()
{
    return app::trq("dashboard.privacy.activity_hidden", "Activity hidden by privacy settings");
}

// Only the error text is cut. The 16 characters in front come on top, so the result has at most 66
// characters.
QString error_label_text(std::string_view error_text)
{
    return "Warning: Error: " + qs(core::py_prefix(error_text, 50));
}

namespace {

QLabel* column_label(QWidget* parent, const QString& text, int size, const char* colour, const char* name)
{
    auto* label = app::styled_label(parent, text, size, false, colour);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    // Lets a long error text break over several lines instead of demanding the width of a single
    // one.
    label->setWordWrap(true);
    return label;
}

}  // namespace

QLabel* make_unlock_label(QWidget* parent)
{
    return column_label(parent, unlock_analytics_text(), 12, app::palette::dashboard::MUTED, "column_unlock");
}

QLabel* make_privacy_label(QWidget* parent)
{
    return column_label(parent, activity_hidden_text(), 12, app::palette::dashboard::MUTED, "column_privacy");
}

QLabel* make_error_label(QWidget* parent, std::string_view error_text)
{
    return column_label(parent, error_label_text(error_text), 10, app::palette::dashboard::RED, "column_error");
}

}  // namespace qf::widgets
