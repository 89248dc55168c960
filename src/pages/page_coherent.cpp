/*
 * Builds a password from a personal word, a site, a system and a format, shows it live and passes
 * it to the clipboard or the vault page. update_preview reads the form and fills entry_preview;
 * generate refreshes that preview and copies its text to entry_out, from which copying, the
 * explanation and save_to_vault take the password. The widgets themselves hold the form's state,
 * so templates and the systems dialog work by changing the combo boxes. Changes made from code do
 * not redraw the preview by themselves, so apply_template ends with a call to update_preview.
 */
#include "pages/page_coherent.h"

#include "app/accessibility.h"
#include "app/actions.h"
#include "app/log.h"
#include "app/page_host.h"
#include "app/page_services.h"
#include "app/palette.h"
#include "app/prompts.h"
#include "app/style_widgets.h"
#include "app/text.h"
#include "app/ui_helpers.h"
#include "app/ui_kit.h"
#include "core/dates.h"
#include "core/password_tools.h"
#include "generators/coherent_rules.h"
#include "generators/coherent_template_dialogs.h"
#include "generators/generator_payloads.h"
#include "pages/generator_page_support.h"
#include "vault/vault_document.h"

#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace qf::pages {

using namespace generator_support;
using app::qs;

namespace {

constexpr const char* kUnit = "pages.page_coherent";
// The page's user actions: a failure is logged as "[ERROR coherent.operation] <kind>: <text>".
const app::Action kOperation{.tag = "coherent.operation", .unit = kUnit};


// In menu order. set_validity can add further values to the menu at run time, so code reading the
// validity must not expect just these six.
const char* const VALIDITY_CHOICES[] = {"30", "60", "90", "180", "365", "Permanent"};

}  // namespace

PageCoherent::PageCoherent(QWidget* content_area, app::PageHost* host) : Page(content_area, host)
{
    // One shared template store for the life of the page; show_templates passes the same pointer
    // to each popup it opens.
    template_manager = std::make_shared<generators::CoherentTemplates>(generators::default_templates_folder());
    build();
    // The first preview waits until the event loop runs, after build() has created the widgets it
    // reads. With this page as the timer's context, the call is dropped if the page is destroyed
    // within the 100 ms.
    QTimer::singleShot(100, this, [this] { update_preview(); });
}

// Builds the card from top to bottom. The row number is handed from one builder to the next, so a
// builder that adds a row must return the row after its last one, or the next section would land
// on top of it.
void PageCoherent::build()
{
    setObjectName("page_coherent");
    // The form is taller than a small window once the explanation is open:
    // it scrolls rather than squeezing the preview.
    auto* outer = scrolling_page_column(this, "coherent_scroll");

    build_header(outer);

    const Card c = make_card(this, "coherent_card");
    QFrame* card = c.frame;
    QGridLayout* grid = c.grid;
    outer->addWidget(card, 1);
    grid->setVerticalSpacing(6);
    grid->setColumnStretch(1, 1);

    int row = build_parameters(card, grid);
    // The separator may report no next row; the row then stays the same and the next section uses
    // it.
    if (auto next = app::ui_separator(card, grid, row)) row = *next;
    row = build_preview(card, grid, row);
    if (auto next = app::ui_separator(card, grid, row)) row = *next;
    row = build_result(card, grid, row);
    build_explanation(card, grid, row);
    // Last, because the tooltips need the fields and buttons made by the builders above.
    add_tooltips();
}

// Header: title and subtitle on the left, presets on the right.
void PageCoherent::build_header(QVBoxLayout* outer)
{
    auto* header = new QHBoxLayout();
    auto* titles = new QVBoxLayout();
    QLabel* title = app::styled_label(this, app::trq("coherent.title", "Générateur – Mots de passe cohérents"),
                                      core::FONT_PAGE_TITLE, core::UI.TEXT_MAIN);
    // Beside the Templates button it takes two lines on a small window.
    title->setWordWrap(true);
    titles->addWidget(title);
    QLabel* subtitle = app::styled_label(
        this,
        app::trq("coherent.subtitle",
                 "Mots de passe mémorisables (mot perso, site, contexte) mais renforcés automatiquement."),
        core::FONT_LABEL, core::UI.TEXT_MUTED);
    subtitle->setWordWrap(true);
    titles->addWidget(subtitle);
    // The titles take the free width, which keeps the Templates button at the right edge.
    header->addLayout(titles, 1);
    btn_templates = app::ui_button(
        this, " Templates", "primary", [this] { app::run_action(kOperation, [&] { show_templates(); }); }, 130);
    btn_templates->setObjectName("btn_templates");
    header->addWidget(btn_templates, 0, Qt::AlignRight | Qt::AlignVCenter);
    outer->addLayout(header);
}

