// The coherent generator page (key "coh"): memorable passwords made of a
// personal word, the site's first letters and a system code around two
// random digits and a symbol, in one of three formats, brought up to the
// password policy. A live preview follows every key release with the page's
// own score and a warning when it resembles a password of the open vault;
// Generate takes the preview into the result, which is copied through the
// secure clipboard or sent to the vault. Presets fill system, format and
// validity in one click; the systems dialog changes the shared system list
// for the rest of the run.
//
// The rules live in generators/coherent_rules.h and generator_payloads.h;
// this page reads its widgets, calls them and draws.
#pragma once

#include "app/page.h"
#include "generators/coherent_templates.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <string>

class QComboBox;
class QDialog;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace qf::generators {
class CoherentTemplatesPopup;
}

namespace qf::pages {

class PageCoherent : public app::Page {
    Q_OBJECT
public:
    PageCoherent(QWidget* content_area, app::PageHost* host);

    // Recomputes the preview, its score label and the similarity warning.
    void update_preview();
    // The page's own score of a password, 0 to 100.
    static int _calculate_strength(const std::string& password);
    // Shows or clears the similarity warning for a preview password.
    void _check_similarity(const std::string& password);
    // Puts a fresh preview into the result field.
    void generate();
    // Opens or closes the explanation panel; fills it for a password.
    void _toggle_explain_panel();
    void _update_explain_text(const std::string& password);
    // The systems dialog (returns at once); save_systems is its Save button:
    // true when the list was replaced and the dialog may close.
    QDialog* manage_systems();
    bool save_systems(const QString& text);
    // Copies the result through the secure clipboard.
    void copy_pwd();
    // Sends the result to the vault.
    void save_to_vault();

    // ---- Presets ------------------------------------------------------------------
    // The presets popup over this page.
    generators::CoherentTemplatesPopup* show_templates();
    // Puts a preset's system, format letter and validity into the form and
    // recomputes the preview.
    void apply_template(const generators::TemplateValues& values);
    std::shared_ptr<generators::CoherentTemplates> template_manager;

    // ---- Form -----------------------------------------------------------------------
    QString format_letter() const;
    QString validity() const;
    void set_validity(const QString& value);

    QLineEdit* entry_personal = nullptr;
    QLineEdit* entry_site = nullptr;
    QComboBox* combo_system = nullptr;
    QComboBox* menu_format = nullptr;
    QLineEdit* entry_tag = nullptr;
    QComboBox* menu_validity = nullptr;
    QLineEdit* entry_preview = nullptr;
    QLabel* lbl_score = nullptr;
    QLabel* lbl_similarity = nullptr;
    QLineEdit* entry_out = nullptr;
    QLabel* lbl_info = nullptr;
    QLabel* lbl_legend = nullptr;
    QPushButton* btn_templates = nullptr;
    QPushButton* btn_manage_systems = nullptr;
    QPushButton* btn_generate = nullptr;
    QPushButton* btn_copy = nullptr;
    QPushButton* btn_send = nullptr;
    QPushButton* btn_explain = nullptr;
    QFrame* explain_panel = nullptr;
    QPlainTextEdit* txt_explain = nullptr;
    bool explain_open = false;

    QPointer<QDialog> systems_dialog;
    QPointer<generators::CoherentTemplatesPopup> templates_popup;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    // The parts of the page, top to bottom; each card part returns the
    // card's next row.
    void build_header(QVBoxLayout* outer);
    int build_parameters(QWidget* card, QGridLayout* grid);
    int build_preview(QWidget* card, QGridLayout* grid, int row);
    int build_result(QWidget* card, QGridLayout* grid, int row);
    void build_explanation(QWidget* card, QGridLayout* grid, int row);
    void add_tooltips();
    QLineEdit* form_entry(QWidget* card, const char* name, int width, const QString& placeholder = {});
    void set_systems(const std::vector<std::string>& codes, const std::string& selected);
};

}  // namespace qf::pages
