/*
 * Serves the vault's entries to a Qt view as a flat, read-only table of six columns.
 * set_row_refs() installs small row references and a borrowed document pointer; data() then goes
 * through cells_at(), which finds the record with entry_of() and builds its texts on first use.
 * Texts and row keys are kept in two maps indexed by row number, filled from const methods and
 * emptied whenever the rows are replaced. row_at(), row_of_key() and row_of_position() translate
 * between rows, record keys and document positions.
 */
#include "pages/page_vault_table_model.h"

#include "app/text.h"
#include "core/i18n.h"
#include "vault/service_classification.h"
#include "vault/vault_json.h"
#include "app/log.h"

#include <QStringList>

namespace qf::pages {
namespace {

// A screenful of rows many times over; beyond it the texts are made again.
constexpr std::size_t kKeptRows = 4096;

// A non-empty `tags` array wins over `tag` even if nothing in it is usable. Items that are not
// strings or are blank are dropped: [" work ", 3, ""] gives "work".
QString tag_cell(const Json& entry)
{
    const auto it = entry.find("tags");
    if (it != entry.end() && it->is_array() && !it->empty()) {
        QStringList out;
        for (const auto& t : *it) {
            const QString s = t.is_string() ? QString::fromStdString(t.get<std::string>()).trimmed() : QString();
            if (!s.isEmpty()) out << s;
        }
        return out.join(", ");
    }
    return vault::json_text(entry, "tag");
}

QString score_cell(const Json& entry)
{
    const auto it = entry.find("security_score");
    if (it == entry.end() || it->is_null()) return {};
    if (it->is_number_integer()) return QString::number(it->get<long long>()) + "/100";
    if (it->is_number_unsigned()) return QString::number(it->get<unsigned long long>()) + "/100";
    // The fraction is cut off, not rounded: 87.9 shows as "87/100".
    if (it->is_number_float()) return QString::number(static_cast<long long>(it->get<double>())) + "/100";
    if (it->is_string()) {
        const std::string& text = it->get_ref<const std::string&>();
        if (text.empty()) return {};
        bool ok = false;
        // A string that reads as a whole number is normalised, so " 087 " gives "87/100"; other
        // text is kept as it stands before the "/100".
        const long long v = QString::fromStdString(text).trimmed().toLongLong(&ok);
        if (ok) return QString::number(v) + "/100";
        return QString::fromStdString(text) + "/100";
    }
    return vault::json_text(entry, "security_score") + "/100";
}

// A static object, because cells_at() returns a reference that must outlive the call.
const VaultRowCells& no_cells()
{
    static const VaultRowCells empty;
    return empty;
}

}  // namespace

// The array index is the column number, so the order here must match the titles in headerData().
// The service is classified even when a category is stored, since the icon comes from the same
// call. A favourite named Mail with a one-time code secret reads "* ", the icon, then " Mail
// [2FA]".
VaultRowCells vault_row_cells(const Json& entry)
{
    VaultRowCells cells;
    const QString service = vault::json_text(entry, "service");
    const auto [auto_category, icon] = vault::classify_service_and_icon(service);
    QString cell = vault::json_flag(entry, "favorite") ? "* " : "";
    cell += icon + " " + (service.isEmpty() ? QString("(Sans nom)") : service);
    if (vault::json_has_text(entry, "totp_secret")) cell += " [2FA]";
    cells[0] = cell;
    const QString stored_category = vault::json_text(entry, "category");
    cells[1] = stored_category.isEmpty() ? auto_category : stored_category;
    cells[2] = vault::json_text(entry, "username");
    cells[3] = tag_cell(entry);
    cells[4] = score_cell(entry);
    cells[5] = vault::json_text(entry, "updated");
    return cells;
}

VaultTableModel::VaultTableModel(QObject* parent) : QAbstractTableModel(parent) {}

int VaultTableModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells have no children in a flat table.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int VaultTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 6; }

QVariant VaultTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
    if (role == Qt::DisplayRole) return cells_at(index.row())[static_cast<std::size_t>(index.column())];
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(index.column() >= 4 ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
    return {};
}