// A field of the form: Return generates, and typing redraws the preview
// (eventFilter).
QLineEdit* PageCoherent::form_entry(QWidget* card, const char* name, int width, const QString& placeholder)
{
    auto* entry = new QLineEdit(card);
    entry->setObjectName(name);
    // A width of 0 or less sets no fixed width, so the layout decides; the site and tag fields use
    // this.
    if (width > 0) entry->setFixedWidth(width);
    entry->setPlaceholderText(placeholder);
    // The filter sits on every field made here, but eventFilter reacts to three of them by
    // pointer. A new field that should redraw the preview has to be added to that test as well.
    entry->installEventFilter(this);
    connect(entry, &QLineEdit::returnPressed, this, [this] { app::run_action(kOperation, [&] { generate(); }); });
    return entry;
}

// The parameters: personal word, site, system, format, tag and validity.
// Returns the next row of the card.
int PageCoherent::build_parameters(QWidget* card, QGridLayout* grid)
{
    auto make_label = [card](const QString& text) { return form_label(card, text); };
    // Uses activated, which answers a user's choice and not a change made from code. Choosing the
    // entry already shown counts too and redraws the preview.
    auto preview_on_choice = [this](QComboBox* box) {
        connect(box, &QComboBox::activated, this,
                [this](int) { app::run_action(kOperation, [&] { update_preview(); }); });
    };
    auto make_menu = [&](const char* name, const QStringList& items, int width) {
        auto* menu = new QComboBox(card);
        menu->setObjectName(name);
        menu->addItems(items);
        menu->setFixedWidth(width);
        // The menus made here redraw the preview on a choice, the validity menu included, although
        // the validity is not among the values the preview is built from.
        preview_on_choice(menu);
        return menu;
    };

    int row = app::ui_section_title(
        grid, app::trq("common.section.parameters", app::trq("common.parameters", "Paramètres").toStdString()), 0);

    grid->addWidget(make_label(app::trq("coherent.personal_word", "Mot personnel :")), row, 0);
    entry_personal = form_entry(card, "entry_personal", 260);
    entry_personal->setText(qs(std::string(core::PERSONAL_WORD)));
    grid->addWidget(entry_personal, row++, 1, Qt::AlignLeft);

    grid->addWidget(make_label(app::trq("coherent.site", "Site / Service :")), row, 0);
    entry_site = form_entry(card, "entry_site", 0,
                            app::trq("coherent.site_placeholder", "Ex : gmail, intranet-portail, proxmox…"));
    grid->addWidget(entry_site, row++, 1, 1, 2);

    grid->addWidget(make_label(app::trq("coherent.system", "Système :")), row, 0);
    combo_system = new QComboBox(card);
    combo_system->setObjectName("combo_system");
    combo_system->setEditable(true);
    // A system typed by hand is used for the password but does not become a list entry; the list
    // is changed through manage_systems.
    combo_system->setInsertPolicy(QComboBox::NoInsert);
    combo_system->setFixedWidth(260);
    for (const auto& code : core::SYSTEM_LIST) combo_system->addItem(qs(code));
    combo_system->setCurrentIndex(0);
    preview_on_choice(combo_system);
    // The combo box has its own line edit, not one from form_entry, so Return has to be connected
    // to generate separately.
    connect(combo_system->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { app::run_action(kOperation, [&] { generate(); }); });
    auto* system_row = new QHBoxLayout();
    system_row->addWidget(combo_system);
    btn_manage_systems = app::ui_button(
        card, app::trq("common.btn.manage_systems", "Gérer systèmes"), "neutral",
        [this] { app::run_action(kOperation, [&] { manage_systems(); }); }, 130);
    btn_manage_systems->setObjectName("btn_manage_systems");
    system_row->addWidget(btn_manage_systems);
    system_row->addStretch(1);
    grid->addLayout(system_row, row++, 1, 1, 2);

    grid->addWidget(make_label(app::trq("coherent.format", "Format :")), row, 0);
    QStringList letters;
    for (const auto& format : generators::COHERENT_FORMATS) letters << qs(std::string(format.letter));
    menu_format = make_menu("menu_format", letters, 80);
    grid->addWidget(menu_format, row++, 1, Qt::AlignLeft);

    grid->addWidget(make_label(app::trq("coherent.tag", "Tag (optionnel) :")), row, 0);
    entry_tag = form_entry(card, "entry_tag", 0, app::trq("coherent.tag_placeholder", "ex: INTRA-Prod, Perso-Gmail…"));
    grid->addWidget(entry_tag, row++, 1, 1, 2);

    grid->addWidget(make_label(app::trq("coherent.validity_days", "Validité (jours) :")), row, 0);
    QStringList validities;
    for (const char* choice : VALIDITY_CHOICES) validities << choice;
    menu_validity = make_menu("menu_validity", validities, 120);
    // Selects by text, so this must remain one of VALIDITY_CHOICES; a menu that is not editable
    // ignores a text it does not list.
    menu_validity->setCurrentText("365");
    grid->addWidget(menu_validity, row++, 1, Qt::AlignLeft);
    return row;
}

