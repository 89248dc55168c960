#include "vault/vault_session.h"

#include "app/actions.h"
#include "app/log.h"
#include "app/text.h"
#include "common/json_wipe.h"
#include "core/backup_writer.h"
#include "core/history.h"
#include "core/memory_release.h"
#include "core/password_score.h"
#include "core/paths.h"
#include "core/perf_cache.h"
#include "core/search_index.h"
#include "core/vault_io.h"
#include "vault/vault_document.h"
#include "vault/vault_entry.h"
#include "vault/vault_json.h"
#include "vault/vault_unlock.h"

#include <QStringList>
#include <QTimer>

#include <exception>
#include <future>
#include <memory>
#include <thread>
#include <utility>

namespace qf::vault {
namespace {

// The session's lines keep the vault page's logger.
constexpr const char* kUnit = "pages.page_vault";

bool g_search_enabled = true;
std::size_t g_long_indexed_list = VaultSession::kLongIndexedList;
std::function<void()> g_index_thread_gate;

// The text of a failure caught on another thread or in another step.
QString failure_text(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

int score_of(const QString& password)
{
    return core::score_of_text(password);
}

VaultFileTarget active_file()
{
    return VaultFileTarget{core::get_vault_path(), core::get_vault_profile(), {}};
}

}  // namespace

VaultSession::VaultSession(QObject* parent) : QObject(parent), vault_data(new_vault_document()) {}

VaultSession::~VaultSession()
{
    // A save left waiting still reaches the file (the subscribers may be
    // gone: nothing is signalled).
    if (has_deferred_save()) {
        blockSignals(true);
        run_deferred_save();
    }
    finish_index();
    master_password.reset();
    wipe_json(vault_data);
}

Json& VaultSession::entries()
{
    settle();
    return entries_of(vault_data);
}

const Json& VaultSession::entries() const
{
    static const Json none = Json::array();
    const auto list = vault_data.find("entries");
    return list != vault_data.end() && list->is_array() ? *list : none;
}

void VaultSession::set_profile(const QString& value)
{
    settle();
    ++revision_;
    profile = value.toUpper();
    core::set_vault_profile(app::utf8(profile));
    index_fresh_ = false;
}

Json VaultSession::read_vault_file(const core::Secret& password) const
{
    return read_vault_file_at(core::get_vault_path(), password);
}

Json VaultSession::read_vault_file_at(const std::filesystem::path& path, const core::Secret& password)
{
    return vault::read_vault_file(path, password.view());
}

void VaultSession::adopt(Json document, core::Secret password)
{
    settle();
    const std::string followed = selected_record_id();
    target_ = active_file();
    master_password = std::move(password);
    normalize_opened_document(document);
    wipe_json(vault_data);
    vault_data = std::move(document);
    begin_new_state();
    // The back-fills, in their order for each record, in one pass; their
    // failures are logged in the same order and the opening goes on.
    const OpenedBackfills filled = backfill_opened_entries(vault_data, score_of);
    const auto log_failure = [](const std::exception_ptr& failure, const char* prefix) {
        if (failure) app::log_error(kUnit, QString(prefix) + failure_text(failure));
    };
    log_failure(filled.timestamps_failure, "[ERROR vault.operation] ");
    if (filled.ids_failure) log_failure(filled.ids_failure, "[ERROR vault.migration.uuid] ");
    else if (filled.ids_given > 0)
        app::log_debug(kUnit, QString("[MIGRATION] UUID assigné à %1 entrée(s)").arg(filled.ids_given));
    log_failure(filled.scores_failure, "[ERROR vault.migration.security_score] ");
    // After the back-fills: a record that had no id is not followed.
    find_selection_again(followed);
    unlocked = true;
    // Built by the first search or save (the action log's save right after
    // only adds a timeline event, so the index built then stays fresh).
    index_pending_ = search_available();
    index_fresh_ = true;
    emit opened();
}

void VaultSession::open(core::Secret password)
{
    Json doc = read_vault_file(password);
    adopt(std::move(doc), std::move(password));
}

void VaultSession::create(core::Secret password)
{
    settle();
    Json doc = new_vault_document();
    const VaultFileTarget file = active_file();
    core::save_vault_to_path(doc, password.view(), file.vault_path, file.profile, file.backup_dir, "auto_save");
    adopt(std::move(doc), std::move(password));
}

void VaultSession::begin_new_state()
{
    index_built_from_.reset();
    ++vault_generation;
    ++revision_;
    index_fresh_ = false;
    index_pending_ = false;
    deferred_save_ = false;
}

void VaultSession::lock()
{
    // A held save is written whole first; a waiting one is dropped below.
    settle();
    unlocked = false;
    master_password.reset();
    wipe_json(vault_data);
    vault_data = new_vault_document();
    selected_entry.reset();
    // The waiting save of the action just before does nothing now, as any
    // save while locked: the file stays the one last written.
    begin_new_state();
    try {
        core::get_cache().on_vault_modified();
        core::get_search_index().rebuild(Json::array());
    } catch (const std::exception& e) {
        app::log_debug(kUnit, QString("search reset: ") + e.what());
    }
    emit locked();
    // After the subscribers dropped what they drew from the vault, and again
    // once the windows they closed are deleted.
    core::release_free_memory();
    QTimer::singleShot(0, this, [] { core::release_free_memory(); });
}

void VaultSession::save(const std::string& backup_reason)
{
    index_fresh_ = false;
    write(backup_reason);
}

void VaultSession::write(const std::string& backup_reason)
{
    // A waiting save keeps its place before this one.
    run_deferred_save();
    write_now(backup_reason);
}

void VaultSession::write_now(const std::string& backup_reason)
{
    if (!unlocked || !master_password) return;
    ++revision_;
    if (target_.vault_path.empty()) target_ = active_file();
    core::save_vault_to_path(vault_data, master_password->view(), target_.vault_path, target_.profile,
                             target_.backup_dir, backup_reason);
    try {
        core::get_cache().on_vault_modified();
        const bool fresh = index_fresh_ && !index_pending_;
        index_fresh_ = false;
        if (!fresh && search_available()) {
            index_pending_ = false;
            rebuild_search_index();
        }
    } catch (const std::exception& e) {
        app::log_debug(kUnit, QString("search refresh after save: ") + e.what());
    }
    emit saved(QString::fromStdString(backup_reason));
}

struct VaultSession::HeldSave {
    quint64 id = 0;
    std::future<void> written;
};

void VaultSession::run_deferred_save()
{
    start_deferred_save();
    settle();
}

void VaultSession::start_deferred_save()
{
    if (!deferred_save_) return;
    deferred_save_ = false;
    if (!unlocked || !master_password) return;
    // The entries are as adopted (the held save only adds the action's
    // timeline event): what is derived from them stays.
    core::VaultSavePlan plan;
    const bool planned = app::run_action(nullptr, "_log_event", [&] {
        if (target_.vault_path.empty()) target_ = active_file();
        plan = core::plan_vault_save(target_.vault_path, target_.profile, target_.backup_dir);
    }, {}, kUnit);
    if (!planned) return;
    // The seal reads the document, which nothing changes until the save has
    // landed (settle()), and a password of its own.
    auto done = std::make_shared<std::promise<void>>();
    held_ = std::make_unique<HeldSave>();
    held_->id = ++held_count_;
    held_->written = done->get_future();
    auto password = std::make_shared<const core::Secret>(master_password->clone());
    const Json* document = &vault_data;
    const quint64 id = held_->id;
    core::post_backup_job([this, done, password, document, plan = std::move(plan), id] {
        std::exception_ptr failure;
        try {
            core::save_vault_planned(*document, password->view(), plan, "auto_save");
        } catch (...) {
            failure = std::current_exception();
        }
        // Posted before the save is marked done: the session waits for that
        // mark before it goes, so it is still there to receive the landing.
        QMetaObject::invokeMethod(this, [this, id] { land_held_save(id); }, Qt::QueuedConnection);
        if (failure) done->set_exception(failure);
        else done->set_value();
    });
}

void VaultSession::settle()
{
    land_held_save();
    finish_index();
}

void VaultSession::land_held_save(quint64 id)
{
    if (!held_ || (id != 0 && held_->id != id)) return;
    const std::unique_ptr<HeldSave> held = std::move(held_);
    std::exception_ptr failure;
    try {
        held->written.get();
    } catch (...) {
        failure = std::current_exception();
    }
    // An index still being built lands on its own (settle() waits for it).
    finish_index_if_done();
    // Landed by itself, the unlock's save lets the index be built on a
    // thread of its own (the two at once were the peak of a large vault's
    // memory); landed by settle(), before a change or a lock, it leaves the
    // index to the next search or save.
    if (id != 0) start_index_build();
    // A search left waiting need not wait for an index no thread builds.
    if (!indexer_.joinable()) emit search_index_ready();
    if (failure) {
        app::run_action(nullptr, "_log_event", [&] { std::rethrow_exception(failure); }, {}, kUnit);
        return;
    }
    core::release_free_memory();
    try {
        core::get_cache().on_vault_modified();
        // Its own index thread could not start: built here. Landed through
        // settle(), the index is left to the next search or save.
        if (id != 0 && index_pending_ && search_available() && !indexer_.joinable()) build_pending_index();
    } catch (const std::exception& e) {
        app::log_debug(kUnit, QString("search refresh after save: ") + e.what());
    }
    // As after the action log's own save: the next save rebuilds.
    index_fresh_ = false;
    emit saved(QStringLiteral("auto_save"));
}

void VaultSession::start_index_build()
{
    if (!index_pending_ || !search_available() || indexer_.joinable()) return;
    try {
        const Json& list = std::as_const(*this).entries();
        core::SearchIndex& index = core::get_search_index();
        index.begin_rebuild(list.size());
        index_failure_ = nullptr;
        index_done_.store(false);
        indexer_ = std::thread([this, &index, &list, gate = g_index_thread_gate] {
            try {
                if (gate) gate();
                index.add_rebuild_entries(list, 0, list.size());
            } catch (...) {
                index_failure_ = std::current_exception();
            }
            index_done_.store(true);
            // Posted before the thread ends: the session joins it before it
            // goes, so it is still there to receive the call.
            QMetaObject::invokeMethod(this, [this] { finish_index_if_done(); }, Qt::QueuedConnection);
        });
    } catch (const std::exception& e) {
        app::log_debug(kUnit, QString("search rebuild: ") + e.what());
    }
}

void VaultSession::finish_index_if_done()
{
    if (indexer_.joinable() && index_done_.load()) finish_index();
}

void VaultSession::finish_index()
{
    if (!indexer_.joinable()) return;
    indexer_.join();
    if (index_failure_) {
        // Built again by the next search or save.
        app::log_debug(kUnit, QString("search rebuild: ") + failure_text(index_failure_));
        index_failure_ = nullptr;
    } else {
        core::get_search_index().end_rebuild();
        index_pending_ = false;
        index_built_from_ = core::get_search_index().build_count();
    }
    emit search_index_ready();
}

void VaultSession::build_pending_index()
{
    if (!index_pending_) return;
    index_pending_ = false;
    rebuild_search_index();
}

void VaultSession::log_action(const QString& action, const QString& item, const QString& details, SaveTiming timing)
{
    QString detail_text;
    const bool recorded = app::run_action(nullptr, "vault.operation", [&] {
        const QString code = action.trimmed().toLower();
        const std::string label = core::vault_action_label(app::utf8(code));
        const QString shown_label =
            QString::fromStdString(label.empty() ? std::string(core::VAULT_ACTION_FALLBACK_LABEL) : label);
        QStringList parts;
        if (!item.isEmpty()) parts << item;
        if (!details.isEmpty()) parts << details;
        detail_text = parts.join(" | ");
        const QString history_details = detail_text.isEmpty() ? shown_label : shown_label + " — " + detail_text;
        if (recorder_) recorder_("Vault", "", history_details, "vault");
    }, {}, kUnit);
    if (!recorded) {
        index_fresh_ = false;
        return;
    }
    log_event(action, detail_text, timing);
    // Whatever happened above, the index is checked again at the next save.
    index_fresh_ = false;
}

void VaultSession::log_event(const QString& action, const QString& details, SaveTiming timing)
{
    settle();
    app::run_action(nullptr, "_log_event", [&] {
        const QString timestamp = append_timeline_event(vault_data, "vault", action, details);
        if (action == "copy_password") count_clipboard_copy(vault_data);
        if (action == "unlock") mark_unlock(vault_data);
        if (timing == SaveTiming::deferred && unlocked && master_password) {
            run_deferred_save();
            deferred_save_ = true;
        } else {
            write("auto_save");
        }
        app::log_debug(kUnit, QString("[TRACKING] %1: %2 at %3").arg(action, details, timestamp));
    }, {}, kUnit);
}

bool VaultSession::search_available() { return g_search_enabled; }

void VaultSession::set_search_index_enabled_for_tests(bool enabled) { g_search_enabled = enabled; }

bool VaultSession::search_would_wait() const
{
    // The index thread still at work, or yet to start once the held save is
    // in.
    const bool building = (indexer_.joinable() && !index_done_.load()) || (held_ != nullptr && index_pending_);
    return building && search_available() && std::as_const(*this).entries().size() >= g_long_indexed_list;
}

void VaultSession::set_long_indexed_list_for_tests(std::size_t entries) { g_long_indexed_list = entries; }

void VaultSession::set_index_thread_gate_for_tests(std::function<void()> gate) { g_index_thread_gate = std::move(gate); }

void VaultSession::rebuild_search_index()
{
    finish_index();
    index_built_from_.reset();
    core::get_search_index().rebuild(std::as_const(*this).entries());
    index_built_from_ = core::get_search_index().build_count();
}

std::vector<int> VaultSession::search_positions(const QString& query)
{
    finish_index();
    if (index_pending_ && search_available()) build_pending_index();
    const Json& list = std::as_const(*this).entries();
    const std::string q = app::utf8(query);
    core::SearchResultsPtr results = core::get_cache().get_search_results(q);
    // Results the index gives just now, when it was built from the entries
    // as they are, name each record at its place: no record needs to be
    // checked (a large vault's match-all query would read every record).
    bool exact = false;
    if (!results) {
        core::SearchIndex& index = core::get_search_index();
        results = std::make_shared<const core::SearchResults>(index.search(q));
        core::get_cache().cache_search_results(q, results);
        exact = index_built_from_ && *index_built_from_ == index.build_count();
    }
    std::vector<int> positions;
    positions.reserve(results->size());
    if (exact) {
        for (const core::EntryRef& ref : *results) {
            if (ref.position < list.size()) positions.push_back(static_cast<int>(ref.position));
        }
        return positions;
    }
    for (const core::EntryRef& ref : *results) {
        if (ref.position < list.size() && list[ref.position].is_object()) {
            const auto id = list[ref.position].find("id");
            if (id != list[ref.position].end() && id->is_string() && id->get_ref<const std::string&>() == ref.id) {
                positions.push_back(static_cast<int>(ref.position));
                continue;
            }
        }
        if (const Json* found = core::resolve_entry(list, ref)) positions.push_back(static_cast<int>(found - &list[0]));
    }
    return positions;
}

VaultSession::Snapshot VaultSession::snapshot() const
{
    std::optional<core::Secret> password;
    if (master_password) password = master_password->clone();
    return Snapshot{unlocked, std::move(password), vault_data};
}

VaultSession::Snapshot::Snapshot(bool unlocked, std::optional<core::Secret> master_password, Json vault_data)
    : unlocked(unlocked), master_password(std::move(master_password)), vault_data(std::move(vault_data))
{
}

VaultSession::Snapshot::~Snapshot() { wipe_json(vault_data); }

VaultSession::Snapshot::Snapshot(Snapshot&& other) noexcept
    : unlocked(other.unlocked), master_password(std::move(other.master_password)),
      vault_data(std::move(other.vault_data))
{
}

VaultSession::Snapshot& VaultSession::Snapshot::operator=(Snapshot&& other) noexcept
{
    if (this != &other) {
        unlocked = other.unlocked;
        master_password = std::move(other.master_password);
        wipe_json(vault_data);
        vault_data = std::move(other.vault_data);
    }
    return *this;
}

void VaultSession::restore(Snapshot snapshot)
{
    settle();
    const std::string followed = selected_record_id();
    unlocked = snapshot.unlocked;
    master_password = std::move(snapshot.master_password);
    wipe_json(vault_data);
    vault_data = std::move(snapshot.vault_data);
    // Work started during the failed operation never lands.
    begin_new_state();
    if (unlocked) find_selection_again(followed);
    else selected_entry.reset();
    try {
        core::get_cache().on_vault_modified();
        if (search_available()) rebuild_search_index();
    } catch (const std::exception& e) {
        app::log_debug(kUnit, QString("search rebuild: ") + e.what());
    }
    emit changed();
}

const Json* VaultSession::selected_record() const
{
    if (!selected_entry || *selected_entry < 0) return nullptr;
    const auto list = vault_data.find("entries");
    if (list == vault_data.end() || !list->is_array()) return nullptr;
    const auto pos = static_cast<std::size_t>(*selected_entry);
    if (pos >= list->size()) return nullptr;
    return &(*list)[pos];
}

std::string VaultSession::selected_record_id() const
{
    const Json* record = selected_record();
    return record ? json_text(*record, "id").toStdString() : std::string();
}

void VaultSession::find_selection_again(const std::string& id)
{
    selected_entry.reset();
    if (id.empty()) return;
    const QString wanted = QString::fromStdString(id);
    const Json& list = entries();
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].is_object() && json_text(list[i], "id") == wanted) {
            selected_entry = static_cast<int>(i);
            return;
        }
    }
}

