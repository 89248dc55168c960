/*
 * Builds a card of template buttons, a profile menu, a length slider, class checkboxes and a
 * result field, and turns those choices into a password. The var_* and len_var members hold the
 * state that generate() reads: user input writes them through signal handlers, while a profile or
 * template writes them first and then refreshes the widgets. A drawn password goes through the
 * policy step, is shown, scored and added to the history. Copy and Send read the result field at
 * the click, so a user's edit to it counts.
 */
#include "pages/page_random.h"

#include "app/accessibility.h"
#include "app/actions.h"
#include "app/log.h"
#include "app/page_host.h"
#include "app/prompts.h"
#include "app/style_widgets.h"
#include "app/text.h"
#include "app/ui_helpers.h"
#include "app/ui_kit.h"
#include "core/i18n.h"
#include "core/password_score.h"
#include "core/password_tools.h"
#include "core/style.h"
#include "generators/generator_payloads.h"
#include "generators/generator_profiles.h"
#include "generators/password_templates.h"
#include "generators/random_draw.h"
#include "pages/generator_page_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace qf::pages {

using generator_support::qcolour;

namespace {

constexpr const char* kUnit = "pages.page_random";
// The page's user actions: a failure is logged as "[ERROR random.operation] <kind>: <text>".
const app::Action kOperation{.tag = "random.operation", .unit = kUnit};


}  // namespace

// french_ and the label map are filled before build(), because the template buttons choose their
// language from french_ as they are made. The profile is applied last, since on_role_change()
// writes to the slider, the length label and the checkboxes without checking them for null.
PageRandom::PageRandom(QWidget* content_area, app::PageHost* host) : Page(content_area, host)
{
    french_ = core::get_language() == "fr";
    // Maps each translated label back to its profile code, as the menu reports translated text.
    // Two profiles translated to the same label would share one entry, and the later code would
    // win.
    for (const auto& label : generators::PROFILE_LABELS)
        label_to_code_[app::trq(label.key, label.default_text)] = label.code;
    build();
    // Start state: the `tech` profile; nothing is generated.
    for (const auto& label : generators::PROFILE_LABELS) {
        if (label.code == "tech") var_role = app::trq(label.key, label.default_text);
    }
    // Selecting from code does not emit textActivated, so the profile has to be applied by the
    // explicit call that follows.
    role_menu->setCurrentText(var_role);
    on_role_change(var_role);
}

// Stacks title, subtitle and card, then fills the card's grid from the top. Each builder is given
// the first free row and the first two return the next one, so a section can gain rows without
// renumbering those below it.
void PageRandom::build()
{
    setObjectName("page_random");
    // A window too short for the card scrolls it instead of squeezing its
    // rows (the template buttons first).
    auto* outer = generator_support::scrolling_page_column(this, "random_scroll");
    outer->addWidget(app::styled_label(this, app::trq("random.title", "Générateur – Mot de passe aléatoire"),
                                       core::FONT_PAGE_TITLE, core::UI.TEXT_MAIN));
    QLabel* subtitle = app::styled_label(
        this,
        app::trq("random.subtitle",
                 "Mot de passe purement aléatoire, adapté à ton rôle (technicien, admin, bastion...)."),
        core::FONT_LABEL, core::UI.TEXT_MUTED);
    subtitle->setWordWrap(true);  // two lines on a small window
    outer->addWidget(subtitle);

    const generator_support::Card c = generator_support::make_card(this, "random_card");
    QFrame* card = c.frame;
    QGridLayout* grid = c.grid;
    outer->addWidget(card);
    outer->addStretch(1);
    // Column 2 takes the spare width. Labels and controls stay together at the left, while the
    // result field, which spans columns 1 and 2, can grow.
    grid->setColumnStretch(2, 1);

    int row = build_templates(card, grid, 0);
    row = build_parameters(card, grid, row);
    build_result(card, grid, row);
    add_tooltips();
}