// The live preview panel: the preview, its score and the similarity line.
// Returns the next row of the card.
int PageCoherent::build_preview(QWidget* card, QGridLayout* grid, int row)
{
    auto* preview = new QFrame(card);
    preview->setObjectName("preview_panel");
    // The selector names the panel, so the background and rounded corners do not spread to the
    // labels and the field inside it.
    preview->setStyleSheet(app::css("QFrame#preview_panel { background: @BG_SECONDARY; border-radius: 12px; }"));
    auto* pv = new QVBoxLayout(preview);
    pv->setContentsMargins(14, 10, 14, 10);
    auto* heading = new QHBoxLayout();
    auto* live = new QLabel(" Live Preview", preview);
    live->setFont(core::to_qfont(core::FONT_LABEL));
    live->setStyleSheet(app::css("color: @SLATE_200;"));
    heading->addWidget(live);
    heading->addStretch(1);
    // Start text and colour, until update_preview replaces both with the score of the current
    // preview.
    lbl_score = new QLabel(qs(std::string(generators::SCORE_LABEL_START)), preview);
    lbl_score->setObjectName("lbl_score");
    lbl_score->setStyleSheet("color: " + qcolour(generators::SCORE_LABEL_START_COLOUR) + ";");
    heading->addWidget(lbl_score);
    pv->addLayout(heading);
    entry_preview = new QLineEdit(preview);
    entry_preview->setObjectName("entry_preview");
    // Read-only because generate copies this text as the password: it has to be what
    // update_preview built. Changes by hand belong in entry_out.
    entry_preview->setReadOnly(true);
    entry_preview->setFixedHeight(40);
    QFont mono("Courier New", 14);
    mono.setBold(true);
    entry_preview->setFont(mono);
    app::set_accessible_name(entry_preview, "a11y.coherent.preview", "Aperçu du mot de passe");
    pv->addWidget(entry_preview);
    auto* hint = new QLabel(" Preview updates as you type", preview);
    hint->setFont(core::to_qfont(core::FONT_SMALL));
    hint->setStyleSheet(app::css("color: @TEXT_TERTIARY;"));
    pv->addWidget(hint);
    lbl_similarity = new QLabel(preview);
    lbl_similarity->setObjectName("lbl_similarity");
    QFont bold = core::to_qfont(core::FONT_SMALL);
    bold.setBold(true);
    lbl_similarity->setFont(bold);
    // Wrapping and the maximum width keep a long warning from widening the whole card.
    lbl_similarity->setWordWrap(true);
    lbl_similarity->setMaximumWidth(550);
    pv->addWidget(lbl_similarity);
    grid->addWidget(preview, row++, 0, 1, 3);
    return row;
}

