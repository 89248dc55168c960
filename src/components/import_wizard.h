// The import wizard: a modal window in four steps (source, column mapping,
// preview, import) that reads one export file of another password manager
// or browser and hands the records to import, once, to its completion
// callback. It writes no file and never touches the vault document: it
// reads the open vault's entries (for the duplicate check) through the
// function it is given, and the caller adds the records.
//
// The rules (readers, detection, mapping, normalisation, duplicates) live in
// import_readers.h; the wizard reads its widgets and calls them.
//
// The chosen file is read on a thread of its own while the wizard shows
// that it is busy (the sources, Back and Next wait; Cancel and Escape still
// close it). The thread touches no widget: it hands its result back to the
// wizard's thread, which drops it when the wizard was closed meanwhile.
// Closing or deleting the wizard never waits for the thread.
#pragma once

#include "app/step_wizard.h"
#include "common/json_text.h"
#include "components/import_readers.h"
#include "components/imported_entry.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace qf::components {

class ImportWizard : public app::StepWizard {
    Q_OBJECT
public:
    // The open vault's `entries` list, read when the preview is built.
    using EntriesSource = std::function<qf::Json()>;
    // Receives the records to import, in file order, when the user confirms.
    // When it throws, the wizard stays open.
    using CompletionHandler = std::function<void(const std::vector<ImportedEntry>& records)>;
    // Called at each step and source choice, so the caller can mark activity.
    using ActivityHandler = std::function<void()>;

    ImportWizard(QWidget* parent, EntriesSource vault_entries, CompletionHandler on_import_complete = {},
                 ActivityHandler on_activity = {});
    ~ImportWizard() override;

    // Builds the wizard over `parent` (deleted when it closes), shows it
    // modal and returns it.
    static ImportWizard* open(QWidget* parent, EntriesSource vault_entries, CompletionHandler on_import_complete = {},
                              ActivityHandler on_activity = {});

    // The steps: 1 source, 2 mapping (a file of another format than CSV
    // skips it), 3 preview, 4 import. current_step is the one shown.
    static constexpr int total_steps = 4;
    std::optional<std::string> selected_source;
    QString file_path;
    std::optional<ImportData> file_data;
    std::vector<std::string> detected_columns;
    ColumnMapping column_mapping;
    std::vector<ImportedEntry> preview_entries;
    std::vector<ImportedEntry> duplicates;
    std::vector<ImportedEntry> weak_passwords;

    // A source button: selects the source, asks for the file, reads it and
    // moves on as Next does (also when reading failed). Next and Back wait
    // while a file is read.
    void choose_source(const std::string& source_id);
    void cancel();

    // Start reading `file_path` with one format's reader; when it is read,
    // a failure shows its box and leaves the wizard without data.
    void _load_csv();
    void _load_bitwarden_json();
    void _load_keepass_xml();
    void _auto_detect_source();
    void _parse_entries();

    // A file is being read.
    bool loading() const { return static_cast<bool>(job_); }

    // Widgets (for the keyboard and for tests).
    QPointer<QPushButton> back_button;
    QPointer<QPushButton> next_button;
    QPointer<QPushButton> cancel_button;
    QPointer<QWidget> content;
    std::vector<QPointer<QPushButton>> source_buttons;  // step 1
    std::vector<QPointer<QComboBox>> mapping_menus;     // step 2, one per column
    std::vector<QPointer<QLabel>> step_circles;
    QPointer<QLabel> summary_label;                     // step 3
    QPointer<QLabel> ready_label;                       // step 4
    QPointer<QLabel> busy_label;                        // step 1, while a file is read

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void build_step(int step) override;
    void draw_progress() override;
    void step_cleared() override;
    void step_shown(int step) override;
    bool leave_step(int step, bool forward) override;
    int step_after(int step) const override;
    int step_before(int step) const override;
    // "OK Import": hands the records over, then closes.
    void finish_steps() override;
    void build_step1();
    void build_step2();
    void build_step3();
    void build_step4();
    void touch();
    SourceFormat selected_format() const;
    struct LoadJob;
    void load_with(SourceFormat format, std::function<void(ImportData)> keep);
    void load_finished(const std::shared_ptr<LoadJob>& job);
    void show_load_failure(const std::exception_ptr& error);
    void set_busy(bool busy);
    void abandon_load();

    EntriesSource vault_entries_;
    CompletionHandler on_import_complete_;
    ActivityHandler on_activity_;
    QVBoxLayout* content_layout_ = nullptr;
    // The file being read: what to keep of it, then what to do.
    std::shared_ptr<LoadJob> job_;
    std::function<void(ImportData)> keep_;
    std::function<void()> after_load_;
};

}  // namespace qf::components