// The quick templates: four to a row, labels read once in the page's
// language. Returns the next row of the card.
int PageRandom::build_templates(QFrame* card, QGridLayout* grid, int row)
{
    row = app::ui_section_title(grid, app::trq("random.quick_templates", "🎯 Quick Templates"), row);

    auto* templates = new QGridLayout();
    templates->setHorizontalSpacing(6);
    templates->setVerticalSpacing(6);
    // The index runs left to right, then down: the sixth template has index 5 and lands in row 5 /
    // 4 = 1, column 5 % 4 = 1.
    int index = 0;
    for (const auto& [id, tpl] : generators::get_all_templates()) {
        // The click handler outlives this loop, so it captures its own copy of the id and not a
        // reference to the loop's.
        const std::string template_id = id;
        QPushButton* button = app::ui_button(
            card, QString::fromStdString(french_ ? tpl.name_fr : tpl.name), "accent",
            [this, template_id] { app::run_action(kOperation, [&] { _apply_template(template_id); }); },
            core::UI.BTN_W_SM);
        button->setObjectName(QString::fromStdString("tpl_" + id));
        // 110 wide, or wider when the label needs it in the font at hand.
        button->setMinimumWidth(core::UI.BTN_W_SM);
        // Lifts the upper limit on the width, so a long label can push the button past its
        // minimum.
        button->setMaximumWidth(QWIDGETSIZE_MAX);
        templates->addWidget(button, index / 4, index % 4);
        ++index;
    }
    grid->addLayout(templates, row++, 0, 1, 3, Qt::AlignLeft);
    return row;
}

// The parameters: profile, length and the character classes. Returns the
// next row of the card.
int PageRandom::build_parameters(QFrame* card, QGridLayout* grid, int row)
{
    auto make_label = [card](const QString& text) { return generator_support::form_label(card, text); };
    // A separator that reports no next row leaves the row number as it is.
    if (auto next = app::ui_separator(card, grid, row)) row = *next;
    // The inner lookup supplies the default of the outer one: the section key comes first, then
    // the shorter common key, then the French literal.
    row = app::ui_section_title(
        grid, app::trq("common.section.parameters", app::trq("common.parameters", "Paramètres").toStdString()), row);

    grid->addWidget(make_label(app::trq("random.profile", "Profil :")), row, 0);
    role_menu = new QComboBox(card);
    role_menu->setObjectName("role_menu");
    // The menu carries no code beside the text. The code is found again through label_to_code_, so
    // the items and the map's keys must come from the same trq() call.
    for (const auto& label : generators::PROFILE_LABELS) role_menu->addItem(app::trq(label.key, label.default_text));
    // textActivated fires for a user's choice even when the entry was already selected, so picking
    // the same profile again restores its length and classes.
    connect(role_menu, &QComboBox::textActivated, this,
            [this](const QString& label) { app::run_action(kOperation, [&] { on_role_change(label); }); });
    grid->addWidget(role_menu, row++, 1, Qt::AlignLeft);

    grid->addWidget(make_label(app::trq("random.length", "Longueur :")), row, 0);
    slider_len = new QSlider(Qt::Horizontal, card);
    slider_len->setObjectName("slider_len");
    // QSlider clamps to this range: setting 40 leaves it at 32, setting 4 leaves it at 8.
    slider_len->setRange(8, 32);
    slider_len->setSingleStep(1);
    slider_len->setPageStep(1);
    slider_len->setFixedWidth(core::UI.SLIDER_W);
    slider_len->setValue(len_var);
    lbl_len = make_label(QString::number(len_var));
    lbl_len->setObjectName("lbl_len");
    // Fires for changes made from code as well as for the user's drags, unlike the profile menu's
    // signal. Code that sets the slider must either block it or accept that len_var is written
    // here.
    connect(slider_len, &QSlider::valueChanged, this, [this](int value) {
        len_var = value;
        lbl_len->setText(QString::number(value));
    });
    grid->addWidget(slider_len, row, 1);
    grid->addWidget(lbl_len, row++, 2, Qt::AlignLeft);

    // Binds a checkbox to one flag of the page. The handler keeps the pointer, so var must point
    // to something that lives as long as the page, as the var_* members do.
    auto make_check = [this, card](const QString& text, const char* name, bool* var) {
        auto* box = new QCheckBox(text, card);
        box->setObjectName(name);
        box->setFont(core::to_qfont(core::FONT_LABEL));
        box->setStyleSheet(app::check_box_sheet(qcolour(core::UI.TEXT_MAIN)));
        box->setChecked(*var);
        connect(box, &QCheckBox::toggled, this, [var](bool on) { *var = on; });
        return box;
    };
    auto* classes = new QHBoxLayout();
    classes->setSpacing(12);
    chk_lower = make_check(app::trq("random.lower", "Minuscules"), "chk_lower", &var_lower);
    chk_upper = make_check(app::trq("random.upper", "Majuscules"), "chk_upper", &var_upper);
    chk_digits = make_check(app::trq("random.digits", "Chiffres"), "chk_digits", &var_digits);
    chk_symbols = make_check(app::trq("random.symbols", "Symboles"), "chk_symbols", &var_symbols);
    for (QCheckBox* box : {chk_lower, chk_upper, chk_digits, chk_symbols}) classes->addWidget(box);
    classes->addStretch(1);
    grid->addLayout(classes, row++, 0, 1, 3);
    // Not part of a profile: on_role_change() leaves this choice as it was, while a template
    // overwrites it.
    chk_avoid_ambiguous = make_check(app::trq("random.avoid_amb", "Éviter 0 / O / 1 / I / l"), "chk_avoid_ambiguous",
                                     &var_avoid_ambiguous);
    grid->addWidget(chk_avoid_ambiguous, row++, 0, 1, 3);
    return row;
}