// The result: the password, Generate, Copy and Send, the info line and the
// formats' legend. Returns the next row of the card.
int PageCoherent::build_result(QWidget* card, QGridLayout* grid, int row)
{
    row = app::ui_section_title(grid, app::trq("common.section.result", app::trq("common.result", "Résultat").toStdString()), row);

    grid->addWidget(form_label(card, app::trq("coherent.generated_pwd", "Mot de passe généré :")), row, 0);
    // This field can be edited. Copy, Send and the explanation read it when they run, so they use
    // the text as changed by hand, while Return in it generates anew and replaces that text.
    entry_out = form_entry(card, "entry_out", 0);
    // 420 px, narrower when the window is.
    entry_out->setMinimumWidth(200);
    entry_out->setMaximumWidth(420);
    entry_out->removeEventFilter(this);  // typing in the result does not touch the preview
    entry_out->setFont(QFont("Consolas", 12));
    grid->addWidget(entry_out, row++, 1, 1, 2, Qt::AlignLeft);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    btn_generate = app::ui_button(
        card, app::trq("common.btn.generate", app::trq("common.generate", "Générer").toStdString()), "primary",
        [this] { app::run_action(kOperation, [&] { generate(); }); }, 120);
    btn_generate->setObjectName("btn_generate");
    btn_copy = app::ui_button(
        card, app::trq("common.btn.copy", app::trq("common.copy", "Copier").toStdString()), "neutral",
        [this] { app::run_action(kOperation, [&] { copy_pwd(); }); }, 110);
    btn_copy->setObjectName("btn_copy");
    // Not wrapped in run_action like its neighbours: save_to_vault catches the failures of the
    // hand-over itself, logs them and shows them in a dialog.
    btn_send = app::ui_button(card, app::trq("common.btn.send_to_vault", "Envoyer au coffre"), "success",
                              [this] { save_to_vault(); }, 150);
    btn_send->setObjectName("btn_send");
    for (QPushButton* b : {btn_generate, btn_copy, btn_send}) buttons->addWidget(b);
    buttons->addStretch(1);
    grid->addLayout(buttons, row++, 0, 1, 3);
    app::label_grid_rows(grid);

    lbl_info = new QLabel(card);
    lbl_info->setObjectName("lbl_info");
    lbl_info->setFont(core::to_qfont(core::FONT_SMALL));
    lbl_info->setStyleSheet("color: " + qcolour(core::UI.TEXT_MUTED) + ";");
    grid->addWidget(lbl_info, row++, 0, 1, 3);

    lbl_legend = new QLabel(qs(generators::coherent_format_legend()), card);
    lbl_legend->setObjectName("lbl_legend");
    lbl_legend->setFont(core::to_qfont(core::FONT_SMALL));
    lbl_legend->setStyleSheet("color: " + qcolour(core::UI.TEXT_MUTED) + ";");
    lbl_legend->setWordWrap(true);
    grid->addWidget(lbl_legend, row++, 0, 1, 3);
    return row;
}

// The explanation: its button and hint, and the panel it opens.
void PageCoherent::build_explanation(QWidget* card, QGridLayout* grid, int row)
{
    auto* explain_row = new QHBoxLayout();
    // Starts with the text for a closed panel, matching the hide() below; _toggle_explain_panel
    // changes the two together.
    btn_explain = app::ui_button(
        card, qs(generators::explain_button_text(false)), "neutral",
        [this] { app::run_action(kOperation, [&] { _toggle_explain_panel(); }); }, 230);
    btn_explain->setObjectName("btn_explain");
    explain_row->addWidget(btn_explain);
    auto* explain_hint = new QLabel(app::trq("coherent.breakdown_hint", "(décomposition + conseils)"), card);
    explain_hint->setFont(core::to_qfont(core::FONT_SMALL));
    explain_hint->setStyleSheet("color: " + qcolour(core::UI.TEXT_MUTED) + ";");
    explain_row->addWidget(explain_hint);
    explain_row->addStretch(1);
    grid->addLayout(explain_row, row++, 0, 1, 3);

    explain_panel = new QFrame(card);
    explain_panel->setObjectName("explain_panel");
    explain_panel->setStyleSheet(app::css("QFrame#explain_panel { background: @BG_SECONDARY; border-radius: 12px; }"));
    auto* ev = new QVBoxLayout(explain_panel);
    ev->setContentsMargins(10, 8, 10, 8);
    txt_explain = new QPlainTextEdit(explain_panel);
    txt_explain->setObjectName("txt_explain");
    txt_explain->setReadOnly(true);
    txt_explain->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    txt_explain->setFixedHeight(130);
    ev->addWidget(txt_explain);
    explain_panel->hide();
    grid->addWidget(explain_panel, row, 0, 1, 3);
    // The last row takes the spare height of the card, so the rows above stay close together.
    grid->setRowStretch(row, 1);
}

