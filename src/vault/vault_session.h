// The open vault: the state every vault operation reads and the operations
// on it that need no widget. The vault page draws a session and keeps its
// names reachable (`unlocked`, `master_password`, `vault_data`, `profile`,
// `read_only`, `selected_entry`, `vault_generation`); the dashboard, the
// history page, the backups page and the cards view subscribe to its
// signals.
//
// Contract:
// - Open and create share one step, adopt(): the document becomes the open
//   vault, the vault file it came from is pinned as the session's target,
//   the migrations run (timestamps, ids, scores), a new generation starts and
//   the search index is rebuilt. Nothing changes when the file cannot be read
//   or opened: the errors of the file reader and the sealing library pass
//   unchanged (qf::LegacyVaultFormat, qf::InvalidTag for a wrong password...).
// - save() seals the whole document to the pinned target (file, profile)
//   with an automatic backup by reason; nothing while locked; failures reach
//   the caller with the old file intact.
// - lock() forgets the password and the document (an empty one takes its
//   place), clears the selection, starts a new generation and empties the
//   search cache and index. Every text of the document is overwritten
//   before its memory is freed (so is a document that adopt() or restore()
//   replaces): nothing of the records stays in the process's memory.
// - log_action() is the vault's action log: a history record through the
//   recorder (origin "Vault", tag "vault", no password), then the vault's
//   own timeline event (the last 100 kept), then a save while open. Its
//   failures are logged, never thrown. The first action logged right after
//   adopt() reuses the index built for the adopted document: log it before
//   changing entries.
// - The unlock's save may wait while the page draws the table: log_action()
//   with SaveTiming::deferred records the history and the timeline event
//   and leaves the save waiting; run_deferred_save() then writes it, or
//   start_deferred_save() starts it on the backup thread and returns (the
//   held save). The waiting or held save keeps its place among the writes:
//   any other save runs it or waits for it first; a lock drops a waiting
//   save (a save while locked does nothing), so the file stays the one that
//   was opened, whole, and waits for a held one; a session destroyed with a
//   save waiting or held writes it before it goes.
// - While a save is held the document is only read: every change, save,
//   replacement and lock calls settle() first, which waits for the held
//   save and lands it (the index, saved()); so does whoever writes or reads
//   the vault file outside the save road (a master-password change, a
//   restore, a sealed export). Reading the document meanwhile is safe.
//   Without settle() the held save lands by itself once written.
// - The search index of an adopted document is built when first needed: by
//   the first search or save, or on a thread of its own once the held save
//   of the unlock has landed by itself (only reading the document; the two
//   at once were the peak of a large vault's memory). A search meanwhile
//   waits for that thread; search_would_wait() tells when the wait would be
//   long (a long list still being indexed or waiting for its save), and
//   search_index_ready() is emitted once it no longer would: the thread's
//   index has landed (or failed, or the save landed through settle()
//   without starting it: the next search then builds it).
// - Every lock, unlock, creation and profile switch starts a new
//   generation: work started on one document (a modal dialog, a timer)
//   compares the generation before it lands.
// - The selection follows its record, not its place: whenever the open
//   document is replaced (adopt(), restore()), `selected_entry` becomes the
//   position of the record with the selected record's id in the new
//   document, or is cleared when no record there has that id (a record
//   without id cannot be followed). A lock clears it.
//
// - The document changes only through the session: an open, a lock, a
//   restore, or one of the changes below (add, replace, remove, flag,
//   merged list). Each change starts a new revision, leaves the search
//   index to be rebuilt by the next save and emits changed(); none saves
//   (the caller records the action and saves). A record taken out or
//   overwritten is wiped, and the selection follows its record (a removed
//   selected record is no longer selected).
//
// Signals: opened() after adopt(), locked() after lock(), saved(reason)
// after each successful write, changed() after each change of the
// document (and after restore()).
#pragma once

#include "common/json_text.h"
#include "core/secret.h"
#include "vault/vault_file_target.h"

#include <QObject>
#include <QString>

#include <filesystem>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qf::vault {

class VaultSession : public QObject {
    Q_OBJECT
public:
    explicit VaultSession(QObject* parent = nullptr);
    ~VaultSession() override;

