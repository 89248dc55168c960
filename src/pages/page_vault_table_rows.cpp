#include "pages/page_vault_table_rows.h"

#include "vault/vault_entry.h"
#include "vault/vault_json.h"

#include <QSet>

#include <algorithm>
#include <deque>
#include <functional>
#include <set>
#include <string_view>
#include <unordered_map>

namespace qf::pages {
namespace {

// A text QString::number() gives for a place among the candidates.
bool reads_as_place(std::string_view id)
{
    if (id.empty() || id.size() > 10) return false;
    if (id.size() > 1 && id.front() == '0') return false;
    return std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

}  // namespace

std::uint64_t VaultTableRowFilter::id_hash(std::string_view id) { return std::hash<std::string_view>{}(id); }

void VaultTableRowFilter::clear()
{
    std::vector<Facts>().swap(facts_);
    std::vector<QString>().swap(category_keys_);
    std::vector<QString>().swap(stored_categories_);
    numeric_ids_ = false;
    built_ = false;
}

void VaultTableRowFilter::update(const Json& entries, quint64 revision)
{
    const std::size_t count = entries.is_array() ? entries.size() : 0;
    if (holds(revision, count)) return;
    clear();
    facts_.resize(count);

    // Few distinct category values among many records: each is made a text
    // once.
    std::unordered_map<std::string, std::int32_t, TextHash, std::equal_to<>> number_of_stored;
    std::unordered_map<QString, std::int32_t> number_of_key;
    std::set<std::string> stored;
    auto key_number = [&](const QString& text) {
        const QString key = vault::table_category_key(text);
        const auto [it, added] = number_of_key.try_emplace(key, static_cast<std::int32_t>(category_keys_.size()));
        if (added) category_keys_.push_back(key);
        return it->second;
    };
    // Ids met so far, for the records sharing one (the text forms of ids
    // that are not texts are kept aside).
    std::unordered_map<std::string_view, std::size_t> first_with_id;
    first_with_id.reserve(count);
    std::deque<std::string> id_texts;

    for (std::size_t i = 0; i < count; ++i) {
        const Json& e = entries[i];
        Facts& f = facts_[i];
        if (!e.is_object()) continue;
        f.flags |= IS_MAP;
        if (vault::json_flag(e, "favorite")) f.flags |= FAVORITE;
        if (vault::entry_lacks_score(e)) f.flags |= UNSCORED;

        const auto cat = e.find("category");
        if (cat == e.end() || cat->is_null()) {
            f.category = key_number({});
        } else if (cat->is_string()) {
            const std::string& text = cat->get_ref<const std::string&>();
            auto it = number_of_stored.find(std::string_view(text));
            if (it == number_of_stored.end()) {
                it = number_of_stored.emplace(text, key_number(QString::fromStdString(text))).first;
                stored.insert(text);
            }
            f.category = it->second;
        } else {
            const QString text = vault::json_text(e, "category");
            f.category = key_number(text);
            stored.insert(text.toStdString());
        }

        const auto id = e.find("id");
        if (id != e.end() && !id->is_null()) {
            // An id that is not a text keys its row by its text form.
            std::string_view view;
            if (id->is_string()) {
                view = id->get_ref<const std::string&>();
            } else {
                id_texts.push_back(vault::json_text(e, "id").toStdString());
                view = id_texts.back();
            }
            if (!view.empty()) {
                f.flags |= HAS_ID;
                f.id_hash = id_hash(view);
                if (reads_as_place(view)) {
                    f.flags |= MAY_COLLIDE;
                    numeric_ids_ = true;
                }
                const auto [it, added] = first_with_id.try_emplace(view, i);
                if (!added) {
                    f.flags |= MAY_COLLIDE;
                    facts_[it->second].flags |= MAY_COLLIDE;
                }
            }
        }
    }

    for (const std::string& text : stored) {
        const QString c = QString::fromStdString(text).trimmed();
        if (!c.isEmpty()) stored_categories_.push_back(c);
    }
    std::sort(stored_categories_.begin(), stored_categories_.end(),
              [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseSensitive) < 0; });
    stored_categories_.erase(std::unique(stored_categories_.begin(), stored_categories_.end()),
                             stored_categories_.end());
    revision_ = revision;
    built_ = true;
}

VaultTableRowFilter::Result VaultTableRowFilter::filter(const Json& entries, const std::vector<int>* candidates,
                                                        const QString& category_choice, bool favorites_only) const
{
    Result out;
    // The table filter's rule, asked once per category key and favourite
    // flag; each row then reads its answer.
    std::vector<std::uint8_t> accepted(category_keys_.size() * 2, 0);
    bool any = false;
    for (std::size_t k = 0; k < category_keys_.size(); ++k) {
        for (const bool favorite : {false, true}) {
            const bool yes = vault::table_filter_accepts(category_keys_[k], favorite, category_choice, favorites_only);
            accepted[k * 2 + (favorite ? 1 : 0)] = yes ? 1 : 0;
            any = any || yes;
        }
    }
    if (!any) return out;
    const std::size_t count = candidates ? candidates->size() : facts_.size();
    out.rows.reserve(count);
    // Keys shown so far, only for the rows whose key may be another's.
    QSet<QString> shown;
    for (std::size_t k = 0; k < count; ++k) {
        const int pos = candidates ? (*candidates)[k] : static_cast<int>(k);
        if (pos < 0 || static_cast<std::size_t>(pos) >= facts_.size()) continue;
        const Facts& f = facts_[static_cast<std::size_t>(pos)];
        if (!(f.flags & IS_MAP)) continue;
        if (!accepted[static_cast<std::size_t>(f.category) * 2 + ((f.flags & FAVORITE) ? 1 : 0)]) continue;
        VaultTableRowRef row;
        row.position = pos;
        row.id_hash = f.id_hash;
        if (!(f.flags & HAS_ID)) row.candidate = static_cast<int>(k);
        const bool check = (f.flags & MAY_COLLIDE) || (row.candidate >= 0 && numeric_ids_);
        if (check) {
            const QString key = row.candidate >= 0 ? QString::number(row.candidate)
                                                   : vault::json_text(entries[static_cast<std::size_t>(pos)], "id");
            if (shown.contains(key)) {
                out.duplicate_positions.push_back(pos);
                continue;
            }
            shown.insert(key);
        }
        if (f.flags & UNSCORED) out.unscored_positions.push_back(pos);
        out.rows.push_back(row);
    }
    return out;
}

}  // namespace qf::pages
