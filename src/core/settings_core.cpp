/*
 * Keeps the core's settings in one process-wide map and reads them through conversions that turn
 * loosely typed JSON into whole numbers, texts and flags. Loading replaces the map, then the four
 * global mirrors, then the cached language; the mirrors are derived from the map, so it must be
 * filled first. Readers look a key up in the map and fall back to the caller's default or the key
 * table's. Writers change the map and mirrors in memory, and saving sets an unreadable file aside
 * before replacing it. The language has its own cache behind a mutex, while the map and mirrors
 * have no lock.
 */
#include "core/settings_core.h"

#include "common/errors.h"
#include "common/json_truth.h"
#include "core/atomic_file.h"
#include "core/logging.h"
#include "core/paths.h"
#include "core/pytext.h"
#include "core/settings_keys.h"

#include <cmath>
#include <limits>
#include <mutex>

namespace qf::core {
namespace {

Logger& core_log()
{
    static Logger& log = get_logger("quillforge.core");
    return log;
}

// Changes only the bytes A to Z, so the bytes of multi-byte UTF-8 characters pass through
// untouched.
std::string lower_ascii(std::string_view v)
{
    std::string out(v);
    for (auto& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// The whole stripped text must be one optional sign and digits: " -42 " gives -42, while "4 2",
// "1.5" and a lone "+" give nothing.
std::optional<std::int64_t> parse_int_text(std::string_view text)
{
    const std::string stripped = py_strip(text);
    std::string_view v = stripped;
    bool negative = false;
    if (!v.empty() && (v.front() == '+' || v.front() == '-')) {
        negative = v.front() == '-';
        v.remove_prefix(1);
    }
    if (v.empty()) return std::nullopt;
    // Accumulate negatively so INT64_MIN fits.
    std::int64_t acc = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return std::nullopt;
        const int d = c - '0';
        // Tests before multiplying, since signed overflow is undefined. With acc at
        // -922337203685477580, a digit 8 still passes and gives INT64_MIN exactly; for a digit 9
        // the limit becomes -922337203685477579 and the text is refused.
        if (acc < (std::numeric_limits<std::int64_t>::min() + d) / 10) return std::nullopt;
        acc = acc * 10 - d;
    }
    if (!negative) {
        // INT64_MIN has no positive counterpart, so "9223372036854775808" gives nothing while the
        // same digits after a minus sign convert.
        if (acc == std::numeric_limits<std::int64_t>::min()) return std::nullopt;
        acc = -acc;
    }
    return acc;
}

// Allocated on first use and never freed, so references to the map stay valid until the process
// ends, static destructors included. A reload assigns into the same object.
Json& settings_map()
{
    static Json* map = new Json(core_default_settings());
    return *map;
}

// The pointer leads into the live map, so use it before anything changes the map. A stored null is
// found like any other value; nullptr means the key is absent.
const Json* find_key(std::string_view key)
{
    const Json& m = core_settings();
    auto it = m.find(std::string(key));
    return it == m.end() ? nullptr : &*it;
}

}  // namespace

// Starting values, in force until a load, a runtime copy or set_setting replaces them.
std::string STEALTH_MODE = "no";
std::string PARANO_MODE = "no";
std::int64_t CLIPBOARD_CLEAR_SEC = 30;
std::int64_t IDLE_LOCK_SEC = 300;

const Json& core_default_settings()
{
    static const Json defaults = setting::defaults_of(setting::core_keys());
    return defaults;
}

Json& core_settings()
{
    return settings_map();
}

std::optional<std::int64_t> json_to_int(const Json& value)
{
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        // Without this test a value above INT64_MAX would turn negative in the cast.
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double d = std::trunc(value.get<double>());
        // The bound is 2^63, which a double holds exactly but int64 does not, hence >= above and <
        // below: -2^63 itself still converts. NaN and infinities stop here too, because casting
        // them is undefined. 2.9 gives 2 and -2.9 gives -2.
        if (!std::isfinite(d) || d >= 9.2233720368547758e18 || d < -9.2233720368547758e18) return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    if (value.is_string()) return parse_int_text(value.get_ref<const std::string&>());
    return std::nullopt;
}

bool json_truth_flag(const Json& value)
{
    if (value.is_boolean()) return value.get<bool>();
    // A text is decided here and never reaches json_truth, so " Yes " is true, but "no", "2" and
    // other non-empty texts are false.
    if (value.is_string()) {
        const std::string v = lower_ascii(py_strip(value.get_ref<const std::string&>()));
        return v == "1" || v == "y" || v == "on" || v == "yes" || v == "true";
    }
    return json_truth(value);
}

std::string json_text_form(const Json& value)
{
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "True" : "False";
    // Unsigned values are taken first so that those above INT64_MAX print correctly.
    if (value.is_number_unsigned()) return std::to_string(value.get<std::uint64_t>());
    if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>());
    if (value.is_number_float()) return json_number_text(value.get<double>());
    if (value.is_null()) return "None";
    return json_dumps(value);
}

Json load_settings()
{
    Json data;
    try {
        data = json_loads(read_file_bytes(settings_path()));
    } catch (...) {
        data = nullptr;
    }
    // Covers both a failed read, which left null, and a file whose JSON is valid but not an
    // object, such as a list.
    if (!data.is_object()) {
        data = core_default_settings();
    }
    for (const auto& [key, value] : core_default_settings().items()) {
        // Only absent keys are filled in; a key stored as null stays null and is left to the
        // readers.
        if (!data.contains(key)) data[key] = value;
    }
    return data;
}

void derive_settings_mirrors()
{
    STEALTH_MODE = setting_str(setting::STEALTH_MODE);
    PARANO_MODE = setting_str(setting::PARANO_MODE);
    CLIPBOARD_CLEAR_SEC = setting_int(setting::CLIPBOARD_CLEAR_SEC);
    IDLE_LOCK_SEC = setting_int(setting::IDLE_LOCK_SEC);
}

void reload_core_settings()
{
    settings_map() = load_settings();
    derive_settings_mirrors();
    remember_language(settings_map());
}

// Returning normally means the path may be written; an exception means it must not be.
void set_aside_unreadable_settings(const std::filesystem::path& path)
{
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return;
    std::string reason;
    try {
        (void)json_loads(read_file_bytes(path));
        return;
    } catch (const std::exception& e) {
        reason = e.what();
    }
    if (auto moved = set_aside_unreadable(path)) {
        core_log().warning("[SETTINGS_ENGINE] unreadable settings file set aside as " + moved->filename().string() +
                           ": " + reason);
        return;
    }
    // A file that has meanwhile disappeared needs no protection. An existence check that fails
    // counts as the file still being there.
    if (std::filesystem::exists(path, ec) || ec) {
        // It may hold the only copy of the master-password verifier.
        throw OSError("the unreadable settings file cannot be set aside, so it is not replaced: '" + path.string() +
                      "'");
    }
}

void save_settings(const Json& settings)
{
    ensure_data_dir();
    const auto path = settings_path();
    set_aside_unreadable_settings(path);
    write_file_atomic(path, json_dumps_indent(settings));
    // Reached only when the write succeeded, so a failed save leaves the cached language as it
    // was.
    remember_language(settings);
}

std::int64_t setting_int(std::string_view key, std::int64_t default_value)
{
    const Json* v = find_key(key);
    if (!v) return default_value;
    // A stored value that does not convert, such as "abc" or null, also gives the default.
    return json_to_int(*v).value_or(default_value);
}

std::string setting_str(std::string_view key, std::string_view default_value)
{
    const Json* v = find_key(key);
    // Null counts as absent here; otherwise it would come back as the text "None".
    if (!v || v->is_null()) return std::string(default_value);
    return json_text_form(*v);
}

bool setting_bool(std::string_view key, bool default_value)
{
    const Json* v = find_key(key);
    if (!v) return default_value;
    return json_truth_flag(*v);
}

Json setting_value(std::string_view key, const Json& default_value)
{
    const Json* v = find_key(key);
    return v ? *v : default_value;
}

std::int64_t default_int(std::string_view key)
{
    return json_to_int(setting::default_of(key)).value_or(0);
}

std::string default_text(std::string_view key)
{
    return json_text_form(setting::default_of(key));
}

bool default_flag(std::string_view key)
{
    return json_truth_flag(setting::default_of(key));
}

// The default is worked out before the look-up, so a key outside the key table throws even when
// the map holds it. The text and flag forms below behave the same way.
std::int64_t setting_int(std::string_view key)
{
    return setting_int(key, default_int(key));
}

std::string setting_str(std::string_view key)
{
    return setting_str(key, default_text(key));
}

bool setting_bool(std::string_view key)
{
    return setting_bool(key, default_flag(key));
}

Json setting_or_default(std::string_view key)
{
    const Json* v = find_key(key);
    // The key table is consulted only when the map lacks the key, so a stored key outside the
    // table does not throw here.
    return v ? *v : setting::default_of(key);
}

// Map and mirror change before the save, so when saving fails the new value stays in force in
// memory and only the log tells.
void set_setting(std::string_view key, const Json& value)
{
    try {
        const std::string k(key);
        core_settings()[k] = value;
        if (k == setting::STEALTH_MODE) {
            // A value without truth becomes "no": false would otherwise read "False" in the
            // mirror.
            STEALTH_MODE = !json_truth(value) ? "no" : json_text_form(value);
        } else if (k == setting::PARANO_MODE) {
            PARANO_MODE = !json_truth(value) ? "no" : json_text_form(value);
        } else if (k == setting::CLIPBOARD_CLEAR_SEC) {
            // A value that does not convert leaves the mirror at its previous number, although the
            // map already holds the new value.
            if (auto n = json_to_int(value)) CLIPBOARD_CLEAR_SEC = *n;
        } else if (k == setting::IDLE_LOCK_SEC) {
            if (auto n = json_to_int(value)) IDLE_LOCK_SEC = *n;
        }
        save_settings(core_settings());
    } catch (...) {
        core_log().error("[ERROR core.set_setting] " + current_error_text());
    }
}

// ---- The current language -------------------------------------------------

namespace {

// The mutex guards the language; an empty optional means it has not been determined since the
// start or the last forget.
struct LanguageCache {
    std::mutex mutex;
    std::optional<std::string> language;
};

LanguageCache& language_cache()
{
    static LanguageCache* cache = new LanguageCache();  // lives until the process ends
    return *cache;
}

}  // namespace

std::string normalize_language(const Json& value)
{
    std::string text;
    const bool empty = !json_truth(value);
    text = empty ? "fr" : json_text_form(value);
    std::string lower = py_strip(text);
    for (auto& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    // " EN " gives "en"; any other language, such as "de", gives "fr".
    return (lower == "en" || lower == "fr") ? lower : "fr";
}

void remember_language(const Json& settings)
{
    std::string language = "fr";
    if (settings.is_object()) {
        const auto it = settings.find(setting::LANGUAGE);
        if (it != settings.end() && !it->is_null()) language = normalize_language(*it);
    }
    auto& cache = language_cache();
    std::lock_guard lock(cache.mutex);
    cache.language = std::move(language);
}

void forget_current_language()
{
    auto& cache = language_cache();
    std::lock_guard lock(cache.mutex);
    cache.language.reset();
}

std::string current_language()
{
    auto& cache = language_cache();
    {
        // The lock ends with this block because remember_language takes the same non-recursive
        // mutex; holding it across that call would deadlock. The file is also read without the
        // lock.
        std::lock_guard lock(cache.mutex);
        if (cache.language) return *cache.language;
    }
    Json file;
    try {
        file = json_loads(read_file_bytes(settings_path()));
    } catch (...) {
        file = nullptr;  // missing or unreadable: French
    }
    remember_language(file);
    std::lock_guard lock(cache.mutex);
    // The fallback covers a forget_current_language call slipping in between the two locks.
    return cache.language.value_or("fr");
}

// ---- The runtime copy into the core's map ----------------------------------

bool runtime_on(const Json& value)
{
    // Lower-casing lets the flag true match, as its text form is "True". Unlike json_truth_flag,
    // this neither strips blanks nor accepts "y".
    const std::string t = py_lower(json_text_form(value));
    return t == "1" || t == "on" || t == "yes" || t == "true";
}

bool runtime_flag(const Json& values, std::string_view key, bool fallback)
{
    if (!values.is_object()) return fallback;
    const auto it = values.find(key);
    return it == values.end() ? fallback : json_truth_flag(*it);
}

std::int64_t runtime_whole(const Json& values, std::string_view key, std::int64_t fallback)
{
    if (!values.is_object()) return fallback;
    const auto it = values.find(key);
    if (it == values.end()) return fallback;
    const auto v = json_to_int(*it);
    // Negative numbers are raised to 0, so -5 gives 0; the fallback is returned as given, without
    // that limit.
    return v ? std::max<std::int64_t>(0, *v) : fallback;
}

std::string runtime_text(const Json& values, std::string_view key, std::string_view fallback)
{
    if (!values.is_object()) return std::string(fallback);
    const auto it = values.find(key);
    // A stored null gives the text "None" here, where setting_str would give its default.
    return it == values.end() ? std::string(fallback) : json_text_form(*it);
}

bool runtime_flag(const Json& values, std::string_view key)
{
    return runtime_flag(values, key, default_flag(key));
}

std::int64_t runtime_whole(const Json& values, std::string_view key)
{
    return runtime_whole(values, key, default_int(key));
}

std::string runtime_text(const Json& values, std::string_view key)
{
    return runtime_text(values, key, default_text(key));
}

Json runtime_value(const Json& values, std::string_view key)
{
    if (values.is_object()) {
        const auto it = values.find(key);
        if (it != values.end()) return *it;
    }
    return setting::default_of(key);
}

// The bulk copy comes first, so the flags set further down override what it brought in.
void copy_settings_into_core(const Json& values)
{
    Json& core_map = core_settings();
    if (!core_map.is_object()) core_map = Json::object();
    if (values.is_object()) json_update(core_map, values);
    // The mirrors read from the given values, not from the merged map: a key missing there takes
    // the key table's default.
    STEALTH_MODE = runtime_text(values, setting::STEALTH_MODE);
    PARANO_MODE = runtime_text(values, setting::PARANO_MODE);
    CLIPBOARD_CLEAR_SEC = runtime_whole(values, setting::CLIPBOARD_CLEAR_SEC);
    IDLE_LOCK_SEC = runtime_whole(values, setting::IDLE_LOCK_SEC);
    const bool paranoid = runtime_on(runtime_value(values, setting::PARANO_MODE));
    if (paranoid) {
        for (const auto key : {setting::CLIPBOARD_AUTO_CLEAR, setting::LOCK_ON_MINIMIZE, setting::LOCK_ON_FOCUS_OUT}) {
            core_map[std::string(key)] = true;
        }
    } else {
        // Without paranoid mode the two lock settings keep whatever the bulk copy left; only this
        // one is rewritten, as a real flag, so a text "yes" becomes true.
        core_map[std::string(setting::CLIPBOARD_AUTO_CLEAR)] = runtime_flag(values, setting::CLIPBOARD_AUTO_CLEAR);
    }
    core_map[std::string(setting::BACKUP_COMPRESSION)] = runtime_flag(values, setting::BACKUP_COMPRESSION);
}

}  // namespace qf::core