// Tooltips; one that cannot be attached is skipped.
void PageCoherent::add_tooltips()
{
    const std::pair<QWidget*, QString> tips[] = {
        {entry_site, "Nom du site/service\nExemple : gmail, intranet-portal, proxmox"},
        {entry_personal, app::trq("coherent.tooltip.personal_word", "Memorable personal word") +
                             "\nExample: first name, date, passion"},
        {combo_system, "Contexte d'utilisation\nExemple : WIN, LINUX, NAS, ROUTER"},
        {btn_generate, app::trq("coherent.tooltip.generate", "Generate coherent password") + "\nMentally reconstructible"},
    };
    // Each tooltip has its own best_effort call, so a failure on one does not keep the following
    // ones from being added.
    for (const auto& [widget, text] : tips)
        app::best_effort("coherent.tooltip", [&] { app::add_tooltip(widget, text); }, kUnit);
}

// Redraws the preview after a key in the personal word, site or tag field.
bool PageCoherent::eventFilter(QObject* watched, QEvent* event)
{
    // The release is used, not the press: a filter sees an event before the field does, so on the
    // press the field would still hold the old text.
    if (event->type() == QEvent::KeyRelease &&
        (watched == entry_personal || watched == entry_site || watched == entry_tag)) {
        // Return generated on its press, from a fresh preview: drawing again
        // on its release would leave the preview showing other digits than
        // the result, where the Generate button keeps the two equal.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter) app::run_action(kOperation, [&] { update_preview(); });
    }
    // The event is passed on in every case, so watching the fields takes no key away from them.
    return Page::eventFilter(watched, event);
}

// Gives the normalized letter for the info line. update_preview and save_to_vault pass on the
// menu's own text instead.
QString PageCoherent::format_letter() const
{
    return qs(generators::normalize_format_letter(menu_format->currentText().toStdString()));
}

QString PageCoherent::validity() const { return menu_validity->currentText(); }

void PageCoherent::set_validity(const QString& value)
{
    // A value the menu does not list (a preset's "730") is shown as its value.
    if (menu_validity->findText(value) < 0) menu_validity->addItem(value);
    // The value is in the menu by now, so the selection takes effect. Setting "730" twice adds one
    // entry: the second call finds it.
    menu_validity->setCurrentText(value);
}

// Rebuilds the preview, its score and the similarity line from the personal word, site, system and
// format. It can run on every key, so it opens no dialog.
void PageCoherent::update_preview()
{
    try {
        // Everything is computed before a widget is touched; if this call throws, the earlier
        // preview and score stay on screen unchanged.
        const generators::CoherentPreview preview = generators::build_coherent_preview(
            entry_personal->text().toStdString(), entry_site->text().toStdString(),
            combo_system->currentText().toStdString(), menu_format->currentText().toStdString());
        entry_preview->setText(qs(preview.text));
        entry_preview->setStyleSheet("color: " + qs(preview.text_colour) + ";");
        lbl_score->setText(qs(preview.score_label));
        lbl_score->setStyleSheet("color: " + qs(preview.score_colour) + ";");
        // Without a site the line is cleared, so that a warning about an earlier password does not
        // remain. The check gets preview.password, while the field shows preview.text.
        if (preview.has_site) _check_similarity(preview.password);
        else lbl_similarity->clear();
    } catch (const std::exception& e) {
        // Logged and not shown, since a message at each key would get in the way of typing.
        app::log_debug(kUnit, std::string("[Preview] Error: ") + e.what());
    }
}

