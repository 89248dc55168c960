// The passphrase page (key "pph"): passphrases drawn from the page's own
// French and English word lists with a word count, separator,
// capitalisation, trailing number and symbol; a strength meter by length
// alone; four quick templates, examples and tips. Copy goes through the
// secure clipboard and Send through the hand-over to the vault. Generating
// writes no history record.
//
// Copy and Send take the last generated passphrase, never the field's text
// (which the user may edit).
//
// The rules live in generators/passphrase_rules.h; this page reads its
// widgets, calls them and draws.
#pragma once

#include "app/page.h"
#include "generators/passphrase_rules.h"

#include <QString>

#include <string>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSlider;
class QVBoxLayout;
class QWidget;

namespace qf::pages {

class PagePassphrase : public app::Page {
    Q_OBJECT
public:
    PagePassphrase(QWidget* content_area, app::PageHost* host);

    // Draws a passphrase from the current options.
    void generate();
    // Applies a quick template (word count, capitalisation, numbers) and
    // generates.
    void _apply_template(int words, bool capitalize, bool add_numbers);
    // Writes the word count into the count label.
    void _update_preview();
    // Sets the meter for a passphrase.
    void _update_strength(const std::string& passphrase);
    // Copies the current passphrase through the secure clipboard.
    void copy_to_clipboard();
    // Hands the current passphrase to the vault.
    void send_to_vault();

    // The options the widgets show.
    generators::PassphraseOptions options() const;

    std::string current_passphrase;

    QSlider* slider_words = nullptr;
    QLabel* lbl_words = nullptr;
    QComboBox* menu_separator = nullptr;
    QComboBox* menu_language = nullptr;
    QCheckBox* chk_caps = nullptr;
    QCheckBox* chk_nums = nullptr;
    QCheckBox* chk_symbols = nullptr;
    QLineEdit* entry_result = nullptr;
    QProgressBar* strength_bar = nullptr;
    QLabel* lbl_strength = nullptr;
    QPushButton* btn_generate = nullptr;
    QPushButton* btn_copy = nullptr;
    QPushButton* btn_save = nullptr;
    std::vector<QPushButton*> template_buttons;

private:
    void build();
    // The parts of the page, top to bottom and left to right.
    void build_templates(QWidget* panel, QVBoxLayout* column);
    void build_settings(QWidget* panel, QVBoxLayout* column);
    void build_result(QWidget* panel, QVBoxLayout* column);
    void build_sidebar(QHBoxLayout* body);
};

}  // namespace qf::pages
