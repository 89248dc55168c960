/*
 * Builds the passphrase generator page and turns its settings into a passphrase on request.
 * Changing a setting updates only the word count label; a new passphrase comes from the Generate
 * button, a template or the constructor. generate() reads the widgets through options(), then
 * stores the result in current_passphrase, shows it and rates its strength. Copy and Save both
 * send current_passphrase, so that member and the result field must be set together.
 */
#include "pages/page_passphrase.h"

#include "app/accessibility.h"
#include "app/actions.h"
#include "app/flow_layout.h"
#include "app/log.h"
#include "app/page_host.h"
#include "app/palette.h"
#include "app/prompts.h"
#include "app/style_widgets.h"
#include "app/text.h"
#include "app/ui_helpers.h"
#include "app/ui_kit.h"
#include "generators/generator_payloads.h"
#include "pages/generator_page_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace qf::pages {

using namespace generator_support;
using app::qs;

namespace {

// Names this page in the settings of its actions. Copy, Save and generate() use it with their own
// lead or text, the other handlers through kOperation.
constexpr const char* kUnit = "pages.page_passphrase";
// The page's user actions: a failure is logged as "[ERROR passphrase.operation] <kind>: <text>".
const app::Action kOperation{.tag = "passphrase.operation", .unit = kUnit};


// Shown in the separator menu for the two separators one cannot see.
QString separator_label(std::string_view separator)
{
    // Only the visible text is replaced here. The menu keeps the real separator as the item's
    // data, and options() reads that.
    if (separator == " ") return app::trq("passphrase.separator.space", "(espace)");
    if (separator.empty()) return app::trq("passphrase.separator.none", "(aucun)");
    return qs(separator);
}

QLabel* heading(QWidget* parent, const QString& text)
{
    return app::styled_label(parent, text, core::FONT_SECTION, core::UI.TEXT_MAIN);
}

}  // namespace

// generate() needs every widget, so it comes after build(). The page therefore opens with a
// passphrase already in place, made from the default settings.
PagePassphrase::PagePassphrase(QWidget* content_area, app::PageHost* host) : Page(content_area, host)
{
    build();
    generate();
}

// Fills the page from top to bottom: the title, then the generator panel and the sidebar side by
// side. Each helper creates widgets that later calls rely on, so this must run once and before
// options() or generate().
void PagePassphrase::build()
{
    setObjectName("page_passphrase");
    // A window too short for the panel once its rows wrap scrolls the page
    // instead of cutting the last row.
    auto* outer = scrolling_page_column(this, "passphrase_scroll");
    outer->addWidget(app::styled_label(this, app::trq("passphrase.ui.title", "🔤 Générateur de passphrases"),
                                       core::FONT_PAGE_TITLE, core::UI.TEXT_MAIN));

    auto* body = new QHBoxLayout();
    outer->addLayout(body, 1);

    // ---- Generator panel (left, widening with the window) ----
    auto* panel = new QFrame(this);
    panel->setObjectName("passphrase_panel");
    // The selector names this panel alone; without it the background and the rounded corners would
    // also apply to the frames inside.
    panel->setStyleSheet("QFrame#passphrase_panel { background: " + qcolour(core::GLASS_COLOR) +
                         "; border-radius: 12px; }");
    body->addWidget(panel, 1);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(core::UI.CARD_PAD * 2, core::UI.CARD_PAD * 2, core::UI.CARD_PAD * 2,
                               core::UI.CARD_PAD * 2);
    column->setSpacing(10);
    build_templates(panel, column);
    build_settings(panel, column);
    build_result(panel, column);
    // Takes up the spare height, so the sections stay together at the top of the panel.
    column->addStretch(1);

    build_sidebar(body);
}

