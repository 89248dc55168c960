// What the dashboard's four detail columns show besides their widgets: the
// label while there is no vault to read (the first three columns; the
// fourth keeps what it holds), the privacy label of the activity column,
// and the error label that replaces all four when a widget fails to build.
//
// The detail widgets leave their constructor with the error when a section
// they cannot do without fails (a document whose entries are not a list,
// for instance), having built nothing that outlives them; the caller
// catches it and shows error_label_text in every column.
#pragma once

#include <QString>

#include <string>
#include <string_view>

class QLabel;
class QWidget;

namespace qf::widgets {

inline constexpr int DETAIL_COLUMNS = 4;
// Columns that show the unlock label without a vault: 0, 1 and 2.
inline constexpr int COLUMNS_WITHOUT_VAULT = 3;

// "🔒 Unlock vault to see analytics".
QString unlock_analytics_text();
// "Activity hidden by privacy settings".
QString activity_hidden_text();
// "Warning: Error: " and the first 50 characters of the error text.
QString error_label_text(std::string_view error_text);

// The column labels in their looks: Arial 12 muted and centred for the
// unlock and privacy labels, Arial 10 red for the error label.
QLabel* make_unlock_label(QWidget* parent);
QLabel* make_privacy_label(QWidget* parent);
QLabel* make_error_label(QWidget* parent, std::string_view error_text);

}  // namespace qf::widgets
