/*
 * Draws a batch of passwords from one role profile and passes the list on to the history, a CSV
 * file or the clipboard. Choosing a role stores its label and sets len_var; generate_batch then
 * reads the count, role code, length and ambiguity box, draws in a loop and fills txt_result.
 * export_csv and copy_all read the passwords back from that box, not from a stored list, so edits
 * made there are what goes out. Wrong input and a failed draw or write are reported inside the
 * methods; other failures of a click or Return reach app::run_action.
 */
#include "pages/page_batch.h"

#include "app/accessibility.h"
#include "app/actions.h"
#include "app/page_host.h"
#include "app/palette.h"
#include "app/prompts.h"
#include "app/style_widgets.h"
#include "app/text.h"
#include "app/ui_helpers.h"
#include "app/ui_kit.h"
#include "core/atomic_file.h"
#include "core/dates.h"
#include "generators/batch_rules.h"
#include "generators/generator_profiles.h"
#include "generators/random_draw.h"
#include "pages/generator_page_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>
#include <vector>

namespace qf::pages {

using namespace generator_support;
using app::qs;

namespace {

constexpr const char* kUnit = "pages.page_batch";
// The page's user actions: a failure is logged as "[ERROR batch.operation] <kind>: <text>".
const app::Action kOperation{.tag = "batch.operation", .unit = kUnit};

}  // namespace

// Fills the label map and the two selected texts before build(), which reads var_type and var_role
// while it creates the menus.
PageBatch::PageBatch(QWidget* content_area, app::PageHost* host) : Page(content_area, host)
{
    // The key is the translated label, the same text the menu shows, so a chosen label leads back
    // to its code. If two labels were translated alike, the later code would replace the earlier
    // one in the map.
    for (const auto& label : generators::PROFILE_LABELS)
        label_to_code_[app::trq(label.key, label.default_text)] = label.code;
    var_type = app::trq("batch.type.random", app::trq("random.type.random", "Aléatoire").toStdString());
    var_role = app::trq("role.tech", "Technicien");
    build();
}

void PageBatch::build()
{
    setObjectName("page_batch");
    auto* outer = page_column(this);
    outer->addWidget(app::styled_label(this, app::trq("batch.title", "Génération en masse (Batch)"),
                                       core::FONT_PAGE_TITLE, core::UI.TEXT_MAIN));

    const Card c = make_card(this, "batch_card");
    QFrame* card = c.frame;
    QGridLayout* grid = c.grid;
    outer->addWidget(card, 1);
    grid->setColumnStretch(2, 1);
    auto make_label = [card](const QString& text) { return form_label(card, text); };
    int row = 0;
    grid->addWidget(make_label(app::trq("batch.lbl.type", "Type :")), row, 0);
    menu_type = new QComboBox(card);
    menu_type->setObjectName("menu_type");
    // The menu has this one entry, and its text is var_type, which generate_batch passes to the
    // history details.
    menu_type->addItem(var_type, "random");
    grid->addWidget(menu_type, row++, 1, Qt::AlignLeft);

    grid->addWidget(make_label(app::trq("batch.lbl.profile", "Profil :")), row, 0);
    menu_role = new QComboBox(card);
    menu_role->setObjectName("menu_role");
    for (const auto& label : generators::PROFILE_LABELS) menu_role->addItem(app::trq(label.key, label.default_text));
    // Done before the connect below, and textActivated answers user choices, not calls from code.
    // on_role_change can therefore set the menu again without calling itself.
    menu_role->setCurrentText(var_role);
    connect(menu_role, &QComboBox::textActivated, this,
            [this](const QString& label) { app::run_action(kOperation, [&] { on_role_change(label); }); });
    grid->addWidget(menu_role, row++, 1, Qt::AlignLeft);

    grid->addWidget(make_label(app::trq("batch.lbl.count", "Nombre :")), row, 0);
    entry_count = new QLineEdit("10", card);
    entry_count->setObjectName("entry_count");
    entry_count->setFixedWidth(120);
    connect(entry_count, &QLineEdit::returnPressed, this,
            [this] { app::run_action(kOperation, [&] { generate_batch(); }); });
    grid->addWidget(entry_count, row++, 1, Qt::AlignLeft);

    grid->addWidget(make_label(app::trq("batch.lbl.length", "Longueur :")), row, 0);
    // Shows len_var as it stands, 16 at the start, until on_role_change puts a profile's length
    // there. The field is read-only because generate_batch takes the length from len_var, not from
    // this text.
    entry_length = new QLineEdit(QString::number(len_var), card);
    entry_length->setObjectName("entry_length");
    entry_length->setReadOnly(true);
    entry_length->setFixedWidth(120);
    grid->addWidget(entry_length, row++, 1, Qt::AlignLeft);

    chk_avoid_ambiguous = new QCheckBox(app::trq("batch.opt.avoid_ambiguous", "Éviter 0/O/1/I/l"), card);
    chk_avoid_ambiguous->setObjectName("chk_avoid_ambiguous");
    chk_avoid_ambiguous->setFont(core::to_qfont(core::FONT_LABEL));
    chk_avoid_ambiguous->setStyleSheet(app::check_box_sheet(qcolour(core::UI.TEXT_MAIN)));
    chk_avoid_ambiguous->setChecked(true);
    grid->addWidget(chk_avoid_ambiguous, row++, 0, 1, 3);

    btn_generate = app::ui_button(card, app::trq("batch.btn.generate_batch", "Générer le lot"), "primary",
                                  [this] { app::run_action(kOperation, [&] { generate_batch(); }); });
    btn_generate->setObjectName("btn_generate");
    grid->addWidget(btn_generate, row++, 0, 1, 2, Qt::AlignLeft);

    txt_result = new QPlainTextEdit(card);
    txt_result->setObjectName("txt_result");
    txt_result->setLineWrapMode(QPlainTextEdit::NoWrap);
    txt_result->setFont(QFont("Consolas", 11));
    txt_result->setTabChangesFocus(true);
    app::set_accessible_name(txt_result, "a11y.batch.result", "Mots de passe générés");
    app::label_grid_rows(grid);
    grid->addWidget(txt_result, row, 0, 1, 3);
    // The result box takes the spare height; the other rows have no stretch of their own.
    grid->setRowStretch(row++, 1);

    auto* bar = new QHBoxLayout();
    bar->setSpacing(8);
    btn_export = app::ui_button(card, app::trq("batch.btn.export_csv", "Export CSV"), "primary",
                                [this] { app::run_action(kOperation, [&] { export_csv(); }); });
    // The sheet set last applies, so these colours override the look chosen by the "primary"
    // argument. The same holds for "neutral" on the copy button.
    btn_export->setStyleSheet(app::button_style(app::palette::CYAN_700, app::palette::CYAN_800));
    btn_export->setObjectName("btn_export");
    btn_copy_all = app::ui_button(card, app::trq("batch.btn.copy_all", "Tout copier"), "neutral",
                                  [this] { app::run_action(kOperation, [&] { copy_all(); }); });
    btn_copy_all->setStyleSheet(app::button_style(app::palette::GRAY_700, app::palette::GRAY_600));
    btn_copy_all->setObjectName("btn_copy_all");
    bar->addWidget(btn_export);
    bar->addWidget(btn_copy_all);
    bar->addStretch(1);
    grid->addLayout(bar, row++, 0, 1, 3);
}

std::string PageBatch::role_code() const
{
    const auto it = label_to_code_.find(var_role);
    return it == label_to_code_.end() ? std::string("user") : it->second;
}

// Changes the label, the menu and the length together, so that the next batch and the displayed
// length agree. It draws no passwords: the list in the box stays until generate_batch runs.
void PageBatch::on_role_change(const QString& label)
{
    var_role = label;
    if (menu_role->findText(label) >= 0) menu_role->setCurrentText(label);
    const auto it = label_to_code_.find(label);
    // A known label gives its code, and an unknown text is itself used as the code for the profile
    // lookup.
    const std::string code = it != label_to_code_.end() ? it->second : label.toStdString();
    len_var = generators::get_profile(code, "tech").length;
    entry_length->setText(QString::number(len_var));
}

// Works in three steps: read and check the widgets, draw into local vectors, then show the list
// and hand over the records. The box is written last in the try block, so a failed draw leaves the
// previous list on screen.
void PageBatch::generate_batch()
{
    const generators::BatchCount parsed = generators::parse_batch_count(entry_count->text().toStdString());
    // No count means the text was refused; the parser's own message is shown and nothing has been
    // drawn or recorded yet.
    if (!parsed.count) {
        app::prompts().show_warning(this, qs(generators::batch_invalid_title()), qs(parsed.message));
        return;
    }
    // These values are read once, before the loop, so one batch has a single length, role and
    // character set.
    const int count = *parsed.count;
    const int length = len_var;
    const std::string role = role_code();
    const std::string charset =
        generators::batch_charset(generators::get_profile(role, "tech"), chk_avoid_ambiguous->isChecked());
    const std::string details = generators::batch_history_details(var_type.toStdString(), role, length);

    app::LoadingSpinner spinner(host_->host_window() ? host_->host_window() : window(),
                                qs(generators::batch_spinner_text(count)));
    std::vector<std::string> passwords;
    std::vector<app::PageHost::HistoryRecord> records;
    // The cast relies on the parsed count not being negative: a negative int would become a huge
    // size here.
    passwords.reserve(static_cast<std::size_t>(count));
    records.reserve(static_cast<std::size_t>(count));
    try {
        for (int index = 0; index < count; ++index) {
            passwords.push_back(generators::draw_password(charset, length));
            // Must follow the push_back above, since back() is the password just drawn. The record
            // shares its details text with the rest of the batch.
            records.push_back({"Batch", passwords.back(), details, ""});
            // The progress text is optional, so the spinner changes just at the indexes for which
            // the rules return one.
            if (const auto progress = generators::batch_progress_text(index, count))
                spinner.update_text(qs(*progress));
        }
        QString text;
        for (std::size_t i = 0; i < passwords.size(); ++i) {
            // The line break goes before every password but the first, so 3 passwords give 2
            // breaks and no empty last line.
            if (i) text += '\n';
            text += qs(passwords[i]);
        }
        txt_result->setPlainText(text);
    } catch (const std::exception& e) {
        // Closed by hand because the spinner object lives until the method returns, and it would
        // otherwise still be up behind the toast. If the draw at index 3 throws, the records of
        // indexes 0 to 2 are handed over below.
        spinner.close();
        // Records of the passwords already drawn are kept, as they would be
        // had each been written at once.
        host_->add_history_entries(records);
        toast(this, *host_, qs(app::get_user_friendly_error(e)), "error");
        return;
    }
    spinner.close();
    // Outside the try block: a failure here is not reported as a failed draw, and the passwords
    // are already in the box.
    host_->add_history_entries(records);
    toast(this, *host_, qs(generators::batch_done_text(count)), "success");
}

// Exports what the box holds now. The order is check, masking question, file choice, write, so
// backing out of the file choice leaves nothing on disk.
void PageBatch::export_csv()
{
    const std::string box = txt_result->toPlainText().toStdString();
    const std::vector<std::string> lines = generators::batch_export_lines(box);
    // Tests the trimmed text, so a box with nothing but spaces or line breaks counts as empty.
    if (QString::fromStdString(box).trimmed().isEmpty()) {
        app::prompts().show_warning(this, app::trq("batch.warn.no_data", "Aucune données"),
                                    app::trq("batch.warn.generate_first", "Générez d'abord un lot."));
        return;
    }
    const bool masked = app::prompts().ask_yes_no(this, qs(generators::batch_export_question_title()),
                                                  qs(generators::batch_export_question_text()));
    const QString path = app::prompts().get_save_file_name(
        this, "Exporter le lot en CSV", qs(generators::batch_default_file_name(core::now_local())),
        "CSV files (*.csv);;All files (*.*)");
    // An empty path means the file dialog was cancelled.
    if (path.isEmpty()) return;
    QString target = path;
    // A name without an extension gets one: "lot" becomes "lot.csv", while "lot.txt" is kept as
    // typed.
    if (QFileInfo(target).suffix().isEmpty()) target += ".csv";
    try {
        core::write_file_atomic(std::filesystem::path(target.toStdString()), generators::batch_csv(lines, masked),
                                core::export_write_options());
    } catch (const std::exception& e) {
        app::prompts().show_error(this, "Erreur", QString::fromStdString(e.what()));
        return;
    }
    toast(this, *host_, qs(generators::batch_export_done_text(lines.size(), masked)), "success");
}

// Takes the text from the box, edits included. Without text it returns silently and leaves the
// clipboard as it was.
void PageBatch::copy_all()
{
    const std::string text = generators::batch_copy_text(txt_result->toPlainText().toStdString());
    if (text.empty()) return;
    host_->copy_to_clipboard_unrecorded(text);
    toast(this, *host_, "Tous les mots de passe copiés.", "success");
}

}  // namespace qf::pages