// The quick templates, in rows of buttons that wrap when the panel is
// narrow.
void PagePassphrase::build_templates(QWidget* panel, QVBoxLayout* column)
{
    column->addWidget(heading(panel, app::trq("passphrase.ui.quick_templates", "⚡ Templates rapides")));
    // Created without a parent; the addLayout() call after the loop gives it to the column, which
    // then owns it.
    auto* templates = new app::FlowLayout(nullptr, 8);
    for (const auto& tpl : generators::PASSPHRASE_TEMPLATES) {
        // A copy that the button's lambda captures by value, so a later click does not depend on
        // the loop variable.
        const generators::PassphraseTemplate t = tpl;
        QPushButton* button = app::ui_button(
            panel, qs(t.label), "neutral",
            [this, t] { app::run_action(kOperation, [&] { _apply_template(t.words, t.capitalize, t.add_numbers); }); },
            140);
        button->setFixedHeight(40);
        button->setStyleSheet(app::button_style(app::palette::BG_TERTIARY, app::palette::BORDER));
        templates->addWidget(button);
        // Kept in the order of PASSPHRASE_TEMPLATES, so a position here matches the same position
        // there.
        template_buttons.push_back(button);
    }
    column->addLayout(templates);
}

// The custom settings: word count, separator, language and the options,
// whose boxes wrap too.
void PagePassphrase::build_settings(QWidget* panel, QVBoxLayout* column)
{
    column->addWidget(heading(panel, app::trq("passphrase.ui.custom_settings", "⚙️ Paramètres personnalisés")));
    auto* settings = app::panel_frame(panel, "passphrase_settings", app::palette::BG_SECONDARY, 10);
    auto* grid = new QGridLayout(settings);
    grid->setContentsMargins(12, 10, 12, 10);
    auto make_label = [settings](const QString& text) {
        auto* label = new QLabel(text, settings);
        label->setFont(core::to_qfont(core::FONT_LABEL));
        label->setStyleSheet("color: " + qcolour(core::UI.TEXT_MAIN) + "; background: transparent;");
        return label;
    };
    // Shared by the slider, both menus and the check boxes. It refreshes the word count label and
    // makes no passphrase, so dragging the slider does not replace the one on screen.
    auto update_count = [this] { app::run_action(kOperation, [&] { _update_preview(); }); };
    int row = 0;
    grid->addWidget(make_label(app::trq("passphrase.ui.words", "Mots :")), row, 0);
    slider_words = new QSlider(Qt::Horizontal, settings);
    slider_words->setObjectName("slider_words");
    slider_words->setRange(generators::PASSPHRASE_MIN_WORDS, generators::PASSPHRASE_MAX_WORDS);
    slider_words->setSingleStep(1);
    // A click in the slider's groove moves by one word, as an arrow key does. Qt's default page
    // step of 10 would jump much too far on a range this small.
    slider_words->setPageStep(1);
    // The value is set before the signal is connected, because the handler writes lbl_words, which
    // is created only further down. The label's starting text "4" repeats this number, so change
    // both together.
    slider_words->setValue(4);
    // SLIDER_W wide, narrower when the panel is.
    slider_words->setMinimumWidth(100);
    slider_words->setMaximumWidth(core::UI.SLIDER_W);
    connect(slider_words, &QSlider::valueChanged, this, update_count);
    grid->addWidget(slider_words, row, 1);
    lbl_words = make_label("4");
    lbl_words->setObjectName("lbl_words");
    grid->addWidget(lbl_words, row++, 2, Qt::AlignLeft);

    grid->addWidget(make_label(app::trq("passphrase.separator", "Séparateur :")), row, 0);
    menu_separator = new QComboBox(settings);
    menu_separator->setObjectName("menu_separator");
    // Each item pairs a readable label with the real separator: the space shows as "(espace)" by
    // default but carries " " as its data. options() reads the data, so translating the label does
    // not change the passphrase.
    for (std::string_view sep : generators::PASSPHRASE_SEPARATORS) menu_separator->addItem(separator_label(sep), qs(sep));
    // activated is emitted for a choice by the user, not when code changes the current item.
    connect(menu_separator, &QComboBox::activated, this, update_count);
    grid->addWidget(menu_separator, row++, 1, Qt::AlignLeft);

    grid->addWidget(make_label(app::trq("passphrase.language", "Langue :")), row, 0);
    menu_language = new QComboBox(settings);
    menu_language->setObjectName("menu_language");
    // options() decides the language from the text of the chosen item, so these texts must stay
    // ones that is_english_choice() can tell apart.
    menu_language->addItem(qs(generators::PASSPHRASE_LANGUAGE_FR));
    menu_language->addItem(qs(generators::PASSPHRASE_LANGUAGE_EN));
    connect(menu_language, &QComboBox::activated, this, update_count);
    grid->addWidget(menu_language, row++, 1, Qt::AlignLeft);

    auto make_check = [&](const QString& text, const char* name, bool on) {
        auto* box = new QCheckBox(text, settings);
        box->setObjectName(name);
        box->setFont(core::to_qfont(core::FONT_LABEL));
        box->setStyleSheet(app::check_box_sheet(qcolour(core::UI.TEXT_MAIN)));
        // Checked before the connection is made, so the starting state does not call the handler
        // while the page is still being built.
        box->setChecked(on);
        connect(box, &QCheckBox::toggled, this, update_count);
        return box;
    };
    // Like the template buttons, the boxes wrap onto further lines when the panel is narrow, so
    // the row needs no minimum width for all three.
    auto* checks = new app::FlowLayout(nullptr, 12);
    chk_caps = make_check(app::trq("passphrase.ui.capitalize_short", "Capitaliser"), "chk_caps", true);
    chk_nums = make_check(app::trq("passphrase.ui.add_numbers_short", "Ajouter nombres"), "chk_nums", false);
    chk_symbols = make_check(app::trq("passphrase.ui.add_symbol_short", "Ajouter symbole"), "chk_symbols", false);
    for (QCheckBox* box : {chk_caps, chk_nums, chk_symbols}) checks->addWidget(box);
    // Spans all three columns, so the boxes can use the full width of the panel and not just that
    // of the label column.
    grid->addLayout(checks, row++, 0, 1, 3);
    // The last column takes the spare width, which keeps the labels and controls together on the
    // left.
    grid->setColumnStretch(2, 1);
    app::label_grid_rows(grid);
    column->addWidget(settings);
}

