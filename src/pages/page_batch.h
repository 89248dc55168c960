// The batch page (key "bat"): up to 1,000 random passwords at once for a
// role profile (no class switches, no password policy), listed one per line
// in an editable box, exported to CSV (in clear or masked) and copied all at
// once.
//
// Each password gets its history record, but the records are handed over in
// one go at the end of the batch, so the history file and the vault timeline
// are written once. "Copy all" goes to the clipboard without a history
// record and is cleared after the configured delay while the clipboard still
// holds the batch.
//
// The rules live in generators/batch_rules.h; this page reads its widgets,
// calls them and draws.
#pragma once

#include "app/page.h"

#include <QString>

#include <map>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace qf::pages {

class PageBatch : public app::Page {
    Q_OBJECT
public:
    PageBatch(QWidget* content_area, app::PageHost* host);

    // Sets the length from the profile of a role label (a label not in the
    // menu is taken as a code).
    void on_role_change(const QString& label);
    // Checks the count and draws the batch.
    void generate_batch();
    // Writes the listed passwords to a CSV file.
    void export_csv();
    // Puts all listed passwords on the clipboard.
    void copy_all();
    // Both simply run generate_batch.
    void generate() { generate_batch(); }
    void generate_and_coach() { generate_batch(); }

    // The role code of the selected label (`user` when it is not in the map).
    std::string role_code() const;

    QString var_type;
    QString var_role;  // the selected role label
    int len_var = 16;

    QComboBox* menu_type = nullptr;
    QComboBox* menu_role = nullptr;
    QLineEdit* entry_count = nullptr;
    QLineEdit* entry_length = nullptr;
    QCheckBox* chk_avoid_ambiguous = nullptr;
    QPushButton* btn_generate = nullptr;
    QPlainTextEdit* txt_result = nullptr;
    QPushButton* btn_export = nullptr;
    QPushButton* btn_copy_all = nullptr;

private:
    void build();

    std::map<QString, std::string> label_to_code_;
};

}  // namespace qf::pages
