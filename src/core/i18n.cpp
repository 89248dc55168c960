/*
 * Finds the text for a key in JSON tables from the locales folder, then fills its named
 * placeholders. Lookups copy the text out under one shared lock and release it before filling, so
 * formatting and error logging run unlocked. Tables load on first use and stay in memory until the
 * cache is cleared. If the lookup fails, the caller's own text comes back; if only the filling
 * fails, the text found comes back unfilled.
 */
#include "core/i18n.h"

#include "common/errors.h"
#include "common/json_text.h"
#include "core/atomic_file.h"
#include "core/logging.h"
#include "core/paths.h"
#include "core/settings_core.h"
#include "core/settings_manager.h"

#include <map>
#include <mutex>

namespace qf::core {
namespace {

Logger& i18n_log()
{
    static Logger& log = get_logger("quillforge.i18n");
    return log;
}

// The mutex guards both tables; an empty legacy_en means it is not loaded yet.
struct Tables {
    std::mutex mutex;
    std::map<std::string, Json> cache;  // language code -> table
    Json legacy_en = Json::object();
};

// Allocated once and never deleted, so lookups during static destruction at exit still find a live
// mutex.
Tables& tables()
{
    static Tables* t = new Tables();
    return *t;
}

std::filesystem::path locales_dir()
{
    return resource_dir() / "locales";
}

// Any exception while reading or parsing gives an empty object, so lookups fall back to the
// caller's text.
Json _load_json(const std::filesystem::path& path)
{
    try {
        return json_loads(read_file_bytes(path));
    } catch (...) {
        return Json::object();
    }
}

std::string lower_ascii(std::string_view v)
{
    std::string out(v);
    for (auto& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Caller holds the tables' lock.
const Json& _load_lang(std::string_view lang)
{
    std::string code = lower_ascii(lang);
    if (code.empty()) code = "fr";
    auto& t = tables();
    // The returned reference points into a map node: adding another language leaves it valid,
    // clearing the cache does not, hence the lock.
    auto it = t.cache.find(code);
    if (it != t.cache.end()) return it->second;
    Json data = _load_json(locales_dir() / (code + ".json"));
    // An empty result is cached as well, so a missing file is not tried again until the cache is
    // cleared.
    if (!data.is_object()) data = Json::object();
    return t.cache.emplace(code, std::move(data)).first->second;
}

// Caller holds the tables' lock.
const Json& _load_legacy_en()
{
    auto& t = tables();
    if (!t.legacy_en.empty()) return t.legacy_en;
    Json data = _load_json(locales_dir() / "en_legacy.json");
    t.legacy_en = data.is_object() ? std::move(data) : Json::object();
    return t.legacy_en;
}

std::string fill(const std::string& text, const TrFields& fields)
{
    // Without fields the text is not parsed at all, so "{{" stays doubled.
    if (fields.empty()) return text;
    try {
        return format_named(text, fields);
    } catch (...) {
        i18n_log().error("[ERROR i18n.operation] " + current_error_text());
        return text;
    }
}

}  // namespace

TrValue::TrValue(double number) : text_(json_number_text(number)) {}

TrValue::TrValue(const std::exception& error)
{
    if (const auto* e = dynamic_cast<const qf::Error*>(&error)) {
        text_ = e->message();
    } else {
        text_ = error.what();
    }
}

// Works in one pass from left to right: with n = 5, "{{{n}}}" gives "{", then "5", then "}", so
// "{5}".
std::string format_named(std::string_view text, const TrFields& fields)
{
    std::string out;
    out.reserve(text.size());
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (c == '}') {
            if (i + 1 < n && text[i + 1] == '}') {
                out += '}';
                ++i;
                continue;
            }
            throw ValueError("Single '}' encountered in format string");
        }
        if (c != '{') {
            out += c;
            continue;
        }
        if (i + 1 < n && text[i + 1] == '{') {
            out += '{';
            ++i;
            continue;
        }
        const size_t close = text.find('}', i + 1);
        if (close == std::string_view::npos) {
            throw ValueError("expected '}' before end of string");
        }
        const std::string_view field = text.substr(i + 1, close - i - 1);
        if (field.find('{') != std::string_view::npos) {
            throw ValueError("unexpected '{' in field name");
        }
        if (field.empty()) {
            throw IndexError("Replacement index 0 out of range for positional args tuple");
        }
        // Format specs, conversions and attribute or index access are refused, not ignored.
        if (field.find_first_of(":!.[") != std::string_view::npos) {
            throw ValueError("unsupported placeholder '{" + std::string(field) + "}'");
        }
        bool digits = true;
        for (char d : field) digits = digits && d >= '0' && d <= '9';
        // Only named fields exist, so an all-digit name such as "{0}" can never match.
        if (digits) {
            throw IndexError("Replacement index " + std::string(field) + " out of range for positional args tuple");
        }
        const TrField* found = nullptr;
        // The search runs to the end, so the last of several fields with the same name wins.
        for (const auto& f : fields) {
            if (f.name == field) found = &f;
        }
        if (!found) throw KeyError(field);
        out += found->value.text();
        // Resumes after the closing brace; braces inside the inserted value are not scanned again.
        i = close;
    }
    return out;
}

std::string get_language()
{
    try {
        return app_settings::get_language();
    } catch (...) {
        return "fr";
    }
}

std::string tr(std::string_view key, std::string_view default_text, const TrFields& fields)
{
    try {
        const std::string lang = get_language();
        const std::string k(key);
        std::string result(default_text);
        {
            auto& t = tables();
            std::lock_guard lock(t.mutex);
            const Json& table = _load_lang(lang);
            auto it = table.find(k);
            // A missing, non-string or empty entry leaves the default in place.
            if (it != table.end() && it->is_string() && !it->get_ref<const std::string&>().empty()) {
                result = it->get<std::string>();
            }
        }
        return fill(result, fields);
    } catch (...) {
        return std::string(default_text);
    }
}

std::string tr_fields(std::string_view text, const TrFields& fields)
{
    try {
        const std::string lang = get_language();
        std::string result(text);
        // The texts passed in are already French, so other languages need no table.
        if (lang == "en") {
            auto& t = tables();
            std::lock_guard lock(t.mutex);
            const Json& legacy = _load_legacy_en();
            auto it = legacy.find(result);
            if (it != legacy.end()) {
                // Unlike the keyed lookup, this accepts an empty string and turns other JSON
                // values into text.
                result = it->is_string() ? it->get<std::string>() : json_text_form(*it);
            }
        }
        return fill(result, fields);
    } catch (...) {
        return std::string(text);
    }
}

std::string tr(std::string_view text)
{
    return tr_fields(text, {});
}

void clear_translation_cache()
{
    auto& t = tables();
    std::lock_guard lock(t.mutex);
    t.cache.clear();
    // Emptying the object makes the next English lookup read the file again.
    t.legacy_en = Json::object();
}

}  // namespace qf::core