void VaultSession::notify_changed() { entries_changed(); }

void VaultSession::entries_changed()
{
    index_built_from_.reset();
    ++revision_;
    index_fresh_ = false;
    emit changed();
}

void VaultSession::add_entry(Json record)
{
    settle();
    entries().push_back(std::move(record));
    entries_changed();
}

void VaultSession::add_entries(std::vector<Json> records)
{
    settle();
    if (records.empty()) return;
    Json& list = entries();
    for (Json& record : records) list.push_back(std::move(record));
    entries_changed();
}

bool VaultSession::replace_entry(const QString& id, Json record)
{
    settle();
    if (id.isEmpty()) return false;
    Json& list = entries();
    for (Json& existing : list) {
        if (!existing.is_object() || json_text(existing, "id") != id) continue;
        wipe_json(existing);
        existing = std::move(record);
        entries_changed();
        return true;
    }
    return false;
}

std::optional<Json> VaultSession::remove_entry(const QString& id)
{
    settle();
    if (id.isEmpty()) return std::nullopt;
    const Json& list = entries();
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].is_object() && json_text(list[i], "id") == id) return remove_entry_at(static_cast<int>(i));
    }
    return std::nullopt;
}

std::optional<Json> VaultSession::remove_entry_at(int position)
{
    settle();
    Json& list = entries();
    if (position < 0 || position >= static_cast<int>(list.size())) return std::nullopt;
    Json removed = std::move(list[static_cast<std::size_t>(position)]);
    list.erase(list.begin() + position);
    if (selected_entry) {
        if (*selected_entry == position) selected_entry.reset();
        else if (*selected_entry > position) --*selected_entry;
    }
    entries_changed();
    return removed;
}

