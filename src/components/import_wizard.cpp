/*
 * Runs a modal four-step import: pick a source and file, map the columns, preview, confirm. The
 * step hooks build one step's widgets at a time, while the state that outlives a step (chosen
 * source, file data, mapping, parsed entries) stays in members that later steps read. Files are
 * read on a detached thread that shares a job object with the wizard; the result returns through
 * the event loop, is stored by a continuation and then moves the wizard on. Going forward from the
 * preview matters, because the final step and the completion handler use the entries parsed there.
 * JSON and XML sources skip the mapping step.
 */
#include "components/import_wizard.h"

#include "app/actions.h"
#include "app/dialog_keys.h"
#include "app/log.h"
#include "app/palette.h"
#include "app/prompts.h"
#include "app/text.h"
#include "app/ui_helpers.h"
#include "core/i18n.h"
#include "core/style.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <thread>

namespace qf::components {

namespace {

constexpr std::string_view kUnit = "components.import_wizard";

const QString kGlass = app::qs(core::GLASS_COLOR);

// The wizard's buttons: a white ring while focused, greyed when disabled.
// Return presses the focused button only (the window's keys): no button
// stands in as a hidden default.
app::FilledLook button_look(const char* fill, const char* hover)
{
    return {.fill = fill,
            .hover = hover,
            .padding = QStringLiteral("6px 16px"),
            .focus = app::palette::LIGHT_BG_SECONDARY,
            .disabled_fill = app::palette::BG_SECONDARY,
            .disabled_text = app::palette::SLATE_500,
            .point_size = 13,
            .auto_default = false};
}

// Returns the button it was given, so that creating, naming and storing a button fit in one
// expression.
QPushButton* named(QPushButton* button, const char* name)
{
    button->setObjectName(name);
    return button;
}

// The name serves both as object name and as the style sheet's id selector. That keeps the
// background and rounded corners on this frame; without the selector the rule would cascade to the
// widgets inside it.
QFrame* panel(QWidget* parent, const char* name)
{
    auto* f = new QFrame(parent);
    f->setObjectName(name);
    f->setStyleSheet(QStringLiteral("#%1 { background-color: %2; border-radius: 12px; }").arg(name, kGlass));
    return f;
}

// Builds a scroll area around an empty inner widget and hands that widget back through `body`,
// which must not be null. The caller puts its layout on the body, not on the returned area. The
// scroll area owns the body.
QScrollArea* scroll_panel(QWidget* parent, const char* name, QWidget** body)
{
    auto* area = new QScrollArea(parent);
    area->setObjectName(name);
    // Lets the body follow the width of the area, so that its rows fill the panel instead of
    // keeping their own size.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setStyleSheet(QStringLiteral("QScrollArea#%1 { background-color: %2; border-radius: 12px; }").arg(name, kGlass));
    auto* inner = new QWidget(area);
    // The "_body" suffix has to match the selector in the style sheet below, and callers that add
    // rules must append to that sheet rather than replace it, or the background is lost.
    inner->setObjectName(QString(name) + "_body");
    inner->setStyleSheet(QStringLiteral("#%1_body { background-color: %2; }").arg(name, kGlass));
    area->setWidget(inner);
    *body = inner;
    return area;
}

const QString kMenuStyle = app::css(
    "QComboBox { background-color: @BG_SECONDARY; color: @TEXT_MAIN; border: 2px solid @BG_TERTIARY; border-radius: 6px;"
    " padding: 3px 8px; font: 12pt 'Arial'; }"
    " QComboBox:focus { border: 2px solid @LIGHT_BG_SECONDARY; }"
    " QComboBox QAbstractItemView { background-color: @BG_SECONDARY; color: @TEXT_MAIN;"
    " selection-background-color: @BUTTON_PRIMARY_HOVER; }");

const QString kInfoText = QString::fromUtf8(
    " Quillforge imports CSV files only\n"
    "        \n"
    "Export your passwords to CSV first:\n"
    "• Chrome: Settings -> Passwords -> Export\n"
    "• Firefox: Logins -> Export Logins  \n"
    "• LastPass: Advanced -> Export\n"
    "• 1Password: File -> Export -> CSV\n"
    "• KeePass: File -> Export -> CSV\n"
    "\n"
    "Warning: Remember to delete the CSV file after import!");

// A text from the file as a step shows it (a column's name, a record's
// service or user name): one longer than a line is cut short (only a
// hostile file has one).
QString shown_text(const std::string& name)
{
    constexpr qsizetype kShown = 120;
    // Decodes at most 480 bytes, since a UTF-8 character takes up to four, so a value of a
    // megabyte costs no more than a short one. A 500-byte ASCII name is decoded to 480 characters,
    // then cut to 120 and given an ellipsis; a 100-byte one is shown whole.
    QString text = QString::fromUtf8(name.data(), static_cast<qsizetype>(std::min<std::size_t>(name.size(), kShown * 4)));
    if (text.size() > kShown || name.size() > static_cast<std::size_t>(kShown) * 4)
        text = text.left(kShown) + QString::fromUtf8("…");
    return text;
}

}  // namespace

ImportWizard::ImportWizard(QWidget* parent, EntriesSource vault_entries, CompletionHandler on_import_complete,
                           ActivityHandler on_activity)
    : app::StepWizard(parent, 1, total_steps),
      vault_entries_(std::move(vault_entries)),
      on_import_complete_(std::move(on_import_complete)),
      on_activity_(std::move(on_activity))
{
    setObjectName("import_wizard");
    setWindowTitle(app::trq("import.wizard.title", "Import Wizard"));
    setMinimumSize(950, 750);
    resize(1000, 800);
    setModal(true);
    setStyleSheet(app::css("#import_wizard { background-color: @DARK_BG; }"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* header = new QFrame(this);
    header->setObjectName("import_header");
    header->setFixedHeight(80);
    header->setStyleSheet(app::css("#import_header { background-color: @BG_SECONDARY; }"));
    auto* header_row = new QHBoxLayout(header);
    header_row->setContentsMargins(20, 0, 20, 0);
    header_row->addWidget(app::styled_label(header,
                                            QString::fromUtf8("📥 ") + app::trq("import.wizard.header", "Import Wizard"),
                                            20, true, app::palette::TEXT_MAIN));
    header_row->addStretch(1);
    outer->addWidget(header);

    auto* progress = new QWidget(this);
    progress->setObjectName("import_progress");
    progress->setFixedHeight(70);
    auto* progress_layout = new QHBoxLayout(progress);
    progress_layout->setContentsMargins(20, 10, 20, 10);
    outer->addWidget(progress);

    content = new QWidget(this);
    content->setObjectName("import_content");
    content_layout_ = new QVBoxLayout(content);
    content_layout_->setContentsMargins(30, 10, 30, 10);
    content_layout_->setSpacing(10);
    outer->addWidget(content, 1);
    // Hands the base class the two layouts that change from step to step. The header and footer
    // are outside them and live as long as the wizard.
    set_step_areas(content_layout_, progress_layout);

    auto* footer = new QWidget(this);
    footer->setObjectName("import_footer");
    footer->setFixedHeight(70);
    auto* footer_row = new QHBoxLayout(footer);
    footer_row->setContentsMargins(20, 10, 20, 15);
    back_button = named(app::filled_button(footer, app::trq("import.wizard.back", "← Back"),
                                           button_look(app::palette::BG_TERTIARY, app::palette::BORDER)),
                        "import_back");
    cancel_button = named(app::filled_button(footer, app::trq("import.wizard.cancel", "Cancel"),
                                             button_look(app::palette::BTN_DANGER_HOVER, app::palette::RED_800)),
                          "import_cancel");
    next_button = named(app::filled_button(footer, app::trq("import.wizard.next", "Next ->"),
                                           button_look(app::palette::BUTTON_PRIMARY_HOVER, app::palette::BLUE_700)),
                        "import_next");
    footer_row->addWidget(back_button);
    footer_row->addStretch(1);
    footer_row->addWidget(cancel_button);
    footer_row->addWidget(next_button);
    outer->addWidget(footer);

    connect(back_button, &QPushButton::clicked, this, [this] {
        app::run_action(
            {.tag = "import_wizard.back", .unit = "components.import_wizard", .text = app::FailureText::text},
            [this] { prev_step(); });
    });
    connect(next_button, &QPushButton::clicked, this, [this] {
        app::run_action(
            {.tag = "import_wizard.next", .unit = "components.import_wizard", .text = app::FailureText::text},
            [this] { next_step(); });
    });
    connect(cancel_button, &QPushButton::clicked, this, [this] {
        app::run_action(
            {.tag = "import_wizard.cancel", .unit = "components.import_wizard", .text = app::FailureText::text},
            [this] { cancel(); });
    });
    // Return presses the focused button, nothing else; Escape is reject(),
    // which closes.
    app::use_dialog_keys(this, {});

    // Has to stay last: the hooks for the first step use the content layout, the progress row and
    // the footer buttons, for instance to set the tab order and to disable Back.
    show_step(1);
}

// State of one read, held through shared pointers by the wizard, the reading thread and the queued
// hand-back, so it lives until the last of them lets go. After the read either `data` or `error`
// is set, never both.
struct ImportWizard::LoadJob {
    std::filesystem::path path;
    SourceFormat format = SourceFormat::Csv;
    // Written by the wizard while the reader polls it from another thread, hence atomic.
    StopFlag stop{false};
    // Looked at on the wizard's thread only: gone once the wizard is.
    QPointer<ImportWizard> wizard;
    // Set by the reading thread before it hands the job back.
    std::optional<ImportData> data;
    // Carries an exception from the reading thread to the wizard's thread, where
    // show_load_failure() throws it again to find its type.
    std::exception_ptr error;
};

// A reading still under way is told to stop and left to end on its own: a
// read that hangs (a stalled network folder, a pipe) never holds up the
// window that closed the wizard.
ImportWizard::~ImportWizard() { abandon_load(); }

// Shows the wizard and returns at once; the outcome arrives through the completion handler. The
// vault's entries are passed as a function, so they are fetched when the preview is built and not
// when the wizard opens.
ImportWizard* ImportWizard::open(QWidget* parent, EntriesSource vault_entries, CompletionHandler on_import_complete,
                                 ActivityHandler on_activity)
{
    auto* wizard = new ImportWizard(parent, std::move(vault_entries), std::move(on_import_complete), std::move(on_activity));
    // The wizard deletes itself once closed. The returned pointer is valid only until then, and
    // the caller must not delete it after that.
    wizard->setAttribute(Qt::WA_DeleteOnClose);
    wizard->setWindowModality(Qt::ApplicationModal);
    wizard->show();
    wizard->raise();
    wizard->activateWindow();
    return wizard;
}

// Tells the owner that the user is active. A standard exception from the callback is logged and
// dropped, so that a failing callback cannot stop a step change or a file choice.
void ImportWizard::touch()
{
    if (!on_activity_) return;
    try {
        on_activity_();
    } catch (const std::exception& e) {
        app::log_debug(kUnit, std::string("[Import Wizard] activity callback failed: ") + e.what());
    }
}

// Falls back to CSV when no source is chosen or its id is unknown. Pressing Next on step 1 without
// a choice therefore leads to the mapping step, which then says that no data is loaded.
SourceFormat ImportWizard::selected_format() const
{
    const ImportSource* source = selected_source ? find_source(*selected_source) : nullptr;
    return source ? source->format : SourceFormat::Csv;
}

// ---- navigation ------------------------------------------------------------------------

bool ImportWizard::leave_step(int /*step*/, bool /*forward*/)
{
    // Returning false keeps the wizard on its step, in both directions, while a file is being
    // read. The pending continuation would otherwise move on from a step the user had already
    // left.
    if (loading()) return false;
    touch();
    return true;
}

// Only CSV data has columns to map, so the other formats go from 1 straight to 3. step_before()
// has to mirror this rule, or Back would land on a mapping step that Next never showed.
int ImportWizard::step_after(int step) const
{
    const int next = step + 1;
    return next == 2 && selected_format() != SourceFormat::Csv ? 3 : next;
}

int ImportWizard::step_before(int step) const
{
    // From step 3 with a JSON source, `previous` is 2 and becomes 1; with a CSV source it stays 2.
    const int previous = step - 1;
    return previous == 2 && selected_format() != SourceFormat::Csv ? 1 : previous;
}

// Cancel and Escape both go through close(), so that closeEvent() is the one place where a pending
// read is given up.
void ImportWizard::cancel() { close(); }

void ImportWizard::reject() { close(); }

void ImportWizard::closeEvent(QCloseEvent* event)
{
    // A file still being read is left to its thread, and its result dropped.
    abandon_load();
    event->accept();
}

void ImportWizard::finish_steps()
{
    if (on_import_complete_) {
        // When the handler fails, run_action() returns false and the wizard stays open with its
        // entries intact, so the user can try again. It closes only after a successful hand-over,
        // or when there is no handler.
        if (!app::run_action(
                {.tag = "import_wizard.complete", .unit = "components.import_wizard", .text = app::FailureText::text},
                [&] { on_import_complete_(preview_entries); }))
            return;
    }
    close();
}

void ImportWizard::build_step(int step)
{
    touch();
    switch (step) {
    case 1: build_step1(); break;
    case 2: build_step2(); break;
    case 3: build_step3(); break;
    default: build_step4(); break;
    }
}

// Forgets the pointers into the content area along with the step's widgets. set_busy() relies on
// this: a null busy_label makes it build a new one instead of using the label of an earlier step.
void ImportWizard::step_cleared()
{
    source_buttons.clear();
    mapping_menus.clear();
    summary_label = nullptr;
    ready_label = nullptr;
    busy_label = nullptr;
}

void ImportWizard::step_shown(int step)
{
    // Step 1 has nothing before it. set_busy() applies the same rule when it enables Back again,
    // so the two must agree.
    back_button->setEnabled(step > 1);
    next_button->setText(step == total_steps ? app::trq("import.wizard.import", "OK Import")
                                             : app::trq("import.wizard.next", "Next ->"));
    // The focus goes where the user will most likely act: the first source,
    // or Next.
    QPointer<QWidget> target = step == 1 && !source_buttons.empty() ? static_cast<QWidget*>(source_buttons.front())
                                                                     : static_cast<QWidget*>(next_button);
    if (target) target->setFocus();
}

// Draws the whole row anew for the current step. On step 3 circles 1 to 3 get the accent colour
// and circle 4 the muted one; circle 2 is lit even when a JSON or XML import skipped the mapping.
void ImportWizard::draw_progress()
{
    step_circles.clear();
    const QString labels[] = {app::trq("import.step1", "1. Source"), app::trq("import.step2", "2. Mapping"),
                              app::trq("import.step3", "3. Preview"), app::trq("import.step4", "4. Import")};
    QHBoxLayout* row = progress_layout();
    auto* parent = row->parentWidget();
    row->addStretch(1);
    for (int i = 1; i <= total_steps; ++i) {
        const bool done = i <= current_step;
        auto* circle = app::styled_label(parent, QString::number(i), 14, true, "white");
        circle->setObjectName(QString("import_step_circle_%1").arg(i));
        circle->setFixedSize(40, 40);
        circle->setAlignment(Qt::AlignCenter);
        circle->setStyleSheet(QStringLiteral("color: white; background-color: %1; border-radius: 20px;")
                                  .arg(done ? app::palette::ACCENT_PRIMARY : app::palette::BG_TERTIARY));
        step_circles.emplace_back(circle);
        row->addWidget(circle);
        auto* text = app::styled_label(parent, labels[i - 1], 12, false,
                                       done ? app::palette::TEXT_TERTIARY : app::palette::BORDER);
        text->setObjectName(QString("import_step_label_%1").arg(i));
        row->addWidget(text);
        // The gap goes between steps only; the stretches at both ends keep the row centred.
        if (i < total_steps) row->addSpacing(30);
    }
    row->addStretch(1);
}

// ---- step 1: source -------------------------------------------------------------------

void ImportWizard::build_step1()
{
    content_layout_->addWidget(app::styled_label(content, app::trq("import.step1.title", "Step 1: Select Source"), 18,
                                                 true, app::palette::TEXT_MAIN));
    content_layout_->addWidget(
        app::styled_label(content, app::trq("import.step1.subtitle", "Where are your passwords coming from?"), 12,
                          false, app::palette::TEXT_TERTIARY));

    auto* info = panel(content, "import_info");
    auto* info_col = new QVBoxLayout(info);
    auto* info_text = app::styled_label(info, kInfoText, 11, false, app::palette::TEXT_SECONDARY);
    info_text->setObjectName("import_info_text");
    info_col->addWidget(info_text);
    content_layout_->addWidget(info);

    auto* grid_box = new QWidget(content);
    auto* grid = new QGridLayout(grid_box);
    grid->setContentsMargins(0, 10, 0, 0);
    grid->setSpacing(10);
    int index = 0;
    for (const auto& source : SOURCES) {
        auto* b = named(app::filled_button(grid_box, app::qs(source.name),
                                           button_look(app::palette::BG_SECONDARY, app::palette::BG_TERTIARY)),
                        "import_source_button");
        b->setProperty("source_id", app::qs(source.id));
        b->setMinimumHeight(50);
        const std::string id(source.id);
        // The handler outlives the loop, so it holds the id by value.
        connect(b, &QPushButton::clicked, this, [this, id] {
            app::run_action(
                {.tag = "import_wizard.source", .unit = "components.import_wizard", .text = app::FailureText::text},
                [this, id] { choose_source(id); });
        });
        // Fills two columns row by row: index 0 goes to row 0, column 0, and index 5 to row 2,
        // column 1. The order of SOURCES is thus also the order on screen and for the Tab key.
        grid->addWidget(b, index / 2, index % 2);
        source_buttons.emplace_back(b);
        ++index;
    }
    content_layout_->addWidget(grid_box);
    content_layout_->addStretch(1);
    // Keyboard order: the sources, then the footer.
    for (std::size_t i = 1; i < source_buttons.size(); ++i) setTabOrder(source_buttons[i - 1], source_buttons[i]);
    if (!source_buttons.empty()) setTabOrder(source_buttons.back(), back_button);
}

// Asks for a file and starts reading it with the reader of the source's format. The name of the
// file plays no part in that choice, as the dialog also offers all files. An unknown id changes
// nothing.
void ImportWizard::choose_source(const std::string& source_id)
{
    const ImportSource* source = find_source(source_id);
    if (!source) return;
    // Set before the read starts, because detection may replace it once a CSV file's header is
    // known.
    selected_source = source_id;
    touch();
    QString filter;
    switch (source->format) {
    case SourceFormat::Json: filter = "JSON files (*.json)"; break;
    case SourceFormat::Xml: filter = "XML files (*.xml)"; break;
    case SourceFormat::Csv: filter = "CSV files (*.csv)"; break;
    }
    filter += ";;All files (*)";
    const QString path =
        app::prompts().get_open_file_name(this, app::trq("import.select_file", "Select file to import"), filter);
    // The keyboard comes back to the wizard once the file dialog is gone.
    raise();
    activateWindow();
    // The file dialog can let events through while it is open, so another read may have begun by
    // now; that one is kept and this choice dropped.
    if (path.isEmpty() || loading()) return;
    file_path = path;
    switch (source->format) {
    case SourceFormat::Csv: _load_csv(); break;
    case SourceFormat::Json: _load_bitwarden_json(); break;
    case SourceFormat::Xml: _load_keepass_xml(); break;
    }
    // Once the file is read (or could not be), the wizard moves on.
    after_load_ = [this] { next_step(); };
}

void ImportWizard::_load_csv()
{
    // Names from an earlier file would otherwise remain when this read fails or finds no records.
    detected_columns.clear();
    load_with(SourceFormat::Csv, [this](ImportData data) {
        // A header without records leaves the wizard without data.
        if (data.empty()) return;
        // The names are copied before the next line moves `data` away; swapping the two would
        // leave no columns to map.
        detected_columns = data.columns;
        file_data = std::move(data);
        _auto_detect_source();
    });
}

void ImportWizard::_load_bitwarden_json()
{
    load_with(SourceFormat::Json, [this](ImportData data) { file_data = std::move(data); });
}

void ImportWizard::_load_keepass_xml()
{
    load_with(SourceFormat::Xml, [this](ImportData data) { file_data = std::move(data); });
}

// Starts a read of file_path and returns at once. `keep` is called later on the wizard's thread,
// and only when the read succeeded and was not abandoned. An after_load_ continuation must be set
// after this call.
void ImportWizard::load_with(SourceFormat format, std::function<void(ImportData)> keep)
{
    // The old data goes first, so a failed read leaves the wizard without data instead of showing
    // the previous file's records under the new choice.
    file_data.reset();
    column_mapping.clear();
    abandon_load();  // an abandoned reading stops at its next check
    auto job = std::make_shared<LoadJob>();
    job->path = std::filesystem::path(file_path.toStdString());
    job->format = format;
    job->wizard = this;
    job_ = job;
    // Set after abandon_load(), which clears the continuations of a read still under way and would
    // wipe this one too.
    keep_ = std::move(keep);
    after_load_ = nullptr;
    set_busy(true);
    // The thread owns its job, touches no widget and never waits for the
    // wizard: it hands the job back through the application, which gives it
    // to the wizard if the wizard is still there.
    std::thread([job] {
        // Nothing may escape from here: an exception leaving a thread's function ends the program.
        try {
            job->data = load_import_file(job->path, job->format, &job->stop);
        } catch (...) {
            job->error = std::current_exception();
        }
        if (QCoreApplication* app = QCoreApplication::instance()) {
            // Queued on the application object, so the lambda runs on that object's thread, not on
            // the reader's. Its own copy of the shared pointer keeps the job alive after the
            // thread has ended.
            QMetaObject::invokeMethod(
                app, [job] {
                    if (job->wizard) job->wizard->load_finished(job);
                },
                Qt::QueuedConnection);
        }
    }).detach();
}

// Ends the current read: leaves the busy state, stores the data or reports the failure, then runs
// the continuation. Comparing pointers also drops the late result of a read that a newer one has
// replaced.
void ImportWizard::load_finished(const std::shared_ptr<LoadJob>& job)
{
    if (job != job_) return;  // abandoned: the wizard was closed meanwhile
    app::run_action({.tag = "import_wizard.load", .unit = "components.import_wizard", .text = app::FailureText::text},
                    [this, job] {
                        job_.reset();
                        set_busy(false);
                        // Both continuations are moved into locals and the members cleared before
                        // either runs, because they may start other work that sets the members
                        // again. The explicit nulls are needed, as a moved-from std::function has
                        // no specified content.
                        const auto keep = std::move(keep_);
                        const auto then = std::move(after_load_);
                        keep_ = nullptr;
                        after_load_ = nullptr;
                        if (job->error) {
                            file_data.reset();
                            show_load_failure(job->error);
                        } else if (job->data && keep) {
                            keep(std::move(*job->data));
                        }
                        // Runs after a failure too: once the message is dismissed, a CSV import
                        // arrives at "No data loaded" and the other formats at an empty preview.
                        if (then) then();
                    });
}

// Rethrows the stored exception to choose a message by its type. The special kinds must be caught
// before std::exception, as the first matching handler wins. ImportCancelled does not get this
// far: the stop flag is set only in abandon_load(), which also drops the job, so load_finished()
// ignores its result.
void ImportWizard::show_load_failure(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const EncryptedExportError&) {
        app::prompts().show_warning(this, "Bitwarden Import",
                                    "This Bitwarden export is encrypted.\n\n"
                                    "Please export an unencrypted JSON from Bitwarden:\n"
                                    "Settings > Export Vault > File Format: .json (unencrypted)");
    } catch (const ImportLimitError& e) {
        // The log gets the exception's own English text, the user the sentence in the current
        // language.
        app::log_error(kUnit, std::string("[Import Wizard] Failed to load file: ") + e.what());
        app::prompts().show_error(this, "Error", "Failed to load file: " + app::qs(import_limit_text(e.which())));
    } catch (const std::exception& e) {
        app::log_error(kUnit, std::string("[Import Wizard] Failed to load file: ") + e.what());
        app::prompts().show_error(this, "Error", "Failed to load file: " + QString::fromUtf8(e.what()));
    }
}

// Gives up the current read without waiting for its thread, and does nothing when there is none,
// so calling it from both closeEvent() and the destructor does no harm. In the destructor the
// child widgets that set_busy() touches still exist, as Qt deletes them later, in the base class.
void ImportWizard::abandon_load()
{
    if (!job_) return;
    // Relaxed order is enough: the flag only asks the reader to stop and no other data is
    // published through it.
    job_->stop.store(true, std::memory_order_relaxed);
    job_.reset();
    keep_ = nullptr;
    after_load_ = nullptr;
    set_busy(false);
}

// Locks everything but Cancel while a file is read, and undoes it afterwards.
void ImportWizard::set_busy(bool busy)
{
    for (const auto& b : source_buttons)
        if (b) b->setEnabled(!busy);
    back_button->setEnabled(!busy && current_step > 1);
    next_button->setEnabled(!busy);
    if (busy) {
        setCursor(Qt::BusyCursor);
        cancel_button->setCursor(Qt::ArrowCursor);
        // The source button just clicked is now disabled and cannot hold the focus; Cancel is the
        // one action left, so Return and Space reach it.
        cancel_button->setFocus();
        // Built at the first read of a visit to step 1 and only hidden afterwards, so a second
        // read during the same visit shows the same label again.
        if (!busy_label && current_step == 1) {
            busy_label = app::styled_label(content, app::trq("import.loading", "Lecture du fichier…"), 13, false,
                                           app::palette::TEXT_TERTIARY);
            busy_label->setObjectName("import_busy");
            content_layout_->addWidget(busy_label);
        }
        if (busy_label) busy_label->show();
    } else {
        unsetCursor();
        if (busy_label) busy_label->hide();
    }
}

// Lets the file's header overrule the button the user pressed; without a match the user's choice
// stands. The source decides the default category: a file chosen as "chrome" but recognised as
// "lastpass" gives entries without a category "Password Manager" instead of "Browser".
void ImportWizard::_auto_detect_source()
{
    const Detection detection = detect_source(detected_columns);
    if (const auto id = detection.detected()) {
        selected_source = std::string(*id);
        app::log_debug(kUnit, "[Import Wizard] Auto-detected source: " + std::string(*id));
    }
}

// ---- step 2: mapping ------------------------------------------------------------------

void ImportWizard::build_step2()
{
    content_layout_->addWidget(app::styled_label(content, app::trq("import.step2.title", "Step 2: Column Mapping"), 18,
                                                 true, app::palette::TEXT_MAIN));
    // Reached when no file was chosen, the read failed or the file held only a header. It returns
    // before any menu is built, and Next still works from here.
    if (!file_data || file_data->empty()) {
        auto* none = app::styled_label(content, "No data loaded", 14, false, app::palette::ACCENT_ERROR);
        none->setObjectName("import_no_data");
        content_layout_->addWidget(none);
        content_layout_->addStretch(1);
        return;
    }
    content_layout_->addWidget(app::styled_label(content, QString("%1 entries detected").arg(file_data->size()), 13,
                                                 false, app::palette::TEXT_TERTIARY));
    content_layout_->addWidget(
        app::styled_label(content, "Map columns to Quillforge fields:", 13, true, app::palette::TEXT_MAIN));

    QWidget* body = nullptr;
    auto* area = scroll_panel(content, "import_mapping", &body);
    // One style sheet and one font for every row, set once on their frame:
    // a style sheet of each widget's own makes a wide file's rows slow to
    // build.
    body->setStyleSheet(body->styleSheet() +
                        QStringLiteral(" QLabel#import_column_name { color: %1; background: transparent; }"
                                       " QLabel#import_column_arrow { color: %2; background: transparent; } ")
                            .arg(app::palette::TEXT_MAIN, app::palette::TEXT_TERTIARY) +
                        kMenuStyle);
    body->setFont(QFont("Arial", 12));
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(15, 10, 15, 10);
    grid->setHorizontalSpacing(20);
    grid->addWidget(app::styled_label(body, "File Column", 12, true, app::palette::TEXT_MAIN), 0, 0);
    grid->addWidget(app::styled_label(body, "->", 12, true, app::palette::TEXT_MAIN), 0, 1);
    grid->addWidget(app::styled_label(body, "Quillforge Field", 12, true, app::palette::TEXT_MAIN), 0, 2);

    // Built afresh at every visit: earlier choices give way to the guesses.
    column_mapping = guess_mapping(detected_columns);
    // Each menu offers nine texts: "(ignore)" and the eight targets. They are stored in the
    // mapping as shown, so translating them here would break the match with the names
    // build_csv_records() expects.
    QStringList options{app::qs(IGNORE_TARGET)};
    for (const auto t : MAPPING_TARGETS) options << app::qs(t);
    const auto row_label = [body](const QString& text, const char* name) {
        auto* l = new QLabel(text, body);
        l->setTextFormat(Qt::PlainText);  // file contents are never read as markup
        l->setObjectName(name);
        return l;
    };
    for (std::size_t i = 0; i < detected_columns.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        grid->addWidget(row_label(shown_text(detected_columns[i]), "import_column_name"), row, 0);
        grid->addWidget(row_label("->", "import_column_arrow"), row, 1);
        auto* menu = new QComboBox(body);
        menu->setObjectName("import_mapping_menu");
        menu->addItems(options);
        // Selects the guess before the signal is connected, so filling a menu does not count as a
        // change by the user. A text missing from the options would leave the first one,
        // "(ignore)", selected.
        menu->setCurrentText(QString::fromStdString(column_mapping[i]));
        menu->setMinimumWidth(200);
        connect(menu, &QComboBox::currentTextChanged, this, [this, i](const QString& text) {
            // The bounds check covers a menu that outlives its mapping, since load_with() empties
            // the vector. Two columns may be given the same target; nothing here prevents it, and
            // build_csv_records() settles which value wins.
            if (i < column_mapping.size()) column_mapping[i] = text.toStdString();
        });
        grid->addWidget(menu, row, 2);
        // The menus take the keyboard in column order.
        if (!mapping_menus.empty()) setTabOrder(mapping_menus.back(), menu);
        mapping_menus.emplace_back(menu);
    }
    // The empty row below the last column takes the spare height and the unused fourth grid column
    // the spare width, which keeps the rows together at the top left. With 3 file columns in rows
    // 1 to 3, row 4 stretches.
    grid->setRowStretch(static_cast<int>(detected_columns.size()) + 1, 1);
    grid->setColumnStretch(3, 1);
    content_layout_->addWidget(area, 1);
}

// ---- step 3: preview ------------------------------------------------------------------

void ImportWizard::_parse_entries()
{
    preview_entries.clear();
    duplicates.clear();
    weak_passwords.clear();
    const qf::Json entries = vault_entries_ ? vault_entries_() : qf::Json::array();
    ImportPreview preview = parse_entries(file_data ? &*file_data : nullptr, column_mapping,
                                          selected_source ? *selected_source : std::string(), entries);
    preview_entries = std::move(preview.preview_entries);
    duplicates = std::move(preview.duplicates);
    weak_passwords = std::move(preview.weak_passwords);
}

void ImportWizard::build_step3()
{
    content_layout_->addWidget(app::styled_label(
        content, app::trq("import.step3.title", "Step 3: Preview & Validation"), 18, true, app::palette::TEXT_MAIN));
    // Must run before the widgets below are built, as they show its results; step 4 and
    // finish_steps() use the same preview_entries without parsing again.
    _parse_entries();

    auto* summary = panel(content, "import_summary");
    auto* summary_col = new QVBoxLayout(summary);
    summary_label =
        app::styled_label(summary,
                          QString::fromUtf8("\n Import Summary:\n• %1 entries ready to import\n"
                                            "• %2 duplicates found (will be skipped)\n• %3 weak passwords detected\n")
                              .arg(preview_entries.size())
                              .arg(duplicates.size())
                              .arg(weak_passwords.size()),
                          13, false, app::palette::TEXT_MAIN);
    summary_label->setObjectName("import_summary_text");
    summary_col->addWidget(summary_label);
    content_layout_->addWidget(summary);

    QWidget* body = nullptr;
    auto* area = scroll_panel(content, "import_preview", &body);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(15, 10, 15, 10);
    col->addWidget(app::styled_label(body, "Preview (first 5 entries):", 12, true, app::palette::TEXT_MAIN));
    // Shows fewer lines when there are fewer entries, and none for an empty list. Only the service
    // and user name appear, never the password.
    for (std::size_t i = 0; i < preview_entries.size() && i < 5; ++i) {
        const auto& e = preview_entries[i];
        // The file's texts are joined, not inserted with arg(), so a "%1" inside a service name
        // stays as written.
        auto* line =
            app::styled_label(body, QString::fromUtf8("• ") + shown_text(e.service) + " - " + shown_text(e.username),
                              12, false, app::palette::TEXT_SECONDARY);
        line->setObjectName("import_preview_line");
        col->addWidget(line);
    }
    col->addStretch(1);
    content_layout_->addWidget(area, 1);
}

// ---- step 4: confirmation -------------------------------------------------------------

void ImportWizard::build_step4()
{
    content_layout_->addWidget(app::styled_label(content, app::trq("import.step4.title", "Step 4: Ready to Import"), 18,
                                                 true, app::palette::TEXT_MAIN));
    // The count is that of the preview last parsed, the same list finish_steps() hands to the
    // completion handler, so the number promised here is the number delivered.
    ready_label = app::styled_label(content,
                                    QString("\nOK Everything is ready!\n\n%1 entries will be imported.\n\n"
                                            "Click \"Import\" to add them to your vault.\n")
                                        .arg(preview_entries.size()),
                                    15, false, app::palette::TEXT_MAIN);
    ready_label->setObjectName("import_ready_text");
    ready_label->setAlignment(Qt::AlignCenter);
    // Equal stretches above and below keep the text in the middle of the step's height.
    content_layout_->addStretch(1);
    content_layout_->addWidget(ready_label);
    content_layout_->addStretch(1);
}

}  // namespace qf::components