// The result: the passphrase, its strength meter, Generate, Copy and Save.
void PagePassphrase::build_result(QWidget* panel, QVBoxLayout* column)
{
    column->addWidget(heading(panel, app::trq("passphrase.ui.generated", "🎯 Passphrase générée")));
    auto* result = app::panel_frame(panel, "passphrase_result", app::palette::BG_SECONDARY, 10);
    auto* rv = new QVBoxLayout(result);
    rv->setContentsMargins(12, 10, 12, 10);
    // Shows the passphrase; it is not where Copy and Save read from. generate() fills it together
    // with current_passphrase.
    entry_result = new QLineEdit(result);
    entry_result->setObjectName("entry_result");
    QFont mono("Consolas", 16);
    // Where Consolas is not installed, the hint makes Qt choose another fixed-width font.
    mono.setStyleHint(QFont::Monospace);
    mono.setBold(true);
    entry_result->setFont(mono);
    app::set_accessible_name(entry_result, "a11y.passphrase.result", "Phrase de passe générée");
    rv->addWidget(entry_result);
    auto* meter = new QHBoxLayout();
    strength_bar = new QProgressBar(result);
    strength_bar->setObjectName("strength_bar");
    // _update_strength() scales a fill from 0 to 1 onto this range, so the bar's maximum and its
    // factor of 100 belong together.
    strength_bar->setRange(0, 100);
    strength_bar->setValue(0);
    strength_bar->setTextVisible(false);
    strength_bar->setFixedHeight(10);
    meter->addWidget(strength_bar, 1);
    // The dash stands until the first passphrase is rated, and stays if the first generation
    // fails.
    lbl_strength = new QLabel("—", result);
    lbl_strength->setObjectName("lbl_strength");
    lbl_strength->setMinimumWidth(90);
    lbl_strength->setFont(core::to_qfont(core::FONT_LABEL));
    lbl_strength->setStyleSheet("background: transparent; color: " + qcolour(core::UI.TEXT_MUTED) + ";");
    meter->addWidget(lbl_strength);
    rv->addLayout(meter);
    auto* buttons = new app::FlowLayout(nullptr, 8);
    // This handler adds the page's own action around generate(), which also runs its work in an
    // action. The Copy and Save handlers call their methods directly.
    btn_generate = app::ui_button(result, app::trq("passphrase.btn.generate_label", "🎲 Générer"), "primary",
                                  [this] { app::run_action(kOperation, [&] { generate(); }); });
    btn_generate->setStyleSheet(app::button_style(app::palette::ACCENT_PRIMARY, app::palette::BUTTON_PRIMARY_HOVER));
    btn_copy = app::ui_button(result, app::trq("passphrase.btn.copy_label", "📋 Copier"), "success",
                              [this] { copy_to_clipboard(); });
    btn_copy->setStyleSheet(app::button_style(app::palette::ACCENT_SUCCESS, app::palette::BUTTON_SUCCESS_HOVER));
    btn_save = app::ui_button(result, app::trq("passphrase.btn.save_label", "💾 Sauvegarder"), "success",
                              [this] { send_to_vault(); });
    btn_save->setStyleSheet(app::button_style(app::palette::VIOLET_500, app::palette::VIOLET_600));
    btn_generate->setObjectName("btn_generate");
    btn_copy->setObjectName("btn_copy");
    btn_save->setObjectName("btn_save");
    for (QPushButton* b : {btn_generate, btn_copy, btn_save}) buttons->addWidget(b);
    rv->addLayout(buttons);
    column->addWidget(result);
}