int PageCoherent::_calculate_strength(const std::string& password)
{
    return generators::calculate_strength(password);
}

// Compares the preview with the entries of the open vault and shows a warning if the rules return
// one.
void PageCoherent::_check_similarity(const std::string& password)
{
    // Cleared first, so each early return below, and a failure inside best_effort, leaves an empty
    // line instead of an old warning.
    lbl_similarity->clear();
    app::best_effort("coherent.similarity", [&] {
        // Only an open vault that already exists; it is never created here.
        const qf::Json& entries = open_vault_entries(existing_vault(*host_));
        if (entries.empty()) return;
        const auto warning = generators::similarity_warning(password, entries);
        if (!warning) return;
        lbl_similarity->setText(qs(warning->text));
        lbl_similarity->setStyleSheet("color: " + qs(warning->colour) + ";");
    }, kUnit);
}

// Takes over the preview as the result and draws no password of its own. That is what keeps the
// two fields equal.
void PageCoherent::generate()
{
    // Refreshed first, because the form may have changed without a redraw, for example by a system
    // typed into the combo box or a paste with the mouse.
    update_preview();
    const std::string preview = entry_preview->text().trimmed().toStdString();
    // When the preview is not ready, the earlier result stays in entry_out. The info line asks for
    // a site if that is what is missing; otherwise nothing is said.
    if (!generators::preview_is_ready(preview)) {
        if (entry_site->text().trimmed().isEmpty()) lbl_info->setText(qs(generators::need_site_text()));
        return;
    }
    entry_out->setText(qs(preview));
    lbl_info->setText(qs(generators::generated_info_text(format_letter().toStdString(), preview)));
    // A closed panel is not updated here; _toggle_explain_panel fills it when it is opened.
    if (explain_open) _update_explain_text(preview);
}

// Flips the flag first, then brings the panel, the button text and the explanation in line with
// it.
void PageCoherent::_toggle_explain_panel()
{
    explain_open = !explain_open;
    explain_panel->setVisible(explain_open);
    btn_explain->setText(qs(generators::explain_button_text(explain_open)));
    // Reads the result at the moment of opening, hand edits included. Later edits reach the
    // explanation when the panel is opened again or a new password is generated.
    if (explain_open) _update_explain_text(entry_out->text().trimmed().toStdString());
}

void PageCoherent::_update_explain_text(const std::string& password)
{
    txt_explain->setPlainText(qs(generators::explain_text(password)));
}

// Replaces the entries of the system menu and then restores a selection, since clear() empties the
// current text as well.
void PageCoherent::set_systems(const std::vector<std::string>& codes, const std::string& selected)
{
    // Holds back the combo box's signals while it is emptied and refilled, so listeners do not see
    // the states in between. They are released when the method returns. The preview is not redrawn
    // here.
    const QSignalBlocker block(combo_system);
    combo_system->clear();
    for (const auto& code : codes) combo_system->addItem(qs(code));
    // The combo box is editable, so this text is shown even if it is not among the codes.
    combo_system->setCurrentText(qs(selected));
}

