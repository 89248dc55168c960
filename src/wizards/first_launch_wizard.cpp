/*
 * Walks a new user through six pages, numbered 0 to 5, in a modal dialog, and hands the answers to
 * a callback. Pages are built afresh when shown, so answers live in user_choices rather than in
 * widgets. For the StepWizard base, leave_step() checks and captures, step_cleared() resets the
 * state that build_step() reads, and step_shown() sets buttons and focus. report() calls the
 * callback once, with the choices from finish() or with nothing when the dialog is closed or
 * rejected. The master password stays in user_choices from page 3 until one of those endings
 * erases it.
 */
#include "wizards/first_launch_wizard.h"

#include "app/accessibility.h"
#include "app/actions.h"
#include "app/dialog_keys.h"
#include "app/log.h"
#include "app/page_host.h"
#include "app/palette.h"
#include "app/prompts.h"
#include "app/text.h"
#include "app/ui_helpers.h"
#include "core/i18n.h"
#include "core/settings_manager.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace qf::wizards {

namespace {

QString u(const char* text)
{
    return QString::fromUtf8(text);
}

// Centred and wrapping by default; callers that need left-aligned text set the alignment again
// afterwards. The transparent background lets the panel behind show through.
QLabel* make_label(QWidget* parent, const QString& text, int size, bool bold = false,
                   const QString& colour = app::palette::TEXT_MAIN)
{
    auto* label = new QLabel(text, parent);
    QFont f("Arial", size);
    f.setBold(bold);
    label->setFont(f);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

// The disabled colours matter for Back, which stays visible but disabled on the first and last
// pages.
QString filled(const QString& fg, const QString& hover, int radius = 8)
{
    return app::button_sheet({.fill = fg,
                              .hover = hover,
                              .radius = radius,
                              .borderless = true,
                              .disabled_fill = app::palette::BG_SECONDARY,
                              .disabled_text = app::palette::SLATE_500});
}

// The fallback is drawn as text, so an emoji or "OK" takes the logo's place at `fallback_size`
// points when no logo can be loaded.
void add_logo_or(QVBoxLayout* layout, QWidget* parent, const QString& fallback, int fallback_size)
{
    if (auto logo = app::load_logo(150)) {
        auto* label = new QLabel(parent);
        label->setObjectName("wizard_logo");
        label->setPixmap(*logo);
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    } else {
        layout->addWidget(make_label(parent, fallback, fallback_size));
    }
}

std::function<void(app::PageHost*, WizardCallback)>& wizard_runner()
{
    static std::function<void(app::PageHost*, WizardCallback)> runner;
    return runner;
}

}  // namespace

// Order matters here: the default choices, both step layouts and the navigation buttons must exist
// before show_step(0), because building the first page reads the language and step_shown() changes
// Back and Next.
FirstLaunchWizard::FirstLaunchWizard(QWidget* parent, WizardCallback on_complete)
    : app::StepWizard(parent, 0, 5), on_complete_(std::move(on_complete))
{
    setObjectName("first_launch_wizard");
    user_choices = qf::Json::object();
    user_choices["mode"] = "simple";
    user_choices["auto_lock_minutes"] = 10;
    user_choices["clipboard_clear"] = true;
    // Starting from the current language makes page 0 highlight the matching button.
    user_choices["language"] = core::app_settings::get_language();

    setWindowTitle("Quillforge - " + app::trq("wizard.title", "Setup Wizard"));
    setFixedSize(850, 750);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        // Half the fixed size is taken off the middle of the screen: on 1920 x 1080 the corner
        // lands at 535, 165.
        move(s.width() / 2 - 425, s.height() / 2 - 375);
    }
    setModal(true);
    setStyleSheet(app::css("#first_launch_wizard { background-color: @GLASS_COLOR; }"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 10);
    content = new QWidget(this);
    content->setObjectName("wizard_content");
    content_layout_ = new QVBoxLayout(content);
    content_layout_->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(content, 1);

    progress_row = new QWidget(this);
    progress_row->setFixedHeight(60);
    progress_layout_ = new QHBoxLayout(progress_row);
    progress_layout_->setContentsMargins(0, 0, 0, 0);
    progress_layout_->setSpacing(0);
    outer->addWidget(progress_row);
    // Only these two areas change with the step. The navigation row stays outside them, so Back
    // and Next, with their connections, last as long as the dialog.
    set_step_areas(content_layout_, progress_layout_);

    auto* nav = new QWidget(this);
    nav->setFixedHeight(50);
    auto* nav_layout = new QHBoxLayout(nav);
    nav_layout->setContentsMargins(0, 0, 0, 0);
    back_button = new QPushButton(app::trq("wizard.back", "Back"), nav);
    back_button->setObjectName("wizard_back");
    back_button->setFixedSize(120, 40);
    back_button->setStyleSheet(filled(app::palette::BG_TERTIARY, app::palette::BORDER));
    next_button = new QPushButton(app::trq("wizard.next", "Next"), nav);
    next_button->setObjectName("wizard_next");
    next_button->setFixedSize(120, 40);
    next_button->setStyleSheet(filled(app::palette::INDIGO_500, app::palette::INDIGO_400));
    nav_layout->addWidget(back_button);
    nav_layout->addStretch(1);
    nav_layout->addWidget(next_button);
    outer->addWidget(nav);
    // run_action() handles a failure in the step change here, so that it does not travel out
    // through the Qt signal.
    connect(back_button, &QPushButton::clicked, this,
            [this] { app::run_action({.tag = "WIZARD", .text = app::FailureText::text}, [&] { prev_step(); }); });
    connect(next_button, &QPushButton::clicked, this,
            [this] { app::run_action({.tag = "WIZARD", .text = app::FailureText::text}, [&] { next_step(); }); });
    // Return moves on from pages 1 to 4 only: page 0 needs a language button and page 5 its own
    // start button. Escape is ignored, so a stray key does not drop the answers.
    app::use_dialog_keys(this, {.escape = app::EscapeKey::ignore,
                                .press_focused_button = false,
                                .on_return = [this] {
                                    if (current_step >= 1 && current_step <= 4) {
                                        app::run_action({.tag = "WIZARD", .text = app::FailureText::text},
                                                        [&] { next_step(); });
                                    }
                                }});
    // Comes last, once the members it touches are set. The overrides below are already in force,
    // since the base class is fully constructed by now.
    show_step(0);
}

FirstLaunchWizard::~FirstLaunchWizard() = default;

bool FirstLaunchWizard::english() const
{
    return english_;
}

// english_ is read again for each page, so a language chosen on page 0 shows from page 1 on. The
// control pointers belong to the page being replaced; null tells step_shown(), check_step3() and
// capture_step4() that the control is not there.
void FirstLaunchWizard::step_cleared()
{
    english_ = core::app_settings::get_language() == "en";
    password_entry = nullptr;
    confirm_entry = nullptr;
    auto_lock_menu = nullptr;
    clipboard_switch = nullptr;
}

void FirstLaunchWizard::build_step(int step)
{
    switch (step) {
    case 0: build_step0(); break;
    case 1: build_step1(); break;
    case 2: build_step2(); break;
    case 3: build_step3(); break;
    case 4: build_step4(); break;
    // Step 5, and any other number, gets the closing page.
    default: build_step5(); break;
    }
}

// Runs after the page is built. update_buttons() comes first because the choice of focus below
// depends on whether Next is hidden.
void FirstLaunchWizard::step_shown(int /*step*/)
{
    update_buttons();
    // Every button of the step is pressed by a click (or Space on the
    // focused one), never by Return.
    for (QPushButton* b : findChildren<QPushButton*>()) {
        // Qt makes a dialog's push buttons auto-default, and pages bring new ones, so this is
        // repeated for each step.
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    // The keyboard starts on the step's own field, else on the way forward
    // (Next, or the step's first button when it has no Next): never on Back,
    // where the last step's focused widget, now gone, would leave it.
    if (password_entry) {
        password_entry->setFocus();
    } else if (next_button && next_button->isVisibleTo(this)) {
        // isVisibleTo() is used because isVisible() would be false on the first step, which is
        // shown from the constructor before the dialog itself is on screen.
        next_button->setFocus();
    } else if (QWidget* step = content_layout_->parentWidget()) {
        // Reached on pages 0 and 5, where Next is hidden: the focus lands on the first language
        // button or on the start button.
        for (QPushButton* b : step->findChildren<QPushButton*>()) {
            // (The step's widgets show once the event loop runs: only a button
            // hidden on purpose is passed over.)
            const bool hidden = b->isHidden() && b->testAttribute(Qt::WA_WState_ExplicitShowHide);
            if (b == back_button || hidden || !b->isEnabled()) continue;
            b->setFocus();
            break;
        }
    }
}

// Six circles joined by five lines. At step 2, circles 0 and 1 take the success colour and read
// "OK", circle 2 is indigo and reads "3", and the rest read "4" to "6"; the lines after circles 0
// and 1 take the success colour as well.
void FirstLaunchWizard::draw_progress()
{
    progress_layout_->addStretch(1);
    for (int i = 0; i < 6; ++i) {
        auto* circle = new QLabel(progress_row);
        circle->setObjectName(QStringLiteral("wizard_step_%1").arg(i));
        circle->setFixedSize(35, 35);
        circle->setAlignment(Qt::AlignCenter);
        QString colour = app::palette::BG_TERTIARY;
        QString text = QString::number(i + 1);
        if (i < current_step) {
            colour = app::palette::ACCENT_SUCCESS;
            text = "OK";
        } else if (i == current_step) {
            colour = app::palette::INDIGO_500;
        }
        circle->setText(text);
        QFont f("Arial", 11);
        f.setBold(true);
        circle->setFont(f);
        // 17 px is half of the 35 px side, rounded down, which turns the square label into a disc.
        circle->setStyleSheet(
            QStringLiteral("background-color: %1; color: white; border-radius: 17px;").arg(colour));
        progress_layout_->addWidget(circle);
        if (i < 5) {
            auto* line = new QFrame(progress_row);
            line->setFixedSize(40, 3);
            line->setStyleSheet(QStringLiteral("background-color: %1; border: none;")
                                    .arg(i < current_step ? app::palette::ACCENT_SUCCESS : app::palette::BG_TERTIARY));
            progress_layout_->addWidget(line, 0, Qt::AlignVCenter);
        }
    }
    progress_layout_->addStretch(1);
}

// Back and Next are both usable on pages 1 to 4. Back is disabled elsewhere rather than hidden, so
// it keeps its place. "Finish" on page 4 still only leads to page 5; the dialog ends from the
// button there.
void FirstLaunchWizard::update_buttons()
{
    back_button->setEnabled(current_step != 0 && current_step != 5);
    next_button->setVisible(current_step != 0 && current_step != 5);
    if (current_step == 4)
        next_button->setText(app::trq("wizard.finish", "Finish"));
    else
        next_button->setText(app::trq("wizard.next", "Next"));
}

// Returning false keeps the user on the page. Going back is always allowed and captures nothing,
// so what was typed or picked on pages 3 and 4 is taken only on the way forward.
bool FirstLaunchWizard::leave_step(int step, bool forward)
{
    if (!forward) return true;
    if (step == 3) return check_step3();
    if (step == 4) capture_step4();
    return true;
}

// The page advances even if the language cannot be set: the choice is already in user_choices,
// while the page texts follow the language in force. `language` belongs to the clicked button's
// handler, so it must not be read after show_step(), which replaces that button's page.
void FirstLaunchWizard::choose_language(const std::string& language)
{
    user_choices["language"] = language;
    app::run_action({.tag = "WIZARD", .lead = "Erreur dans set_language: ", .text = app::FailureText::text},
                    [&] { core::app_settings::set_language(language); });
    show_step(1);
}

// Shows page 2 again instead of moving on: the page is redrawn with the border on the chosen card,
// and Next leads further.
void FirstLaunchWizard::choose_mode(const std::string& mode)
{
    user_choices["mode"] = mode;
    show_step(2);
}

// ---- Steps ----------------------------------------------------------------------

void FirstLaunchWizard::build_step0()
{
    // Both languages appear side by side, since none has been chosen yet.
    auto* page = new QWidget(content);
    auto* col = new QVBoxLayout(page);
    col->addStretch(1);
    add_logo_or(col, page, u("🌍"), 80);
    col->addWidget(make_label(page, u("Welcome • Bienvenue"), 28, true));
    col->addWidget(
        make_label(page, u("Choose your language • Choisissez votre langue"), 14, false, app::palette::TEXT_TERTIARY));
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    const std::string current = user_choices.value("language", std::string("fr"));
    for (const auto& [code, text] : {std::pair<std::string, QString>{"fr", u("FR Français")},
                                     std::pair<std::string, QString>{"en", u("GB English")}}) {
        auto* button = new QPushButton(text, page);
        button->setObjectName(QString::fromStdString("wizard_lang_" + code));
        button->setFixedSize(250, 80);
        QFont f("Arial", 18);
        f.setBold(true);
        button->setFont(f);
        button->setStyleSheet(code == current ? filled(app::palette::INDIGO_500, app::palette::INDIGO_400, 12)
                                              : filled(app::palette::BG_TERTIARY, app::palette::BORDER, 12));
        // `code` refers into the loop's temporary list, which is gone when the click comes, so the
        // handler takes a copy.
        const std::string lang = code;
        connect(button, &QPushButton::clicked, this, [this, lang] {
            app::run_action({.tag = "WIZARD", .text = app::FailureText::text}, [&] { choose_language(lang); });
        });
        row->addWidget(button);
        row->addSpacing(20);
    }
    row->addStretch(1);
    col->addSpacing(20);
    col->addLayout(row);
    col->addSpacing(20);
    col->addWidget(make_label(page, u("You can change this later in Settings • Tu pourras changer plus tard"), 11,
                              false, app::palette::TEXT_TERTIARY));
    col->addStretch(1);
    content_layout_->addWidget(page);
}

void FirstLaunchWizard::build_step1()
{
    // This page only informs: it sets no choice, and leave_step() lets it pass.
    const bool en = english_;
    auto* page = new QWidget(content);
    auto* col = new QVBoxLayout(page);
    add_logo_or(col, page, u("🔐"), 60);
    col->addWidget(make_label(page, en ? u("Welcome to Quillforge") : u("Bienvenue dans Quillforge"), 24, true));
    col->addWidget(make_label(page,
                              en ? u("Your advanced password manager & generator")
                                 : u("Ton gestionnaire de mots de passe & générateur avancé"),
                              13, false, app::palette::TEXT_TERTIARY));
    const QString description =
        en ? u("Quillforge helps you create and manage strong passwords securely.\n\n"
               "This wizard will guide you through the initial setup.\nIt will only take 2 minutes!")
           : u("Quillforge t'aide à créer et gérer des mots de passe robustes en toute sécurité.\n\n"
               "Cet assistant va te guider dans la configuration initiale.\nÇa ne prendra que 2 minutes !");
    col->addWidget(make_label(page, description, 12));
    auto* features = app::panel_frame(page, "wizard_features", app::palette::BG_SECONDARY, 12);
    auto* fcol = new QVBoxLayout(features);
    fcol->setContentsMargins(20, 15, 20, 15);
    const std::pair<QString, QString> rows[] = {
        {u("🔒"), en ? u("Military-grade encryption") : u("Chiffrement militaire")},
        {u("🎯"), en ? u("Smart password generation") : u("Génération intelligente")},
        {QString(), en ? u("Security dashboard") : u("Tableau de bord sécurité")},
        {u("🌍"), en ? u("100% offline & private") : u("100% offline & privé")},
    };
    for (const auto& [icon, text] : rows) {
        auto* line = new QHBoxLayout();
        auto* icon_label = make_label(features, icon, 14);
        // The fixed width keeps the texts aligned, also on the row whose icon is empty.
        icon_label->setFixedWidth(30);
        line->addWidget(icon_label);
        auto* text_label = make_label(features, text, 12);
        text_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        line->addWidget(text_label, 1);
        fcol->addLayout(line);
    }
    col->addWidget(features);
    col->addStretch(1);
    content_layout_->addWidget(page);
}

// The selected card is known from user_choices alone, and its border shows it. Since the mode
// starts as "simple", pressing Next without choosing a card keeps that mode.
void FirstLaunchWizard::build_step2()
{
    const bool en = english_;
    auto* page = new QWidget(content);
    auto* col = new QVBoxLayout(page);
    col->addWidget(make_label(page, en ? u("Choose Your Experience") : u("Choisis ton Expérience"), 24, true));
    col->addWidget(make_label(page,
                              en ? u("Select the mode that best suits your needs")
                                 : u("Sélectionne le mode qui correspond le mieux à tes besoins"),
                              13, false, app::palette::TEXT_TERTIARY));
    auto* cards = new QHBoxLayout();
    struct Card {
        std::string mode;
        QString title, text, items, button;
    };
    // The first value of each card is the mode stored in user_choices and also ends the object
    // names, as in "wizard_card_simple"; it is not shown on screen.
    const Card list[] = {
        {"simple", en ? u("🎯 Simple Mode") : u("🎯 Mode Simple"),
         en ? u("Essential features only") : u("Fonctionnalités essentielles uniquement"),
         en ? u("• Password vault\n• Basic generator\n• Simple history")
            : u("• Coffre-fort\n• Générateur basique\n• Historique simple"),
         en ? u("Select Simple") : u("Choisir Simple")},
        {"advanced", en ? u("⚡ Advanced Mode") : u("⚡ Mode Avancé"),
         en ? u("All features unlocked") : u("Toutes les fonctionnalités"),
         en ? u("• Dashboard & analytics\n• Batch generation\n• Security audit\n• Full history")
            : u("• Dashboard & analytics\n• Génération batch\n• Audit sécurité\n• Historique complet"),
         en ? u("Select Advanced") : u("Choisir Avancé")},
    };
    const std::string chosen = user_choices.value("mode", std::string("simple"));
    for (const Card& card : list) {
        const QString name = QString::fromStdString("wizard_card_" + card.mode);
        auto* frame = new QFrame(page);
        frame->setObjectName(name);
        // Styled by object name, so the border stays on the card and does not spread to the labels
        // inside it.
        frame->setStyleSheet(
            app::css("#%1 { background-color: @BG_SECONDARY; border-radius: 12px;"
                     " border: 2px solid %2; }")
                .arg(name, card.mode == chosen ? app::palette::INDIGO_500 : app::palette::BG_TERTIARY));
        auto* fcol = new QVBoxLayout(frame);
        fcol->setContentsMargins(20, 20, 20, 20);
        fcol->addWidget(make_label(frame, card.title, 18, true));
        fcol->addWidget(make_label(frame, card.text, 12, false, app::palette::TEXT_TERTIARY));
        auto* items = make_label(frame, card.items, 12);
        items->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // The stretch takes up the difference between a three-line and a four-line list, so both
        // buttons end level.
        fcol->addWidget(items, 1);
        auto* button = new QPushButton(card.button, frame);
        button->setObjectName(QString::fromStdString("wizard_select_" + card.mode));
        button->setFixedHeight(40);
        button->setStyleSheet(filled(app::palette::INDIGO_500, app::palette::INDIGO_400));
        const std::string mode = card.mode;
        connect(button, &QPushButton::clicked, this, [this, mode] {
            app::run_action({.tag = "WIZARD", .text = app::FailureText::text}, [&] { choose_mode(mode); });
        });
        fcol->addWidget(button);
        cards->addWidget(frame);
    }
    col->addLayout(cards, 1);
    col->addWidget(make_label(page,
                              en ? u(" You can change this later in Settings")
                                 : u(" Tu pourras changer ce choix plus tard dans les Paramètres"),
                              11, false, app::palette::TEXT_TERTIARY));
    content_layout_->addWidget(page);
}

// Fields start empty each time the page is built, so a user who comes back here types the password
// again. Both member pointers must be set before step_shown() runs, which puts the focus on
// password_entry.
void FirstLaunchWizard::build_step3()
{
    const bool en = english_;
    auto* page = new QWidget(content);
    auto* col = new QVBoxLayout(page);
    col->addWidget(make_label(page, en ? u("Create Master Password") : u("Créer le Mot de Passe Maître"), 22, true));
    col->addWidget(
        make_label(page, en ? u("This password protects your vault") : u("Ce mot de passe protège ton coffre-fort"), 12,
                   false, app::palette::TEXT_TERTIARY));
    auto* warning = app::panel_frame(page, "wizard_warning", app::palette::ORANGE_900, 12);
    auto* wcol = new QVBoxLayout(warning);
    wcol->setContentsMargins(15, 10, 15, 10);
    wcol->addWidget(make_label(warning, u("Warning: Important"), 13, true, app::palette::ORANGE_200));
    wcol->addWidget(make_label(warning,
                               en ? u("If you forget this password, you will lose access to your vault.\n"
                                      "There is NO recovery option.")
                                  : u("Si tu oublies ce mot de passe, tu perdras l'accès à ton coffre.\n"
                                      "Il n'y a AUCUNE option de récupération."),
                               11, false, app::palette::ORANGE_100));
    col->addWidget(warning);
    // Adds a label and its field to the column, so the order of calls is the order on the page. It
    // captures locals by reference and must not be kept beyond this function.
    auto make_entry = [&](const QString& label_text, const char* name) {
        auto* label = make_label(page, label_text, 12);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        col->addWidget(label);
        auto* entry = new QLineEdit(page);
        entry->setObjectName(name);
        app::label_widget(label, entry);
        entry->setEchoMode(QLineEdit::Password);
        entry->setFixedHeight(36);
        entry->setStyleSheet(
            app::css("QLineEdit { background-color: @BG_SECONDARY; color: @TEXT_MAIN; border: 1px solid @BG_TERTIARY;"
                     " border-radius: 6px; padding: 4px 8px; lineedit-password-character: 8226; }"));
        col->addWidget(entry);
        return entry;
    };
    password_entry = make_entry(en ? u("Master Password:") : u("Mot de passe maître :"), "wizard_password");
    confirm_entry = make_entry(en ? u("Confirm Password:") : u("Confirmer le mot de passe :"), "wizard_confirm");
    auto* tips = app::panel_frame(page, "wizard_tips", app::palette::BG_SECONDARY, 12);
    auto* tcol = new QVBoxLayout(tips);
    tcol->setContentsMargins(15, 10, 15, 10);
    auto* tips_title = make_label(tips, en ? u(" Tips for a strong password:") : u(" Conseils pour un mot de passe robuste :"),
                                  12, true);
    tips_title->setAlignment(Qt::AlignLeft);
    tcol->addWidget(tips_title);
    auto* tips_text = make_label(
        tips,
        en ? u("• At least 12 characters\n• Mix of uppercase, lowercase, digits, symbols\n• Avoid common words\n"
               "• Don't reuse passwords")
           : u("• Au moins 12 caractères\n• Mélange majuscules, minuscules, chiffres, symboles\n"
               "• Éviter les mots communs\n• Ne pas réutiliser de mots de passe"),
        11, false, app::palette::TEXT_TERTIARY);
    tips_text->setAlignment(Qt::AlignLeft);
    tcol->addWidget(tips_text);
    col->addWidget(tips);
    col->addStretch(1);
    content_layout_->addWidget(page);
}

// Checks in order: an empty field and then a mismatch stop the user, while a short password only
// brings a warning. "abc1234" typed twice has 7 characters, so the warning shows and the function
// still stores it and returns true.
bool FirstLaunchWizard::check_step3()
{
    const QString password = password_entry ? password_entry->text() : QString();
    const QString confirm = confirm_entry ? confirm_entry->text() : QString();
    if (password.isEmpty() || confirm.isEmpty()) {
        if (english_)
            app::prompts().show_error(this, "Error", "Please enter a master password.");
        else
            app::prompts().show_error(this, app::trq("common.error", "Error"),
                                      app::trq("first_launch.err_no_master", "Please enter a master password."));
        return false;
    }
    if (password != confirm) {
        if (english_)
            app::prompts().show_error(this, "Error", "Passwords don't match.");
        else
            app::prompts().show_error(this, "Erreur", "Les mots de passe ne correspondent pas.");
        return false;
    }
    // Counts code points, not UTF-16 units: four emoji outside the basic plane count as 4, where
    // QString::size() would give 8.
    if (password.toUcs4().size() < 8) {
        app::prompts().show_warning(
            this, app::trq("common.warning", "Warning"),
            app::trq("first_launch.warn_short_pwd",
                     "Password should be at least 8 characters.\nRecommended: 12+ characters."));
    }
    // Held as UTF-8 text; going forward from this page again replaces it, and finish(),
    // closeEvent() and reject() erase it.
    user_choices["master_password"] = password.toStdString();
    return true;
}

// Both controls start from fixed values, 10 minutes and checked, whatever was captured earlier;
// they match the defaults set in the constructor.
void FirstLaunchWizard::build_step4()
{
    const bool en = english_;
    auto* page = new QWidget(content);
    auto* col = new QVBoxLayout(page);
    col->addWidget(make_label(page, en ? u("Quick Settings") : u("Configuration Rapide"), 24, true));
    col->addWidget(
        make_label(page, en ? u("Configure basic security options") : u("Configure les options de sécurité de base"),
                   13, false, app::palette::TEXT_TERTIARY));
    auto* box = app::panel_frame(page, "wizard_quick", app::palette::BG_SECONDARY, 12);
    auto* bcol = new QVBoxLayout(box);
    bcol->setContentsMargins(20, 20, 20, 20);
    auto* menu_label = make_label(box, en ? u("🔒 Auto-lock vault after:") : u("🔒 Verrouillage automatique après :"),
                                  13);
    menu_label->setAlignment(Qt::AlignLeft);
    bcol->addWidget(menu_label);
    auto_lock_menu = new QComboBox(box);
    auto_lock_menu->setObjectName("wizard_auto_lock");
    app::label_widget(menu_label, auto_lock_menu);
    auto_lock_menu->setFixedSize(200, 35);
    // capture_step4() compares these exact texts, so a changed or added entry has to be changed
    // there too. Only the last one depends on the language.
    auto_lock_menu->addItems({"5 minutes", "10 minutes", "15 minutes", "30 minutes", en ? "Never" : "Jamais"});
    auto_lock_menu->setCurrentText("10 minutes");
    bcol->addWidget(auto_lock_menu);
    bcol->addSpacing(15);
    clipboard_switch = new QCheckBox(en ? u(" Clear clipboard after copying password")
                                        : u(" Effacer le presse-papiers après copie"),
                                     box);
    clipboard_switch->setObjectName("wizard_clipboard");
    clipboard_switch->setChecked(true);
    clipboard_switch->setStyleSheet(app::check_box_sheet(app::palette::TEXT_MAIN));
    bcol->addWidget(clipboard_switch);
    auto* note = make_label(box,
                            en ? u("Automatically clears clipboard after 30 seconds for security")
                               : u("Efface automatiquement le presse-papiers après 30 secondes pour la sécurité"),
                            11, false, app::palette::TEXT_TERTIARY);
    note->setMaximumWidth(450);
    note->setAlignment(Qt::AlignLeft);
    // Its layout measures it at the panel's width, wider than the 450 px it
    // wraps at: it keeps the height of its lines at 450 px.
    note->ensurePolished();
    // Polishing comes first so that the height is measured with the label's final style.
    note->setMinimumHeight(note->heightForWidth(450));
    bcol->addWidget(note);
    col->addWidget(box);
    col->addStretch(1);
    content_layout_->addWidget(page);
}

// Turns the menu's text into minutes: "15 minutes" gives 15, and "Never" or "Jamais" gives 0. Any
// other text, or no menu, gives 10. A missing switch counts as clipboard clearing on.
void FirstLaunchWizard::capture_step4()
{
    const QString value = auto_lock_menu ? auto_lock_menu->currentText() : QString();
    int minutes = 10;
    if (value == "5 minutes") minutes = 5;
    else if (value == "10 minutes") minutes = 10;
    else if (value == "15 minutes") minutes = 15;
    else if (value == "30 minutes") minutes = 30;
    else if (value == "Never" || value == "Jamais") minutes = 0;
    user_choices["auto_lock_minutes"] = minutes;
    user_choices["clipboard_clear"] = clipboard_switch ? clipboard_switch->isChecked() : true;
}

// Works from user_choices, since the controls of the earlier pages are gone by now.
void FirstLaunchWizard::build_step5()
{
    const bool en = english_;
    auto* page = new QWidget(content);
    auto* col = new QVBoxLayout(page);
    add_logo_or(col, page, "OK", 80);
    col->addWidget(make_label(page, en ? u("You're All Set!") : u("Tout est Prêt !"), 28, true));
    col->addWidget(make_label(page, en ? u("Quillforge is ready to use") : u("Quillforge est prêt à être utilisé"), 14,
                              false, app::palette::TEXT_TERTIARY));
    auto* recap = app::panel_frame(page, "wizard_recap", app::palette::BG_SECONDARY, 12);
    auto* grid = new QGridLayout(recap);
    grid->setContentsMargins(20, 15, 20, 15);
    auto* recap_title = make_label(recap, en ? u(" Your Configuration:") : u(" Ta Configuration :"), 14, true);
    recap_title->setAlignment(Qt::AlignLeft);
    grid->addWidget(recap_title, 0, 0, 1, 2);
    const std::string mode = user_choices.value("mode", std::string("simple"));
    const qf::Json minutes = user_choices.value("auto_lock_minutes", qf::Json(10));
    const bool clip = user_choices.value("clipboard_clear", true);
    // Taken from the language in force rather than from the stored choice; anything but "fr" reads
    // as English in the recap.
    const bool french = core::app_settings::get_language() == "fr";
    const std::pair<QString, QString> rows[] = {
        {en ? u("Mode:") : u("Mode :"),
         mode == "advanced" ? (en ? u("Advanced") : u("Avancé")) : u("Simple")},
        {en ? u("Auto-lock:") : u("Verrouillage auto :"), QString::fromStdString(qf::json_dumps(minutes)) + " min"},
        {en ? u("Clipboard clearing:") : u("Effacement presse-papiers :"),
         clip ? (en ? u("Yes") : u("Oui")) : (en ? u("No") : u("Non"))},
        {en ? u("Language:") : u("Langue :"), french ? u("Français") : u("English")},
    };
    // Row 0 holds the title across both columns, so values start at 1 and are named wizard_recap_1
    // to wizard_recap_4.
    int r = 1;
    for (const auto& [label, value] : rows) {
        auto* l = make_label(recap, label, 12);
        l->setAlignment(Qt::AlignLeft);
        auto* v = make_label(recap, value, 12, true);
        v->setObjectName(QStringLiteral("wizard_recap_%1").arg(r));
        v->setAlignment(Qt::AlignRight);
        grid->addWidget(l, r, 0);
        grid->addWidget(v, r, 1);
        ++r;
    }
    col->addWidget(recap);
    col->addWidget(make_label(page,
                              en ? u("Ready to start securing your passwords!") : u("Prêt à sécuriser tes mots de passe !"),
                              13));
    auto* start = new QPushButton(en ? u("Start Using Quillforge") : u("Commencer à Utiliser Quillforge"), page);
    start->setObjectName("wizard_start");
    start->setFixedHeight(50);
    QFont f("Arial", 14);
    f.setBold(true);
    start->setFont(f);
    start->setStyleSheet(filled(app::palette::ACCENT_SUCCESS, app::palette::BUTTON_SUCCESS_HOVER, 10));
    connect(start, &QPushButton::clicked, this,
            [this] { app::run_action({.tag = "WIZARD", .text = app::FailureText::text}, [&] { finish(); }); });
    col->addWidget(start);
    col->addStretch(1);
    content_layout_->addWidget(page);
}

// The first call wins. The flag is set before the callback runs, so a callback that closes the
// dialog, or the reject() that follows a close, cannot report a second time.
void FirstLaunchWizard::report(const std::optional<qf::Json>& choices)
{
    if (reported_) return;
    reported_ = true;
    if (on_complete_) on_complete_(choices);
}

// The order is fixed: the callback needs the password, the erase then removes it from
// user_choices, and done() ends exec().
void FirstLaunchWizard::finish()
{
    report(user_choices);
    user_choices.erase("master_password");
    done(QDialog::Accepted);
}

// Closing a visible dialog makes QDialog::closeEvent() call reject(), so both functions run.
// reported_ keeps the second one silent, and erasing an absent key does nothing. run_action()
// keeps a failing callback from stopping the erase and the close.
void FirstLaunchWizard::closeEvent(QCloseEvent* event)
{
    app::run_action({.tag = "WIZARD", .text = app::FailureText::text}, [&] { report(std::nullopt); });
    user_choices.erase("master_password");
    QDialog::closeEvent(event);
}

// Also covers a rejection that does not come from closing the window. No choices are passed on, so
// the callback can tell a cancelled setup from a completed one.
void FirstLaunchWizard::reject()
{
    app::run_action({.tag = "WIZARD", .text = app::FailureText::text}, [&] { report(std::nullopt); });
    user_choices.erase("master_password");
    QDialog::reject();
}

void set_wizard_runner_for_tests(std::function<void(app::PageHost*, WizardCallback)> runner)
{
    wizard_runner() = std::move(runner);
}

// exec() blocks until the dialog ends, so the callback runs before this returns, and the dialog on
// the stack is destroyed here. A replacement runner receives the callback instead and decides
// itself when to call it.
void show_first_launch_wizard(app::PageHost* window, WizardCallback on_complete)
{
    if (wizard_runner()) {
        wizard_runner()(window, std::move(on_complete));
        return;
    }
    FirstLaunchWizard wizard(window ? window->host_window() : nullptr, std::move(on_complete));
    wizard.exec();
}

}  // namespace qf::wizards