// The sidebar (350 wide): examples and tips.
void PagePassphrase::build_sidebar(QHBoxLayout* body)
{
    auto* side = new QFrame(this);
    side->setObjectName("passphrase_side");
    // 350 px; on a narrow window it gives the generator panel room down to 260.
    side->setMinimumWidth(260);
    side->setMaximumWidth(350);
    side->setStyleSheet("QFrame#passphrase_side { background: " + qcolour(core::GLASS_COLOR) + "; border-radius: 12px; }");
    // Added without a stretch factor, while the generator panel has 1, so extra window width goes
    // to the panel.
    body->addWidget(side);
    auto* sv = new QVBoxLayout(side);
    sv->setContentsMargins(14, 14, 14, 14);
    sv->addWidget(heading(side, app::trq("passphrase.ui.examples", "💡 Exemples")));
    for (const auto& example : generators::PASSPHRASE_EXAMPLES) {
        auto* box = app::panel_frame(side, "passphrase_example", app::palette::BG_SECONDARY, 10);
        auto* bl = new QVBoxLayout(box);
        bl->setContentsMargins(10, 6, 10, 6);
        auto* label = new QLabel(qs(example), box);
        QFont small("Consolas", 10);
        small.setStyleHint(QFont::Monospace);
        label->setFont(small);
        label->setStyleSheet(app::css("color: @TEXT_TERTIARY; background: transparent;"));
        // The examples can be selected and copied with the mouse, but not edited.
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        bl->addWidget(label);
        sv->addWidget(box);
    }
    sv->addSpacing(10);
    sv->addWidget(heading(side, app::trq("passphrase.ui.tips", "📚 Conseils")));
    const QString tips[] = {app::trq("passphrase.tip.strong", "✓ 4+ mots = solide"),
                            app::trq("passphrase.tip.easy", "✓ Facile à retenir"),
                            app::trq("passphrase.tip.hard", "✓ Difficile à casser"),
                            app::trq("passphrase.tip.longer", "✓ Plus long > plus complexe")};
    for (const QString& tip : tips) {
        auto* label = new QLabel(tip, side);
        label->setFont(core::to_qfont(core::FONT_LABEL));
        label->setStyleSheet("color: " + qcolour(core::UI.TEXT_MAIN) + ";");
        sv->addWidget(label);
    }
    // Pushes the examples and tips to the top when the sidebar is taller than its content.
    sv->addStretch(1);
}

// Reads the widgets afresh at each call, so nothing else has to keep a copy of the settings in
// step. The separator comes from the item's data and the language from its visible text.
generators::PassphraseOptions PagePassphrase::options() const
{
    generators::PassphraseOptions o;
    o.words = slider_words->value();
    o.separator = menu_separator->currentData().toString().toStdString();
    o.capitalize = chk_caps->isChecked();
    o.add_numbers = chk_nums->isChecked();
    o.add_symbol = chk_symbols->isChecked();
    o.english = generators::is_english_choice(menu_language->currentText().toStdString());
    return o;
}