// Opens a window that does not block the page and returns at once. The dialog deletes itself on
// closing, so the returned pointer is good until then.
QDialog* PageCoherent::manage_systems()
{
    auto* dialog = new QDialog(this, Qt::Dialog);
    dialog->setObjectName("systems_dialog");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(app::trq("coherent.manage_systems_title", "Manage Systems"));
    dialog->resize(450, 380);
    dialog->setModal(false);
    auto* column = new QVBoxLayout(dialog);
    column->addWidget(new QLabel(app::trq("coherent.systems_list", "Systems (one per line):"), dialog));
    auto* text = new QPlainTextEdit(dialog);
    text->setObjectName("systems_text");
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Filled from the shared list and not from the menu, so a system merely typed into the combo
    // box does not appear here.
    text->setPlainText(qs(generators::systems_text(core::SYSTEM_LIST)));
    text->setMinimumHeight(text->fontMetrics().lineSpacing() * 10);
    column->addWidget(text, 1);
    auto* buttons = new QHBoxLayout();
    // The two buttons get no action here, because their handlers need the guard on the dialog,
    // which is made further down.
    QPushButton* save = app::ui_button(dialog, app::trq("common.btn.save", "Save"), "success", {}, 120);
    save->setObjectName("btn_save");
    QPushButton* cancel = app::ui_button(dialog, app::trq("common.btn.cancel", "Cancel"), "neutral", {}, 110);
    cancel->setObjectName("btn_cancel");
    // No hidden default: Return in the text is a line break, Escape closes.
    for (QPushButton* b : {save, cancel}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    // Goes empty if the dialog is deleted. The save handler checks it after save_systems, which
    // can show a message or a toast before it returns.
    QPointer<QDialog> guard(dialog);
    connect(save, &QPushButton::clicked, dialog, [this, guard, text] {
        app::run_action(kOperation, [&] {
            // The dialog closes if the list was accepted. With an empty list save_systems returns
            // false and the window stays open with the typed text.
            if (save_systems(text->toPlainText()) && guard) guard->close();
        });
    });
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::close);
    buttons->addStretch(1);
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    column->addLayout(buttons);
    // Remembered so that save_systems can show its warning over this dialog.
    systems_dialog = dialog;
    dialog->show();
    QPointer<QPlainTextEdit> focus_target(text);
    // The focus is set a little after show(). The text box is the timer's context, so closing the
    // dialog within the 200 ms cancels the call.
    QTimer::singleShot(200, text, [focus_target] {
        app::run_action({.tag = "coherent.safe_txt_focus", .unit = kUnit, .text = app::FailureText::text}, [&] {
            if (focus_target) generators::safe_focus(focus_target);
        });
    });
    return dialog;
}

// Takes the systems text, one per line, and returns whether the list was accepted. It reads no
// dialog widget, so it can also be called without the dialog open.
bool PageCoherent::save_systems(const QString& text)
{
    const std::vector<std::string> codes = generators::parse_systems_text(text.toStdString());
    // Tested before anything is applied, so an empty text leaves the current list and menu as they
    // are.
    if (codes.empty()) {
        app::prompts().show_warning(systems_dialog ? static_cast<QWidget*>(systems_dialog) : this,
                                    qs(generators::warning_title()),
                                    app::trq("coherent.at_least_one_system", "Please enter at least one system."));
        return false;
    }
    // Must come before set_systems: the menu is refilled from core::SYSTEM_LIST as it stands after
    // this call, with the selection returned here.
    const std::string selected = generators::apply_system_list(codes, combo_system->currentText().trimmed().toStdString());
    set_systems(core::SYSTEM_LIST, selected);
    // The list is already in place, so a toast that fails must not turn the result into a failure
    // and keep the dialog open.
    app::best_effort(
        "coherent.toast",
        [&] { toast(this, *host_, app::trq("coherent.systems_saved", "Systems saved successfully!"), "success"); }, kUnit);
    return true;
}

// Copies the result field, not the preview. Spaces around the password are dropped; with an empty
// field nothing is copied and no toast appears.
void PageCoherent::copy_pwd()
{
    const QString text = entry_out->text().trimmed();
    if (text.isEmpty()) return;
    host_->secure_copy_to_clipboard(text.toStdString(), "coherent");
    toast(this, *host_, app::trq("common.copied", "Password copied to clipboard!"), "success");
}