    // ---- State ----------------------------------------------------------------
    bool unlocked = false;
    // None while locked; wiped when dropped.
    std::optional<core::Secret> master_password;
    // The decrypted document; {"version": 1, "entries": []} while locked.
    Json vault_data;
    // The profile as chosen (upper-cased); the core's active profile follows it.
    QString profile;
    // Never saved; kept through locks and profile switches.
    bool read_only = false;
    // Position of the selected record in `entries` (followed by its id
    // across replacements of the document, see above).
    std::optional<int> selected_entry;
    quint64 vault_generation = 0;
    // Changes whenever the document may have changed: each adopt, lock,
    // restore, change report, profile switch and save attempt (the held
    // save of the unlock's action aside: it changes no entry). What is
    // derived from all the entries (the category list) is kept while it
    // stays the same.
    quint64 revision() const { return revision_; }

    // The document's `entries` list to change (made a list first when it is
    // not one): a held save lands first (settle()). Readers take the const
    // form, which never waits (an empty list when there is none).
    Json& entries();
    const Json& entries() const;
    // The selected record: the one at `selected_entry`, when that is a
    // position in the list; none otherwise.
    const Json* selected_record() const;

    // ---- Profile ------------------------------------------------------------------
    // `profile` becomes `value` upper-cased and the core's active profile is
    // set from it. The vault is not locked here (the page does that).
    void set_profile(const QString& value);
    // The vault file the open document came from (the active profile's
    // before the first open).
    const VaultFileTarget& target() const { return target_; }

    // ---- Open, create, lock -----------------------------------------------------------
    // Reads and opens the active profile's vault file; the state is untouched.
    Json read_vault_file(const core::Secret& password) const;
    // The same for the vault file at `path`. It reads nothing of the session
    // or the settings, so it may run on another thread.
    static Json read_vault_file_at(const std::filesystem::path& path, const core::Secret& password);
    // The shared step of open and create (see above); emits opened().
    void adopt(Json document, core::Secret password);
    // read_vault_file() then adopt().
    void open(core::Secret password);
    // Seals and writes an empty document to the active profile's vault file,
    // then adopts it. A failed write throws and leaves the session as it was.
    void create(core::Secret password);
    // Emits locked().
    void lock();

    // ---- Save -----------------------------------------------------------------------
    void save(const std::string& backup_reason = "auto_save");

    // ---- Action log -------------------------------------------------------------------
    // Receives each history record of the action log (the main window's
    // recorder); none: nothing is recorded.
    using HistoryRecorder = std::function<void(const QString& origin, const QString& password, const QString& details,
                                               const QString& tag)>;
    void set_history_recorder(HistoryRecorder recorder) { recorder_ = std::move(recorder); }
    // `action` is the action code ("unlock", "add", ...), `item` and
    // `details` joined by " | " after the action's label.
    enum class SaveTiming { now, deferred };
    void log_action(const QString& action, const QString& item = {}, const QString& details = {},
                    SaveTiming timing = SaveTiming::now);
    // The vault's own timeline event (and the copy and unlock counters), then
    // a save while open.
    void log_event(const QString& action, const QString& details, SaveTiming timing = SaveTiming::now);
    // Whether an action's save is waiting or held.
    bool has_deferred_save() const { return deferred_save_ || held_ != nullptr; }
    // Writes the waiting save (nothing when none waits or the vault is
    // locked) and returns once it is written; its failure is logged as the
    // action log's, never thrown. The search index, when not built yet, is
    // left to the next search or save.
    void run_deferred_save();
    // The same save started on the backup thread: it returns at once and
    // the save lands when written (see above).
    void start_deferred_save();
    // Waits for the held save, if any, and lands it.
    void settle();

    // ---- Search road --------------------------------------------------------------------
    // Positions in `entries` of the records matching `query`, through the
    // shared cache when it holds the query, else through the shared index
    // (the answer is then cached). Failures reach the caller.
    std::vector<int> search_positions(const QString& query);
    // The shared index over the open entries.
    void rebuild_search_index();
    // Whether the shared index and cache are used (tests may turn them off).
    static bool search_available();
    static void set_search_index_enabled_for_tests(bool enabled);
    // Whether search_positions() would now wait for the index of a list of
    // at least `kLongIndexedList` records still being built on its own
    // thread (tests may lower the length).
    bool search_would_wait() const;
    static constexpr std::size_t kLongIndexedList = 2000;
    static void set_long_indexed_list_for_tests(std::size_t entries);
    // Runs on the index's own thread before it builds (tests hold it there).
    static void set_index_thread_gate_for_tests(std::function<void()> gate);

    // ---- Operations that overwrite the vault file outside the save road ------------------
    // What a restore or a master-password change puts back when a later step
    // fails: the open state as it was.
    // Its copy of the records is wiped when it goes (put back or dropped).
    struct Snapshot {
        bool unlocked = false;
        std::optional<core::Secret> master_password;
        Json vault_data;

