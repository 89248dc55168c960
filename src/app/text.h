// Text adapters between the core's UTF-8 texts and Qt's QString, and the
// translation lookup as a QString. Every user-interface unit uses these;
// none writes its own.
#pragma once

#include "core/i18n.h"

#include <QString>

#include <string>
#include <string_view>

namespace qf::app {

// UTF-8 text as a QString.
QString qs(std::string_view utf8);
// A QString as UTF-8 text.
std::string utf8(const QString& text);
// The translation of `key` (core::tr, with its named fields) as a QString.
QString trq(std::string_view key, std::string_view fallback, const core::TrFields& fields = {});
// A French text of the older texts without a key (core::tr(text)): its
// English in English, else the text itself.
QString trq(std::string_view french_text);

}  // namespace qf::app
