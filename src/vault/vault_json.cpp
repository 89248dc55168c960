/*
 * Reads single values out of JSON maps without throwing on a missing key or an unexpected type.
 * Each function first rules out a non-map, a missing key and null, then picks an answer by the
 * value's type. The two text tests follow the rules of json_text but avoid building the text where
 * they can.
 */
#include "vault/vault_json.h"

#include "core/secret.h"

namespace qf::vault {

QString json_text(const Json& map, std::string_view key)
{
    if (!map.is_object()) return {};
    const auto it = map.find(key);
    if (it == map.end() || it->is_null()) return {};
    if (it->is_string()) {
        const std::string& text = it->get_ref<const std::string&>();
        // The explicit length keeps any zero byte inside the text.
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }
    if (it->is_boolean()) return it->get<bool>() ? "True" : "False";
    if (it->is_number_integer()) return QString::number(it->get<long long>());
    if (it->is_number_unsigned()) return QString::number(it->get<unsigned long long>());
    if (it->is_number_float()) return QString::fromStdString(json_number_text(it->get<double>()));
    return {};
}

bool json_has_text(const Json& map, std::string_view key)
{
    if (!map.is_object()) return false;
    const auto it = map.find(key);
    if (it == map.end() || it->is_null()) return false;
    if (it->is_string()) return !it->get_ref<const std::string&>().empty();
    // The flag false and the number 0 count as text here, since they read "False" and "0";
    // json_flag gives false for both.
    return it->is_boolean() || it->is_number();
}

bool json_has_non_blank_text(const Json& map, std::string_view key)
{
    if (!map.is_object()) return false;
    const auto it = map.find(key);
    // A number or flag never has a blank written form, so the plain test is enough.
    if (it == map.end() || !it->is_string()) return json_has_text(map, key);
    // Blanks as QString::trimmed() takes them: the ASCII ones, and the
    // others only by their UTF-8 form (rare in a password): those go
    // through the text.
    for (const char c : it->get_ref<const std::string&>()) {
        const auto u = static_cast<unsigned char>(c);
        // Reached only when the bytes so far were blank. A no-break space, for example, starts
        // with byte 0xC2 and needs Qt's own trimming; both temporary texts are wiped before the
        // answer is returned.
        if (u >= 0x80) {
            QString text = json_text(map, key);
            QString trimmed = text.trimmed();
            const bool blank = trimmed.isEmpty();
            core::wipe(trimmed);
            core::wipe(text);
            return !blank;
        }
        // Tab to carriage return are codes 9 to 13. For "  a" the loop stops at the letter.
        if (u != ' ' && (u < '\t' || u > '\r')) return true;
    }
    return false;
}

bool json_flag(const Json& map, std::string_view key)
{
    if (!map.is_object()) return false;
    const auto it = map.find(key);
    if (it == map.end() || it->is_null()) return false;
    if (it->is_boolean()) return it->get<bool>();
    if (it->is_number_integer()) return it->get<long long>() != 0;
    if (it->is_number_unsigned()) return it->get<unsigned long long>() != 0;
    if (it->is_number_float()) return it->get<double>() != 0.0;
    // Only emptiness counts, so the texts "false" and "0" are true.
    if (it->is_string()) return !it->get<std::string>().empty();
    return !it->empty();
}

}  // namespace qf::vault