// Collects the form, checks it, asks about a duplicate if the vault is open, and hands the entry
// over. The password comes from entry_out, while the other values are those in the form now, even
// if they changed after the password was generated.
void PageCoherent::save_to_vault()
{
    generators::CoherentSendForm form;
    form.password = entry_out->text().trimmed().toStdString();
    form.site = entry_site->text().trimmed().toStdString();
    form.system = combo_system->currentText().trimmed().toStdString();
    form.format_letter = menu_format->currentText().trimmed().toStdString();
    form.validity = validity().toStdString();
    form.tag = entry_tag->text().trimmed().toStdString();
    // A returned text is the reason the form cannot be sent. This check comes first, so an
    // incomplete form does not load the vault page.
    if (const auto problem = generators::coherent_send_problem(form)) {
        app::prompts().show_warning(this, qs(generators::warning_title()), qs(*problem));
        return;
    }
    try {
        app::Page* page = host_->ensure_page_loaded("vlt");
        // The vault page is used through its service interface. The cast gives null both for a
        // missing page and for a page without that interface, and the toast below covers the two
        // cases.
        auto* vault = dynamic_cast<app::VaultPageServices*>(page);
        if (!vault) {
            toast(this, *host_, app::trq("coherent.vault_unavailable", "Vault page not found."), "error");
            return;
        }
        // Entries can be compared only in an open vault. With a locked one the duplicate question
        // is skipped and hand_over receives the entry directly.
        if (vault->is_unlocked()) {
            const qf::Json& entries = open_vault_entries(vault);
            // The condition tests whether a match was found, not its value, so a duplicate at
            // index 0 counts too.
            if (const auto found = vault::find_duplicate_entry(entries, qs(form.site), {}, qs(form.password))) {
                const qf::Json& existing = entries[static_cast<std::size_t>(*found)];
                // Saying no ends the method before hand_over, so the vault is left unchanged.
                // Saying yes goes on to the same hand-over as for a new entry.
                if (!app::prompts().ask_yes_no(this, qs(generators::warning_title()),
                                               qs(generators::coherent_duplicate_text(form.site, existing)),
                                               QMessageBox::Warning)) {
                    toast(this, *host_, app::trq("coherent.duplicate_cancelled", "Entry not added (duplicate cancelled)"),
                          "info");
                    return;
                }
            }
        }
        const app::GeneratorPayload payload = generators::make_coherent_payload(form, core::now_local());
        const std::string answer = hand_over(*host_, payload);
        // The toast text depends on the answer, because a hand-over that returns normally need not
        // have saved the entry: "saved" is one of the possible answers.
        toast(this, *host_, generators::hand_over_toast(generators::GeneratorKind::coherent, answer, form.site));
        // The log line holds the site, system and format but not the password; keep it that way
        // when changing it.
        if (answer == "saved")
            app::log_debug(kUnit, "[Coherent] Password saved: " + form.site + " (System: " + form.system +
                             ", Profile: " + form.format_letter + ")");
    } catch (const std::exception& e) {
        // Covers loading the vault page, the duplicate check and the hand-over. The form and the
        // result stay filled in, so the user can try again.
        app::log_debug(kUnit, std::string("[Coherent] Error saving to vault: ") + e.what());
        app::prompts().show_error(this, "Error", QString("Failed to save password: ") + e.what());
    } catch (...) {
        // Needed because the button calls this method without run_action: an exception of another
        // type would otherwise escape into the event loop.
        app::log_debug(kUnit, "[Coherent] Error saving to vault: unknown error");
        app::prompts().show_error(this, "Error", "Failed to save password: unknown error");
    }
}

generators::CoherentTemplatesPopup* PageCoherent::show_templates()
{
    // Toasts go to the host's window, or to the page's own top-level window when the host has
    // none.
    QWidget* toast_parent = host_->host_window() ? host_->host_window() : window();
    templates_popup = generators::CoherentTemplatesPopup::open(
        this, template_manager, [this](const generators::TemplateValues& values) { apply_template(values); },
        toast_parent);
    return templates_popup;
}

// Puts a template's system, format and validity into the form. The personal word, site and tag
// stay as typed, and entry_out keeps its password until generate runs.
void PageCoherent::apply_template(const generators::TemplateValues& values)
{
    combo_system->setCurrentText(qs(values.system));
    const QString letter = qs(values.profile);
    // This menu is not editable and would ignore an unknown letter, so the letter is added first.
    // The system above needs no such step because its combo box takes free text.
    if (menu_format->findText(letter) < 0) menu_format->addItem(letter);
    menu_format->setCurrentText(letter);
    set_validity(qs(values.validity));
    // Called by hand, and after all three values are set: changes from code do not trigger the
    // menus' own redraw, and an earlier call would show a mix of old and new values.
    update_preview();
}

}  // namespace qf::pages
