#include "pages/page_vault_table_rows.h"

#include "common/stretches.h"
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

    // What each record says of itself (its flags, its category, its id as a
    // text and that text's hash), read by a few threads for a long list;
    // what depends on the other records is settled after, in their order.
    struct Read {
        const Json* category = nullptr;   // present and not null
        const Json* id = nullptr;         // present, not null and not a text
        std::string_view id_text;         // a text id
    };
    std::vector<Read> read(count);
    const auto read_stretch = [&](std::size_t /*part*/, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            const Json& e = entries[i];
            if (!e.is_object()) continue;
            Facts& f = facts_[i];
            Read& r = read[i];
            f.flags |= IS_MAP;
            if (vault::json_flag(e, "favorite")) f.flags |= FAVORITE;
            if (vault::entry_lacks_score(e)) f.flags |= UNSCORED;
            if (const auto cat = e.find("category"); cat != e.end() && !cat->is_null()) r.category = &*cat;
            if (const auto id = e.find("id"); id != e.end() && !id->is_null()) {
                if (id->is_string()) {
                    r.id_text = id->get_ref<const std::string&>();
                } else {
                    r.id = &*id;
                }
            }
            if (!r.id_text.empty()) f.id_hash = id_hash(r.id_text);
        }
    };
    run_in_stretches(count, 4096, read_stretch);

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
    // The text forms of ids that are not texts.
    std::deque<std::string> id_texts;
    // Records with a non-empty id, by the id's hash, to find the ids several
    // records share.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> by_hash;
    by_hash.reserve(count);

    for (std::size_t i = 0; i < count; ++i) {
        Facts& f = facts_[i];
        if (!(f.flags & IS_MAP)) continue;
        Read& r = read[i];
        if (r.category == nullptr) {
            f.category = key_number({});
        } else if (r.category->is_string()) {
            const std::string& text = r.category->get_ref<const std::string&>();
            auto it = number_of_stored.find(std::string_view(text));
            if (it == number_of_stored.end()) {
                it = number_of_stored.emplace(text, key_number(QString::fromStdString(text))).first;
                stored.insert(text);
            }
            f.category = it->second;
        } else {
            const QString text = vault::json_text(entries[i], "category");
            f.category = key_number(text);
            stored.insert(text.toStdString());
        }

        if (r.id != nullptr) {
            // An id that is not a text keys its row by its text form.
            id_texts.push_back(vault::json_text(entries[i], "id").toStdString());
            r.id_text = id_texts.back();
            if (!r.id_text.empty()) f.id_hash = id_hash(r.id_text);
        }
        if (!r.id_text.empty()) {
            f.flags |= HAS_ID;
            if (reads_as_place(r.id_text)) {
                f.flags |= MAY_COLLIDE;
                numeric_ids_ = true;
            }
            by_hash.emplace_back(f.id_hash, static_cast<std::uint32_t>(i));
        }
    }

    // An id several records hold marks each of them.
    std::sort(by_hash.begin(), by_hash.end());
    for (std::size_t a = 0; a < by_hash.size();) {
        std::size_t b = a + 1;
        while (b < by_hash.size() && by_hash[b].first == by_hash[a].first) ++b;
        for (std::size_t x = a; x + 1 < b; ++x) {
            for (std::size_t y = x + 1; y < b; ++y) {
                const std::uint32_t i = by_hash[x].second, j = by_hash[y].second;
                if (read[i].id_text == read[j].id_text) {
                    facts_[i].flags |= MAY_COLLIDE;
                    facts_[j].flags |= MAY_COLLIDE;
                }
            }
        }
        a = b;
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
