/*
 * Converts text between UTF-8 and QString by explicit length, so views need no terminating zero;
 * both trq overloads pass core::tr's result through qs.
 */
#include "app/text.h"

namespace qf::app {

QString qs(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string utf8(const QString& text)
{
    return text.toStdString();
}

QString trq(std::string_view key, std::string_view fallback, const core::TrFields& fields)
{
    return qs(core::tr(key, fallback, fields));
}

QString trq(std::string_view french_text)
{
    return qs(core::tr(french_text));
}

}  // namespace qf::app