bool VaultSession::set_entry_flag(int position, std::string_view key, bool value)
{
    settle();
    Json& list = entries();
    if (position < 0 || position >= static_cast<int>(list.size())) return false;
    Json& record = list[static_cast<std::size_t>(position)];
    make_member_room(record, 1);
    record[std::string(key)] = value;
    entries_changed();
    return true;
}

void VaultSession::set_metadata_flag(std::string_view key, bool value)
{
    settle();
    Json& metadata = vault_data["metadata"];
    if (!metadata.is_object()) metadata = Json::object();
    metadata[std::string(key)] = value;
    entries_changed();
}

void VaultSession::replace_entries(Json list)
{
    settle();
    const std::string followed = selected_record_id();
    Json& current = entries();
    wipe_json(current);
    current = std::move(list);
    entries();
    find_selection_again(followed);
    entries_changed();
}

void VaultSession::clear_timeline()
{
    settle();
    vault::clear_timeline(vault_data);
    entries_changed();
}

void VaultSession::fill_missing_score(int position, int score)
{
    const Json& shown = std::as_const(*this).entries();
    if (position < 0 || position >= static_cast<int>(shown.size())) return;
    if (!entry_lacks_score(shown[static_cast<std::size_t>(position)])) return;
    Json& record = entries()[static_cast<std::size_t>(position)];
    make_member_room(record, 1);
    record["security_score"] = score;
}

void VaultSession::mirror_history_record(const std::string& origin, const std::string& details,
                                         const std::string& timestamp)
{
    settle();
    vault::mirror_history_record(vault_data, origin, details, timestamp);
}

}  // namespace qf::vault