        Snapshot() = default;
        Snapshot(bool unlocked, std::optional<core::Secret> master_password, Json vault_data);
        ~Snapshot();
        Snapshot(Snapshot&& other) noexcept;
        Snapshot& operator=(Snapshot&& other) noexcept;
    };
    Snapshot snapshot() const;
    // Puts the snapshot's state back, starts a new generation and rebuilds
    // the search index; emits changed().
    void restore(Snapshot snapshot);

    // Reports a change of the entries to the subscribers.
    void notify_changed();

    // ---- Changes of the document (each emits changed(), see above) ----------------------
    // Appends a record, or several in their order (one changed(); none for
    // an empty list).
    void add_entry(Json record);
    void add_entries(std::vector<Json> records);
    // The record with `id` becomes `record`; false (nothing changes) when no
    // record has that id or `id` is empty.
    bool replace_entry(const QString& id, Json record);
    // Takes the record with `id` (or at `position`) out of the list and
    // hands it back; none (nothing changes) when there is no such record.
    std::optional<Json> remove_entry(const QString& id);
    std::optional<Json> remove_entry_at(int position);
    // Sets the record's flag `key` (false: no record at `position`).
    bool set_entry_flag(int position, std::string_view key, bool value);
    // Sets `metadata.<key>` (the metadata made a map first when it is not one).
    void set_metadata_flag(std::string_view key, bool value);
    // The whole list becomes `list` (a merge's result); the selection
    // follows its record by id.
    void replace_entries(Json list);
    // Empties the vault's timeline (`metadata.timeline`).
    void clear_timeline();

    // ---- Writes that are not changes of the entries (no signal) -------------------------
    // A record shown without a stored score gets `score`, in memory (the
    // next save writes it); nothing when it has one. The table fills it as
    // it draws a row: a signal would redraw the table again.
    void fill_missing_score(int position, int score);
    // The main window's history record mirrored into the vault's timeline
    // (see mirror_history_record() in vault_document.h); the action log's
    // save writes it.
    void mirror_history_record(const std::string& origin, const std::string& details, const std::string& timestamp);

signals:
    void opened();
    void locked();
    void changed();
    void saved(const QString& reason);
    void search_index_ready();

private:
    // The held save: its seal on the backup thread.
    struct HeldSave;
    // The held save once written (or failed): the index joined when it is
    // done (it lands on its own otherwise), the failure
    // logged or saved() emitted. `id` names the held save a queued landing
    // was posted for (0: whichever is held).
    void land_held_save(quint64 id = 0);
    // The index of the adopted entries built on a second thread while the
    // held save seals; joined by finish_index() before anything else uses
    // the index or changes the entries.
    void start_index_build();
    void finish_index();
    // finish_index() once the thread has ended its work; nothing otherwise.
    void finish_index_if_done();
    // The save itself (after a waiting one); skips the index rebuild once
    // when the index is fresh.
    void write(const std::string& backup_reason);
    void write_now(const std::string& backup_reason);
    // Builds the index when adopt() left it to build.
    void build_pending_index();
    // Every replacement of the open state (adopt, lock, restore): a new
    // generation and revision, so work started before never lands; the index
    // is neither fresh nor waiting and no save waits.
    void begin_new_state();
    // The id of the selected record (empty when none is selected, its
    // position is outside the list or it has no id).
    std::string selected_record_id() const;
    // `selected_entry` becomes the position of the record with `id`, or
    // none.
    void find_selection_again(const std::string& id);
    // After every change of the document: a new revision, the index to be
    // rebuilt, changed().
    void entries_changed();

    HistoryRecorder recorder_;
    VaultFileTarget target_;
    // Set by adopt(): the search index matches `entries`, so the save of the
    // first action logged right after skips its rebuild once. Any other
    // save, change report or lock clears it.
    bool index_fresh_ = false;
    // Set by adopt(): the index does not hold the adopted entries yet.
    bool index_pending_ = false;
    // The action log's save waits for run_deferred_save().
    bool deferred_save_ = false;
    std::unique_ptr<HeldSave> held_;
    quint64 held_count_ = 0;
    std::thread indexer_;
    std::atomic<bool> index_done_{false};
    std::exception_ptr index_failure_;
    // The index's build count when this session last built it from the
    // entries as they are; none once they changed (or were replaced).
    std::optional<std::uint64_t> index_built_from_;
    quint64 revision_ = 0;
};

}  // namespace qf::vault