// Checks the whole path again at each call, because the document can change while the rows stay:
// it must still be an object with an `entries` array long enough for the position. Gives null
// otherwise.
const Json* VaultTableModel::entry_of(int row) const
{
    if (row < 0 || row >= static_cast<int>(rows_.size()) || document_ == nullptr || !document_->is_object())
        return nullptr;
    const VaultTableRowRef& r = rows_[static_cast<std::size_t>(row)];
    const auto list = document_->find("entries");
    if (list == document_->end() || !list->is_array() || r.position < 0 ||
        static_cast<std::size_t>(r.position) >= list->size())
        return nullptr;
    const Json& entry = (*list)[static_cast<std::size_t>(r.position)];
    if (!entry.is_object()) return nullptr;
    // A row keyed by its place among the candidates has no id to compare, so an object at its
    // position is enough.
    if (r.candidate >= 0) return &entry;
    // The record still at its position: the same id.
    const auto id = entry.find("id");
    if (id != entry.end() && id->is_string()) {
        return VaultTableRowFilter::id_hash(id->get_ref<const std::string&>()) == r.id_hash ? &entry : nullptr;
    }
    // An id that is not a string is hashed by its text form, the same way the row filter hashed
    // it.
    return VaultTableRowFilter::id_hash(vault::json_text(entry, "id").toStdString()) == r.id_hash ? &entry : nullptr;
}

// `row` must be in range; the callers check it. `entry` may be null, which gives an empty key for
// a row keyed by id.
QString VaultTableModel::key_of(int row, const Json* entry) const
{
    const VaultTableRowRef& r = rows_[static_cast<std::size_t>(row)];
    if (r.candidate >= 0) return QString::number(r.candidate);
    return entry ? vault::json_text(*entry, "id") : QString();
}

const VaultRowCells& VaultTableModel::cells_at(int row) const
{
    if (const auto kept = cells_.find(row); kept != cells_.end()) return kept->second;
    const Json* entry = entry_of(row);
    if (entry == nullptr) return no_cells();
    try {
        // At the limit the whole map is dropped, so a reference from an earlier call may not
        // survive the next one; copy the texts to keep them.
        if (cells_.size() >= kKeptRows) cells_.clear();
        return cells_.emplace(row, vault_row_cells(*entry)).first->second;
    } catch (const std::exception& e) {
        // A failed row is not stored, so it shows empty cells and is tried again the next time it
        // is asked for.
        app::log_debug("pages.page_vault", QString("[refresh_table] Row texts: ") + e.what());
        return no_cells();
    }
}

QVariant VaultTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* keys[][2] = {{"vault.table.service", "Service"},     {"vault.table.category", "Catégorie"},
                                    {"vault.table.username", "Identifiant"}, {"vault.table.tag", "Tag"},
                                    {"vault.table.security", "Sécu"},        {"vault.table.updated", "Dernière maj"}};
    if (section < 0 || section >= 6) return {};
    return app::trq(keys[section][0], keys[section][1]);
}

void VaultTableModel::set_row_refs(std::vector<VaultTableRowRef> rows, const Json* document)
{
    // Both maps are indexed by row number and would describe the wrong records after a change of
    // rows, so they are emptied inside the reset, before views are told to read again.
    beginResetModel();
    rows_ = std::move(rows);
    // Without rows there is nothing to look up, so the pointer to the document is not held.
    document_ = rows_.empty() ? nullptr : document;
    cells_.clear();
    shown_rows_.clear();
    endResetModel();
}

void VaultTableModel::clear()
{
    set_row_refs({}, nullptr);
    filter_.clear();
}

const VaultTableRow* VaultTableModel::row_at(int row) const
{
    if (row < 0 || row >= static_cast<int>(rows_.size())) return nullptr;
    if (const auto kept = shown_rows_.find(row); kept != shown_rows_.end()) return &kept->second;
    const VaultTableRowRef& r = rows_[static_cast<std::size_t>(row)];
    const Json* entry = entry_of(row);
    // A row keyed by an id its position no longer holds names no record.
    if (r.candidate < 0 && entry == nullptr) return nullptr;
    // The pointer stays good while other rows are added, as unordered_map does not move its
    // elements when it grows.
    return &shown_rows_.emplace(row, VaultTableRow{key_of(row, entry), r.position, r.candidate < 0}).first->second;
}

int VaultTableModel::row_of_key(const QString& key) const
{
    if (key.isEmpty()) return -1;
    const std::uint64_t hash = VaultTableRowFilter::id_hash(key.toStdString());
    bool is_number = false;
    const int place = key.toInt(&is_number);
    // Only the exact form QString::number() writes counts as a place: "007" parses as 7 but does
    // not read back as "007", so it can match only as an id.
    if (is_number && QString::number(place) != key) is_number = false;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const VaultTableRowRef& r = rows_[i];
        if (r.candidate >= 0 ? (is_number && r.candidate == place) : r.id_hash == hash) {
            // The hash only narrows the search: the key itself decides.
            const int row = static_cast<int>(i);
            // A place is compared exactly above and needs no second look. For an id, a record that
            // has left its position gives an empty key, which cannot equal the non-empty one
            // searched for.
            if (r.candidate >= 0 || key_of(row, entry_of(row)) == key) return row;
        }
    }
    return -1;
}

int VaultTableModel::row_of_position(int position) const
{
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].position == position) return static_cast<int>(i);
    return -1;
}

}  // namespace qf::pages
