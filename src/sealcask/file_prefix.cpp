/*
 * Scans the front of a JSON text for the top-level member named kdf, skipping over the members
 * before it without parsing their values. leading_kdf makes one Prefix and calls kdf() once; a
 * single cursor moves forward through names, colons and values, and each helper that succeeds
 * leaves it just past what it accepted. A shape the scan does not follow gives nullopt rather than
 * an error.
 */
#include "sealcask/internal_prefix.h"

#include "common/json_text.h"

#include <algorithm>
#include <cstring>

namespace sealcask::detail {
namespace {

constexpr std::size_t WINDOW = 64 * 1024;

class Prefix {
public:
    // A longer text is cut here, so a value running past the window meets end_ and the scan gives
    // nullopt.
    explicit Prefix(std::string_view text) : p_(text.data()), end_(text.data() + std::min(text.size(), WINDOW)) {}

    std::optional<nlohmann::ordered_json> kdf()
    {
        blanks();
        if (!take('{')) return std::nullopt;
        for (;;) {
            blanks();
            std::string_view name;
            if (!plain_name(name)) return std::nullopt;
            blanks();
            if (!take(':')) return std::nullopt;
            blanks();
            const char* value = p_;
            if (!skip_value()) return std::nullopt;
            // The name is compared after its value has been skipped, so value and p_ already mark
            // the exact extent to parse.
            if (name == "kdf") {
                if (*value != '{') return std::nullopt;
                try {
                    return qf::json_loads(std::string_view(value, static_cast<std::size_t>(p_ - value)));
                } catch (...) {
                    return std::nullopt;
                }
            }
            blanks();
            // A closing brace here means the object ended without the member, which also gives
            // nullopt.
            if (!take(',')) return std::nullopt;
        }
    }

private:
    const char* p_;
    const char* end_;

    void blanks()
    {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }

    bool take(char c)
    {
        if (p_ == end_ || *p_ != c) return false;
        ++p_;
        return true;
    }

    // A member name without escapes.
    bool plain_name(std::string_view& name)
    {
        if (!take('"')) return false;
        const char* start = p_;
        while (p_ != end_ && *p_ != '"' && *p_ != '\\') ++p_;
        if (p_ == end_ || *p_ != '"') return false;
        name = std::string_view(start, static_cast<std::size_t>(p_ - start));
        ++p_;
        return true;
    }

    // Past a string whose opening quote is at p_.
    bool skip_string()
    {
        ++p_;
        while (p_ != end_) {
            const char c = *p_++;
            if (c == '"') return true;
            // The character after a backslash is passed over unseen, so an escaped quote does not
            // end the string.
            if (c == '\\') {
                if (p_ == end_) return false;
                ++p_;
            }
        }
        return false;
    }

    // Past one value: strings and brackets are followed; the value itself
    // is read (and checked) by the JSON reader only when it is the one
    // wanted.
    bool skip_value()
    {
        if (p_ == end_) return false;
        if (*p_ == '"') return skip_string();
        if (*p_ == '{' || *p_ == '[') {
            // Both bracket kinds share one counter: [{}] counts 1, 2, 1, 0 and stops. A mismatched
            // pair passes here and is left to json_loads.
            int depth = 0;
            while (p_ != end_) {
                const char c = *p_;
                if (c == '"') {
                    if (!skip_string()) return false;
                    continue;
                }
                ++p_;
                if (c == '{' || c == '[') {
                    ++depth;
                } else if (c == '}' || c == ']') {
                    if (--depth == 0) return true;
                }
            }
            return false;
        }
        const char* start = p_;
        while (p_ != end_ && std::strchr(",}] \n\r\t", *p_) == nullptr) ++p_;
        // A scalar that touches end_ is refused because it may be cut short: 12 could be the start
        // of 123.
        return p_ != start && p_ != end_;
    }
};

}  // namespace

std::optional<nlohmann::ordered_json> leading_kdf(std::string_view raw)
{
    return Prefix(raw).kdf();
}

}  // namespace sealcask::detail