// Replaces the current passphrase with one made from the present settings. Options are read inside
// the action, so a failure there is reported like one in the generator itself.
void PagePassphrase::generate()
{
    const bool generated = app::run_action({.unit = kUnit, .lead = "generate: ", .text = app::FailureText::text}, [&] {
        // Made into a local first: if this throws, the earlier passphrase stays in
        // current_passphrase and in the field, and the two still agree.
        const std::string passphrase = generators::make_passphrase(options());
        current_passphrase = passphrase;
        entry_result->setText(QString::fromStdString(passphrase));
        _update_strength(passphrase);
    });
    if (!generated)
        toast(this, *host_, app::trq("passphrase.toast.generation_failed", "❌ Génération échouée"), "error");
}

// Sets the three values a template defines and generates at once. The separator, the language and
// the symbol option keep the user's choice, so one template can give different forms of
// passphrase.
void PagePassphrase::_apply_template(int words, bool capitalize, bool add_numbers)
{
    {
        // Without the blockers each changed widget would run the handler by itself, up to three
        // times, with some settings new and others still old. They end with this block, so later
        // changes by the user are signalled again.
        const QSignalBlocker b1(slider_words), b2(chk_caps), b3(chk_nums);
        slider_words->setValue(words);
        chk_caps->setChecked(capitalize);
        chk_nums->setChecked(add_numbers);
    }
    // The slider's signal was blocked above, so the label must be brought up to date by hand.
    _update_preview();
    generate();
}

// Only the number of words has a preview; the handler for the other settings ends here too, and
// rewrites the same number.
void PagePassphrase::_update_preview() { lbl_words->setText(QString::number(slider_words->value())); }

void PagePassphrase::_update_strength(const std::string& passphrase)
{
    const generators::PassphraseStrength s = generators::passphrase_strength(passphrase);
    const QString colour = QString::fromStdString(s.colour);
    // Adding 0.5 before the cast rounds to the nearest whole step, where a plain cast would cut
    // down: a fill of 0.756 gives 75.6 + 0.5 = 76.1, so 76.
    strength_bar->setValue(static_cast<int>(s.fill * 100 + 0.5));
    // The chunk's colour comes from the strength result, so it is joined on after css() has
    // handled the fixed part. The whole sheet is set again each time because the colour changes
    // with the rating.
    strength_bar->setStyleSheet(app::css("QProgressBar { background: @BG_TERTIARY; border: none; border-radius: 5px; }"
                                         "QProgressBar::chunk { background: ") +
                                colour + "; border-radius: 5px; }");
    lbl_strength->setText(QString::fromStdString(s.label));
    lbl_strength->setStyleSheet("background: transparent; color: " + colour + ";");
}

// With nothing generated yet it warns and leaves the clipboard alone.
void PagePassphrase::copy_to_clipboard()
{
    if (current_passphrase.empty()) {
        toast(this, *host_, QString::fromStdString(generators::nothing_to_send_text(generators::GeneratorKind::passphrase)),
              "warning");
        return;
    }
    const bool copied = app::run_action({.unit = kUnit, .lead = "copy: ", .text = app::FailureText::text}, [&] {
        // The host does the copying, not this page. The success message comes after it in the same
        // action, so a copy that throws reaches the failure message instead.
        host_->secure_copy_to_clipboard(current_passphrase, "passphrase");
        toast(this, *host_, app::trq("passphrase.copied", "Copié dans le presse-papiers"), "success");
    });
    if (!copied) toast(this, *host_, app::trq("passphrase.copy_failed", "Échec de la copie"), "error");
}

void PagePassphrase::send_to_vault()
{
    // The shared helper gets everything that is particular to this page: the kind, the passphrase,
    // the function that makes the payload and the text for a failure. Unlike copy_to_clipboard(),
    // this method makes no check for an empty passphrase itself.
    send_generated(this, *host_, kUnit, generators::GeneratorKind::passphrase, current_passphrase,
                   generators::make_passphrase_payload, app::trq("passphrase.save_failed", "Échec de l’enregistrement"));
}

}  // namespace qf::pages
