/*
 * Reads and writes an entry's tags, which live in two members: the list `tags` and the
 * comma-separated text `tag`. Reading merges both into one clean list, while writing replaces both
 * from the same cleaned list so that they agree. The display text is built separately and shows
 * stored tags without cleaning them.
 */
#include "vault/tags.h"

#include "common/json_wipe.h"
#include "vault/vault_json.h"

namespace qf::vault {
namespace {

QStringList split_commas(const QString& text)
{
    QStringList out;
    for (const QString& piece : text.split(',')) {
        const QString t = piece.trimmed();
        if (!t.isEmpty()) out << t;
    }
    return out;
}

}  // namespace

QString clean_tag(const QString& tag)
{
    QString t = tag.trimmed().toLower();
    // Blanks are replaced one for one, so two inner blanks give two hyphens.
    t.replace(QChar(' '), QChar('-'));
    return t;
}

QStringList clean_tag_list(const QStringList& tags)
{
    QStringList out;
    for (const QString& raw : tags) {
        const QString t = clean_tag(raw);
        if (t.isEmpty() || out.contains(t)) continue;
        out << t;
    }
    return out;
}

QStringList normalize_tags(const Json& entry)
{
    QStringList list;
    if (entry.is_object()) {
        const auto it = entry.find("tags");
        if (it != entry.end()) {
            if (it->is_string()) {
                list = split_commas(QString::fromStdString(it->get<std::string>()));
            } else if (it->is_array()) {
                for (const auto& item : *it) {
                    if (item.is_string()) list << QString::fromStdString(item.get<std::string>());
                    else if (!item.is_null()) list << QString::fromStdString(json_dumps(item));
                }
            }
        }
    }
    QStringList front;
    for (const QString& piece : split_commas(json_text(entry, "tag"))) {
        // This compares raw spellings; repeats that differ in case fall out in clean_tag_list.
        // With `tags` ["work"] and `tag` "Bank, work", front is ["Bank"] and the result is
        // ["bank", "work"].
        if (!list.contains(piece)) front << piece;
    }
    return clean_tag_list(front + list);
}

void set_tags(Json& entry, const QStringList& tags)
{
    const QStringList clean = clean_tag_list(tags);
    Json arr = Json::array();
    for (const QString& t : clean) arr.push_back(t.toStdString());
    make_member_room(entry, 2);
    entry["tags"] = std::move(arr);
    entry["tag"] = clean.join(", ").toStdString();
}

QString entry_tag_text(const Json& entry)
{
    if (entry.is_object()) {
        const auto it = entry.find("tags");
        // An empty list falls through to `tag`, so an entry with just the older text still shows
        // it.
        if (it != entry.end() && it->is_array() && !it->empty()) {
            QStringList parts;
            for (const auto& item : *it) {
                // Unlike normalize_tags, this does not skip a null item.
                if (item.is_string()) parts << QString::fromStdString(item.get<std::string>());
                else parts << QString::fromStdString(json_dumps(item));
            }
            return parts.join(", ");
        }
    }
    return json_text(entry, "tag");
}

}  // namespace qf::vault
