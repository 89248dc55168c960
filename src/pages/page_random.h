// The random generator page (key "rnd"): passwords of uniformly drawn
// characters shaped by a role profile or a quick template, brought up to
// the password policy, scored, recorded in the activity history and copied
// through the secure clipboard or sent to the vault.
#pragma once

#include "app/page.h"

#include <QString>

#include <map>
#include <string>

class QCheckBox;
class QComboBox;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace qf::pages {

class PageRandom : public app::Page {
    Q_OBJECT
public:
    PageRandom(QWidget* content_area, app::PageHost* host);

    // Applies the profile of a role label (a label not in the menu is taken
    // as a profile code). Nothing is generated.
    void on_role_change(const QString& label);
    // Draws, enforces the policy, shows, scores and records a password.
    void generate();
    // Copies the result through the secure clipboard.
    void copy_pwd();
    // Hands the result to the vault (after the reuse question when the open
    // vault already holds it).
    void send_to_vault();
    // Applies a quick template, then generates.
    void _apply_template(const std::string& template_id);

    // The role code of the selected label (`user` when it is not in the map).
    std::string role_code() const;

    // ---- page state (read and written by templates) -------------------------
    QString var_role;
    int len_var = 16;
    bool var_lower = true;
    bool var_upper = true;
    bool var_digits = true;
    bool var_symbols = true;
    bool var_avoid_ambiguous = true;

    // ---- widgets ------------------------------------------------------------
    QComboBox* role_menu = nullptr;
    QSlider* slider_len = nullptr;
    QLabel* lbl_len = nullptr;
    QCheckBox* chk_lower = nullptr;
    QCheckBox* chk_upper = nullptr;
    QCheckBox* chk_digits = nullptr;
    QCheckBox* chk_symbols = nullptr;
    QCheckBox* chk_avoid_ambiguous = nullptr;
    QLineEdit* result_entry = nullptr;
    QLabel* info_label = nullptr;
    QPushButton* btn_generate = nullptr;
    QPushButton* btn_copy = nullptr;
    QPushButton* btn_send = nullptr;

private:
    void build();
    // The parts of the page's card, top to bottom.
    int build_templates(QFrame* card, QGridLayout* grid, int row);
    int build_parameters(QFrame* card, QGridLayout* grid, int row);
    void build_result(QFrame* card, QGridLayout* grid, int row);
    void add_tooltips();
    void show_check_states();

    std::map<QString, std::string> label_to_code_;
    bool french_ = true;
};

}  // namespace qf::pages
