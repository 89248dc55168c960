// Tags of a vault entry: the reading rule over `tags` and the older `tag`
// text, and the writing rule that stores both.
#pragma once

#include "common/json_text.h"

#include <QString>
#include <QStringList>

namespace qf::vault {

// One tag cleaned: trimmed, lower-cased, each blank replaced by "-".
QString clean_tag(const QString& tag);
// Cleans every item, dropping empty results and repeats (first one stays).
QStringList clean_tag_list(const QStringList& tags);

// The clean tag list of a record (the record is not changed).
QStringList normalize_tags(const Json& entry);
// Cleans `tags` and writes both `tags` and `tag` (joined by ", ").
void set_tags(Json& entry, const QStringList& tags);

// The tag text shown in the table and searched: the `tags` list joined by
// ", " when it is a non-empty list, else the `tag` text.
QString entry_tag_text(const Json& entry);

}  // namespace qf::vault
