/*
 * Takes a password from the entry field or the clipboard, has the analysis module judge it, and
 * shows the verdict lines and the advice. The constructor calls build(), which creates the widgets
 * once and connects them. analyse() reads the entry and fills the result widgets;
 * analyse_clipboard() first puts the clipboard's text into the entry and then calls analyse(), so
 * both sources share one path. Texts and colours of a result, or a warning in place of one, come
 * ready from the analysis functions, and this code just displays them.
 */
#include "pages/page_analyse.h"

#include "analysis/password_analysis.h"
#include "app/accessibility.h"
#include "app/actions.h"
#include "app/log.h"
#include "app/palette.h"
#include "app/prompts.h"
#include "app/style_widgets.h"
#include "app/text.h"
#include "app/ui_helpers.h"
#include "core/style.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>
#include <string>

namespace qf::pages {

namespace {

constexpr const char* kUnit = "pages.page_analyse";

// A user action of the page: its failure is logged with its text only (the
// password is never logged) and shown in an error box.
app::Action page_action(std::string_view tag)
{
    // Built anew for each run, so the error box's title is asked for again each time instead of
    // being kept from the page's construction.
    return {.tag = tag,
            .unit = kUnit,
            .text = app::FailureText::text,
            .report = app::report_error_box(app::qs(analysis::analysis_page_texts().error_title), QString())};
}

using app::qs;

// A result line: the kit's label, wrapping, its text never read as markup.
QLabel* text_label(QWidget* parent, const core::UiFont& font, const char* colour)
{
    QLabel* label = app::styled_label(parent, {}, font, colour);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

PageAnalyse::PageAnalyse(QWidget* content_area, app::PageHost* host) : Page(content_area, host) { build(); }

// Runs once, from the constructor: a second call would create a second set of widgets and leave
// the members pointing at it.
void PageAnalyse::build()
{
    setObjectName("page_analyse");
    const analysis::AnalysisPageTexts texts = analysis::analysis_page_texts();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(core::UI.PAD_X * 2, core::UI.PAD_Y * 2, core::UI.PAD_X * 2, core::UI.PAD_Y * 2);
    auto* title = new QLabel(qs(texts.title), this);
    title->setFont(core::to_qfont(core::FONT_PAGE_TITLE));
    title->setStyleSheet(app::css("color: @TEXT_MAIN;"));
    outer->addWidget(title);

    auto* card = new QFrame(this);
    card->setObjectName("analyse_card");
    card->setStyleSheet(app::css("QFrame#analyse_card { background: @GLASS_COLOR; border-radius: 12px; }"));
    outer->addWidget(card, 1);
    auto* grid = new QGridLayout(card);
    grid->setContentsMargins(core::UI.CARD_PAD * 2, core::UI.CARD_PAD * 2, core::UI.CARD_PAD * 2, core::UI.CARD_PAD * 2);
    grid->setHorizontalSpacing(core::UI.PAD_X);
    grid->setVerticalSpacing(core::UI.PAD_Y);
    grid->setColumnStretch(0, 1);

    // `row` is the next free line of the one-column grid: the section title hands it back, and
    // each widget added moves it on by one. An insertion in the middle therefore needs no
    // renumbering.
    int row = app::ui_section_title(grid, qs(texts.parameters), 0, 0, 1);
    QLabel* prompt = text_label(card, core::FONT_LABEL, app::palette::TEXT_MAIN);
    prompt->setText(qs(texts.password_label));
    grid->addWidget(prompt, row++, 0);

    password_entry = new QLineEdit(card);
    password_entry->setObjectName("analyse_password");
    password_entry->setEchoMode(QLineEdit::Password);
    password_entry->setFont(core::to_qfont(core::FONT_LABEL));
    // 8226 is the decimal code of "•", the same character reveal_5s() passes; change both
    // together, or the mask could look different after a reveal.
    password_entry->setStyleSheet(
        app::css("QLineEdit { background: @DARK_BG; color: @TEXT_MAIN; border: 1px solid @LINE; border-radius: 8px;"
                 " padding: 4px 8px; lineedit-password-character: 8226; }"));
    // Typed text never reaches an input method's dictionary or history.
    password_entry->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    grid->addWidget(password_entry, row++, 0);
    app::label_widget(prompt, password_entry);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(core::UI.PAD_X);
    btn_reveal = app::ui_button(card, qs(texts.reveal), "neutral", [this] { reveal_5s(); }, 70);
    btn_reveal->setObjectName("analyse_reveal");
    new app::SimpleTooltip(btn_reveal, qs(texts.reveal_tooltip));
    btn_clipboard = app::ui_button(card, qs(texts.analyse_clipboard), "neutral", [this] { analyse_clipboard(); });
    btn_clipboard->setObjectName("analyse_clipboard");
    // The label decides the width (it is longer than the usual button).
    btn_clipboard->setMinimumWidth(btn_clipboard->sizeHint().width());
    // Lifts the upper limit on the width, so a longer translated label is not cut.
    btn_clipboard->setMaximumWidth(QWIDGETSIZE_MAX);
    btn_analyse = app::ui_button(card, qs(texts.analyse), "primary", [this] { analyse(); });
    btn_analyse->setObjectName("analyse_run");
    // No button is a hidden default: Return in the field is the one shortcut.
    for (QPushButton* b : {btn_reveal.data(), btn_clipboard.data(), btn_analyse.data()}) {
        b->setAutoDefault(false);
        b->setDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    grid->addLayout(buttons, row++, 0);
    connect(password_entry, &QLineEdit::returnPressed, this, [this] { analyse(); });

    row = app::ui_section_title(grid, qs(texts.result), row, 0, 1);
    // The result labels below start empty and are filled by analyse(). The exception is
    // policy_label, which states the recommended policy from the start and is not touched by a
    // result.
    summary_label = text_label(card, core::FONT_SECTION, app::palette::TEXT_MAIN);
    summary_label->setObjectName("analyse_summary");
    grid->addWidget(summary_label, row++, 0);
    length_label = text_label(card, core::FONT_LABEL, app::palette::TEXT_MAIN);
    length_label->setObjectName("analyse_length");
    grid->addWidget(length_label, row++, 0);
    types_label = text_label(card, core::FONT_LABEL, app::palette::TEXT_MAIN);
    types_label->setObjectName("analyse_types");
    grid->addWidget(types_label, row++, 0);
    policy_label = text_label(card, core::FONT_SMALL, app::palette::TEXT_MUTED);
    policy_label->setObjectName("analyse_policy");
    policy_label->setText(qs(analysis::recommended_policy_text()));
    grid->addWidget(policy_label, row++, 0);
    compliance_label = text_label(card, core::FONT_SECTION, app::palette::TEXT_MAIN);
    compliance_label->setObjectName("analyse_compliance");
    grid->addWidget(compliance_label, row++, 0);

    advice_box = new QPlainTextEdit(card);
    advice_box->setObjectName("analyse_advice");
    advice_box->setReadOnly(true);
    app::set_accessible_name(advice_box, "a11y.analysis.advice", "Conseils");
    advice_box->setFont(core::to_qfont(core::FONT_LABEL));
    advice_box->setStyleSheet(app::css("QPlainTextEdit { background: @DARK_BG; color: @TEXT_MAIN; border-radius: 8px; }"));
    // It takes the height left under the result (two lines at least on the
    // smallest window; it scrolls its own text).
    advice_box->setMinimumHeight(40);
    // The last row, so `row` is not advanced: the next line needs the same index to give this row
    // the spare height.
    grid->addWidget(advice_box, row, 0);
    grid->setRowStretch(row, 1);
}

QPlainTextEdit* PageAnalyse::_get_output_widget() const { return advice_box; }

void PageAnalyse::reveal_5s() { app::reveal_entry_temporarily(password_entry, 5.0, QStringLiteral("•")); }

// Judges the entry's text as it stands now. The action runs before this function returns, which
// lets the lambda capture local state by reference.
void PageAnalyse::analyse()
{
    app::run_action(this, page_action("analysis.analyse"), [&] {
        const analysis::PasswordAnalysisResult result =
            analysis::analyse_password_text(password_entry->text().toStdString());
        // A warning comes in place of a result. Returning here leaves the labels and advice of the
        // previous analysis on the page.
        if (result.warning) {
            app::prompts().show_warning(this, qs(result.warning->title), qs(result.warning->text));
            return;
        }
        // A reference into `result`, valid until the lambda ends; the widgets take their own
        // copies of the texts.
        const analysis::PasswordAnalysisView& v = result.view;
        summary_label->setText(qs(v.summary));
        // The colour belongs to the verdict, so it is set again with each result, replacing the
        // neutral one from build() or that of the last password.
        summary_label->setStyleSheet("color: " + qs(v.summary_colour) + ";");
        length_label->setText(qs(v.length_line));
        types_label->setText(qs(v.types_line));
        compliance_label->setText(qs(v.compliance));
        compliance_label->setStyleSheet("color: " + qs(v.compliance_colour) + ";");
        advice_box->setPlainText(qs(v.advice_text()));
    });
}

void PageAnalyse::analyse_clipboard()
{
    // Tells a filled entry from an action that ended early: the warning path below returns
    // normally, so the end of the action alone would not show that there is something to analyse.
    bool shown = false;
    app::run_action(this, page_action("analysis.clipboard"), [&] {
        // Stays without a value when there is no clipboard or it holds no text, such as a picture.
        // That differs from an empty text, and take_clipboard_text() is given the difference.
        std::optional<std::string> text;
        if (const QClipboard* clipboard = QApplication::clipboard()) {
            const QMimeData* data = clipboard->mimeData();
            if (data && data->hasText()) text = clipboard->text().toStdString();
        }
        const analysis::ClipboardText taken = analysis::take_clipboard_text(text);
        if (taken.warning) {
            app::prompts().show_warning(this, qs(taken.warning->title), qs(taken.warning->text));
            return;
        }
        // Set after the warning test, so a refused clipboard leaves the entry as it was. The text
        // is the one take_clipboard_text() returned, not the raw contents.
        password_entry->setText(qs(taken.text));
        shown = true;
    });
    // Called once the first action has ended, so the two are not nested: a failure of the analysis
    // is reported once, under the tag "analysis.analyse".
    if (shown) analyse();
}

}  // namespace qf::pages