// The result: the password, Generate, Copy and Send, and the info line.
void PageRandom::build_result(QFrame* card, QGridLayout* grid, int row)
{
    if (auto next = app::ui_separator(card, grid, row)) row = *next;
    row = app::ui_section_title(
        grid, app::trq("common.section.result", app::trq("common.result", "Résultat").toStdString()), row);

    grid->addWidget(generator_support::form_label(card, app::trq("random.password", "Mot de passe :")), row, 0);
    result_entry = new QLineEdit(card);
    result_entry->setObjectName("result_entry");
    // It spans the card: ENTRY_W_L wide and more on a laptop's screen, down to
    // 200 px on the smallest window.
    result_entry->setMinimumWidth(200);
    result_entry->setFont(QFont("Consolas", 12));
    grid->addWidget(result_entry, row++, 1, 1, 2);
    // Runs once the labelled rows are in the grid; the button row and the info line are added
    // after it.
    app::label_grid_rows(grid);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    btn_generate =
        app::ui_button(card, app::trq("common.btn.generate", app::trq("common.generate", "Générer").toStdString()),
                       "primary", [this] { app::run_action(kOperation, [&] { generate(); }); });
    btn_generate->setObjectName("btn_generate");
    btn_copy = app::ui_button(card, app::trq("common.btn.copy", app::trq("common.copy", "Copier").toStdString()),
                              "neutral", [this] { app::run_action(kOperation, [&] { copy_pwd(); }); });
    btn_copy->setObjectName("btn_copy");
    // Send is connected without run_action(), unlike Generate and Copy: send_generated() is handed
    // the log unit and the failure text itself.
    btn_send = app::ui_button(card, app::trq("random.btn.send_to_vault", "➡️ Send to vault"), "success",
                              [this] { send_to_vault(); });
    btn_send->setObjectName("btn_send");
    for (QPushButton* b : {btn_generate, btn_copy, btn_send}) buttons->addWidget(b);
    buttons->addStretch(1);
    grid->addLayout(buttons, row++, 0, 1, 3);

    // Stays empty until the first password is generated, then takes the colour of its score level.
    info_label = new QLabel(card);
    info_label->setObjectName("info_label");
    info_label->setFont(core::to_qfont(core::FONT_SMALL));
    info_label->setStyleSheet("color: " + qcolour(core::UI.TEXT_MUTED) + ";");
    grid->addWidget(info_label, row++, 0, 1, 3);
}

// Tooltips; one that cannot be attached is skipped.
void PageRandom::add_tooltips()
{
    // The widget pointers are copied into this array, so the builders must have run before; until
    // then they are null.
    const std::pair<QWidget*, QString> tips[] = {
        {btn_generate, app::trq("random.tooltip.generate",
                                "Generate a new random password\nUses cryptographically secure generator")},
        {btn_copy, app::trq("random.tooltip.copy", "Copy password to clipboard\nAuto-cleared after delay")},
        {chk_avoid_ambiguous,
         app::trq("random.tooltip.avoid_ambiguous",
                  "Avoids ambiguous characters (0/O, 1/I/l)\nReduces confusion during manual input")},
        {slider_len,
         app::trq("random.tooltip.length", "Password length (8-32 characters)\nRecommended: 16+ for optimal security")},
    };
    for (const auto& [widget, text] : tips) {
        try {
            app::add_tooltip(widget, text);
        } catch (const std::exception& e) {
            app::log_debug(kUnit, std::string("[Random] tooltip skipped: ") + e.what());
        }
    }
}

// Brings the five boxes in line with the flags. Callers set the flags first, then call this.
void PageRandom::show_check_states()
{
    const std::pair<QCheckBox*, bool> states[] = {{chk_lower, var_lower},
                                                  {chk_upper, var_upper},
                                                  {chk_digits, var_digits},
                                                  {chk_symbols, var_symbols},
                                                  {chk_avoid_ambiguous, var_avoid_ambiguous}};
    for (const auto& [box, on] : states) {
        // The flags already hold these values, so the toggled handlers need not write them back.
        // The blocker lasts for one pass of the loop, after which the box reacts to clicks again.
        const QSignalBlocker block(box);
        box->setChecked(on);
    }
}

// Searches the labels only, so a profile applied by its bare code is reported as "user".
std::string PageRandom::role_code() const
{
    const auto it = label_to_code_.find(var_role);
    return it == label_to_code_.end() ? std::string("user") : it->second;
}

// A label found in the map gives its code; other text is tried as a code itself, with "tech"
// passed as the fallback. Length and classes are overwritten, so a user's earlier choices there
// are lost.
void PageRandom::on_role_change(const QString& label)
{
    var_role = label;
    const auto it = label_to_code_.find(label);
    const std::string code = it != label_to_code_.end() ? it->second : label.toStdString();
    const generators::GeneratorProfile& profile = generators::get_profile(code, "tech");
    len_var = profile.length;
    {
        // Keeps the slider's clamped value from being written back. With a profile length of 40
        // the slider would stop at 32, while len_var and the label keep 40.
        const QSignalBlocker block(slider_len);
        slider_len->setValue(profile.length);
    }
    // Letters and digits are switched on whatever the profile; symbols are the one class it
    // decides.
    var_lower = true;
    var_upper = true;
    var_digits = true;
    var_symbols = profile.use_symbols;
    // The blocked signal did not refresh the label, so it is done by hand.
    lbl_len->setText(QString::number(profile.length));
    show_check_states();
}

// Works from the page's variables and not from the widgets, so code that changes an option must
// update its variable first. With an empty character set it warns and returns, leaving the field,
// the info line and the history as they were.
void PageRandom::generate()
{
    const int length = len_var;
    const std::string charset = generators::build_charset(var_lower, var_upper, var_digits, var_symbols,
                                                          var_avoid_ambiguous ? app::AMBIGUOUS_CHARS : "");
    if (charset.empty()) {
        app::prompts().show_warning(this, app::trq("common.warning_title", "Attention"),
                                    app::trq("random.no_charset", "Sélectionne au moins un type de caractère."));
        return;
    }

    std::string password = generators::draw_password(charset, length);
    app::run_action({.tag = "random.operation", .unit = kUnit, .text = app::FailureText::text}, [&] {
        // A password that already passes is kept as drawn. The lambda holds password by reference,
        // so a replacement reaches the field, the score and the history alike.
        if (!core::policy_check(password)) password = core::policy_enforce(password);
    });

    result_entry->setText(QString::fromStdString(password));

    const core::PasswordScore score = core::score_password(password);
    const std::string role = role_code();
    info_label->setText(app::trq("random.info", "Profil : {role} — Score : {score}/100 — {level}",
                                 {{"role", role}, {"score", score.score}, {"level", score.level}}));
    info_label->setStyleSheet("color: " + qcolour(core::get_level_color(score.level)) + ";");

    // The recorded len is the length asked for, taken from len_var at the start, and is not
    // measured on the final text.
    host_->add_history_entry("Random", password, "len=" + std::to_string(length) + ", role=" + role, "");
}

void PageRandom::copy_pwd()
{
    // Trimming comes first, so a field of blanks counts as empty and the clipboard keeps what it
    // had.
    const QString text = result_entry->text().trimmed();
    if (text.isEmpty()) return;
    host_->secure_copy_to_clipboard(text.toStdString(), "random");
}

// An unknown id returns before anything is changed. The selected profile is not touched, so the
// password is recorded under the role still held in var_role.
void PageRandom::_apply_template(const std::string& template_id)
{
    const std::optional<generators::PasswordOptions> options = generators::apply_template(template_id);
    if (!options) return;
    len_var = options->length;
    var_lower = options->lower;
    var_upper = options->upper;
    var_digits = options->digits;
    var_symbols = options->symbols;
    var_avoid_ambiguous = options->avoid_ambiguous;
    if (lbl_len) lbl_len->setText(QString::number(len_var));
    // Signals are not blocked here: when the slider moves, its handler writes the slider's own
    // value, kept within 8 to 32, to len_var and the label.
    if (slider_len) slider_len->setValue(len_var);
    show_check_states();
    // Has to follow the assignments above, which are its input.
    generate();
    if (const generators::PasswordTemplate* tpl = generators::get_template(template_id)) {
        const std::string& description = french_ ? tpl->description_fr : tpl->description;
        app::Toast::show(this, "OK Template applied: " + QString::fromStdString(description), "success");
    }
}

// Draws nothing itself: it passes on the trimmed field text, the function that builds the payload
// and the message for a failed send.
void PageRandom::send_to_vault()
{
    generator_support::send_generated(this, *host_, kUnit, generators::GeneratorKind::random,
                                      result_entry->text().trimmed().toStdString(), generators::make_random_payload,
                                      app::trq("random.toast.save_failed", "Failed to send to vault"));
}

}  // namespace qf::pages
