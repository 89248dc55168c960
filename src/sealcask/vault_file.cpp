// Sealing the vault document into the one-line JSON vault file, and opening
// it again.
#include "sealcask/internal_base64.h"
#include "sealcask/internal_crypto.h"
#include "sealcask/internal_log.h"
#include "sealcask/internal_prefix.h"
#include "sealcask/internal_seal_stream.h"
#include "sealcask/internal_text.h"
#include "sealcask/internal_threads.h"
#include "sealcask/sealcask.h"

#include "common/json_text.h"
#include "common/json_truth.h"
#include "common/json_wipe.h"

#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace sealcask {
namespace {

using Json = nlohmann::ordered_json;
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

constexpr int TAG_LENGTH = 16;
constexpr const char* CIPHER_ALGO = "AES-256-GCM";
constexpr const char* ARGON2_ALGO = "Argon2id";
constexpr const char* PBKDF2_ALGO = "PBKDF2-HMAC-SHA256";

std::string associated_data(std::string_view profile)
{
    std::string aad(AAD_LABEL);
    aad += '|';
    aad += profile;
    aad += '|';
    aad += std::to_string(VAULT_FILE_VERSION);
    return aad;
}

// Everything a sealed document holds must read back: text must be UTF-8 and
// numbers finite, or the vault would be sealed into a file that no longer
// opens.
void check_sealable(const Json& v, int depth = 0)
{
    switch (v.type()) {
    case Json::value_t::string: {
        const auto& s = v.get_ref<const std::string&>();
        if (!detail::valid_utf8(s)) {
            throw qf::UnicodeEncodeError("'utf-8' codec can't encode text of vault_data: invalid UTF-8 bytes");
        }
        return;
    }
    case Json::value_t::number_float:
        if (!std::isfinite(v.get<double>())) {
            throw qf::ValueError("Out of range float values are not JSON compliant");
        }
        return;
    case Json::value_t::array:
        if (depth >= qf::JSON_MAX_DEPTH) throw qf::ValueError("vault_data: nesting too deep");
        for (const auto& item : v) check_sealable(item, depth + 1);
        return;
    case Json::value_t::object:
        if (depth >= qf::JSON_MAX_DEPTH) throw qf::ValueError("vault_data: nesting too deep");
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!detail::valid_utf8(it.key())) {
                throw qf::UnicodeEncodeError("'utf-8' codec can't encode key of vault_data: invalid UTF-8 bytes");
            }
            check_sealable(it.value(), depth + 1);
        }
        return;
    case Json::value_t::binary:
        throw qf::TypeError("Object of type bytes is not JSON serializable");
    default:
        return;
    }
}

CipherCtx new_ctx()
{
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx) throw std::bad_alloc();
    return ctx;
}

// OpenSSL takes int lengths: long inputs go through in slices.
template <typename Fn>
void in_slices(size_t n, Fn fn)
{
    constexpr size_t SLICE = size_t{1} << 30;
    size_t done = 0;
    do {
        const size_t len = std::min(SLICE, n - done);
        fn(done, static_cast<int>(len));
        done += len;
    } while (done < n);
}

// Decrypts `data` in place; it holds the plaintext once the tag verified,
// and is wiped when anything fails.
void gcm_decrypt_in_place(const std::string& key, const std::string& nonce, std::string& data, const std::string& tag,
                          const std::string* aad)
{
    // Same limits as the cipher always had: a nonce of 8 to 128 bytes and a
    // full 16-byte tag, checked before anything is decrypted.
    if (nonce.size() < 8 || nonce.size() > 128) {
        throw qf::ValueError("initialization_vector must be between 8 and 128 bytes (64 and 1024 bits).");
    }
    if (tag.size() < TAG_LENGTH) {
        throw qf::ValueError("Authentication tag must be 16 bytes or longer.");
    }
    if (tag.size() > TAG_LENGTH) {
        throw qf::ValueError("Authentication tag cannot be more than 16 bytes.");
    }
    auto ctx = new_ctx();
    if (EVP_DecryptInit_ex2(ctx.get(), detail::aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr) != 1 ||
        EVP_DecryptInit_ex2(ctx.get(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                            reinterpret_cast<const unsigned char*>(nonce.data()), nullptr) != 1) {
        throw qf::RuntimeError("AES-256-GCM: initialisation impossible");
    }
    int len = 0;
    if (aad != nullptr && !aad->empty()) {
        if (EVP_DecryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(aad->data()),
                              static_cast<int>(aad->size())) != 1) {
            throw qf::RuntimeError("AES-256-GCM: données associées refusées");
        }
    }
    struct WipeUnlessDone {
        std::string& s;
        bool done = false;
        ~WipeUnlessDone()
        {
            if (!done) detail::wipe(s);
        }
    } guard{data};
    auto* bytes = reinterpret_cast<unsigned char*>(data.data());
    if (!data.empty()) {
        in_slices(data.size(), [&](size_t off, int n) {
            if (EVP_DecryptUpdate(ctx.get(), bytes + off, &len, bytes + off, n) != 1) {
                throw qf::RuntimeError("AES-256-GCM: déchiffrement impossible");
            }
        });
    }
    std::string tag_copy = tag;
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, TAG_LENGTH, tag_copy.data()) != 1) {
        throw qf::RuntimeError("AES-256-GCM: étiquette refusée");
    }
    unsigned char final_block[32];
    if (EVP_DecryptFinal_ex(ctx.get(), final_block, &len) != 1) {
        throw qf::InvalidTag();
    }
    guard.done = true;
}

// A key derivation on a worker thread, with its own copy of the password
// (wiped after use). A result nobody takes is still waited for, and wiped.
class Derivation {
public:
    Derivation() = default;
    Derivation(std::string_view password, std::string salt, bool argon2, std::int64_t iterations)
        : salt_(std::move(salt)), argon2_(argon2), iterations_(iterations)
    {
        future_ = std::async(std::launch::async,
                             [pw = std::string(password), salt = salt_, argon2, iterations]() mutable {
                                 detail::Wiper wipe_password{pw};
                                 return argon2 ? derive_key_argon2id(pw, salt) : derive_key_v14(pw, salt, iterations);
                             });
    }
    Derivation(Derivation&&) = default;
    Derivation& operator=(Derivation&& other) noexcept
    {
        discard();
        future_ = std::move(other.future_);
        salt_ = std::move(other.salt_);
        argon2_ = other.argon2_;
        iterations_ = other.iterations_;
        return *this;
    }
    ~Derivation() { discard(); }

    bool running() const { return future_.valid(); }
    bool argon2() const { return argon2_; }
    const std::string& salt() const { return salt_; }
    // Whether this derivation gives the key these parameters give.
    bool derives(bool argon2, const std::string& salt, std::int64_t iterations) const
    {
        return running() && argon2 == argon2_ && salt == salt_ && (argon2 || iterations == iterations_);
    }
    std::string key() { return future_.get(); }
    // Waits until the key is derived (and the derivation's memory freed).
    void wait() const
    {
        if (future_.valid()) future_.wait();
    }

private:
    void discard() noexcept
    {
        if (!future_.valid()) return;
        try {
            std::string unused = future_.get();
            detail::wipe(unused);
        } catch (...) {
            // A derivation nobody asked for failed: nothing to report.
        }
    }

    std::future<std::string> future_;
    std::string salt_;
    bool argon2_ = false;
    std::int64_t iterations_ = 0;
};

// The Argon2id derivation of a file whose key parameters come first in its
// text (as every sealed file writes them), started before the rest of the
// file is read; none when the front of the text has another shape.
Derivation early_derivation(std::string_view raw, std::string_view password)
{
    if (!HAS_ARGON2) return {};
    try {
        const auto kdf = detail::leading_kdf(raw);
        if (!kdf || !kdf->is_object() || detect_kdf_algo(*kdf) != "argon2id") return {};
        const auto salt_b64 = kdf->find("salt_b64");
        if (salt_b64 == kdf->end() || !salt_b64->is_string()) return {};
        std::string salt = _b64d(salt_b64->get_ref<const std::string&>());
        if (salt.size() != static_cast<size_t>(ARGON2_SALT_LENGTH)) return {};
        return Derivation(password, std::move(salt), true, 0);
    } catch (...) {
        // Whatever the front of the text holds, the full reading reports it.
        return {};
    }
}

// Threads free for this one's work while an Argon2id derivation runs.
unsigned threads_beside_derivation()
{
    const unsigned n = std::thread::hardware_concurrency();
    return n > ARGON2_PARALLELISM ? n - ARGON2_PARALLELISM : 1;
}

// Threads for a large document read or written with no derivation beside
// it: all the machine has.
unsigned all_threads()
{
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n;
}

// A required member of a map: KeyError naming it when absent; a value that is
// not a map cannot be indexed by name (TypeError, as the reader always said).
const Json& member(const Json& map, const char* key)
{
    if (!map.is_object()) {
        if (map.is_array()) throw qf::TypeError("list indices must be integers or slices, not str");
        if (map.is_string()) throw qf::TypeError("string indices must be integers, not 'str'");
        throw qf::TypeError("'" + std::string(detail::type_name(map)) + "' object is not subscriptable");
    }
    const auto it = map.find(key);
    if (it == map.end()) throw qf::KeyError(key);
    return *it;
}

// A Base64 member of the file, decoded leniently.
std::string b64_member(const Json& value)
{
    if (!value.is_string()) {
        throw qf::AttributeError("'" + std::string(detail::type_name(value)) + "' object has no attribute 'encode'");
    }
    return _b64d(value.get_ref<const std::string&>());
}

// Whole-number conversion of the stored PBKDF2 count, then the accepted
// range (1 to 10,000,000).
std::int64_t iteration_count(const Json& value)
{
    std::string shown;  // the count as a message names it
    std::int64_t count = 0;
    bool in_range = false;
    switch (value.type()) {
    case Json::value_t::number_integer:
        count = value.get<std::int64_t>();
        shown = std::to_string(count);
        in_range = true;
        break;
    case Json::value_t::number_unsigned: {
        const auto u = value.get<std::uint64_t>();
        shown = std::to_string(u);
        in_range = u <= static_cast<std::uint64_t>(PBKDF2_MAX_ITERATIONS);
        count = in_range ? static_cast<std::int64_t>(u) : 0;
        break;
    }
    case Json::value_t::number_float: {
        const double d = value.get<double>();
        if (std::isnan(d)) throw qf::ValueError("cannot convert float NaN to integer");
        if (std::isinf(d)) throw qf::ValueError("cannot convert float infinity to integer");
        const double t = std::trunc(d);
        if (std::fabs(t) < 1e18) {
            count = static_cast<std::int64_t>(t);
            shown = std::to_string(count);
            in_range = true;
        } else {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.0f", t);
            shown = buf;
        }
        break;
    }
    case Json::value_t::boolean:
        count = value.get<bool>() ? 1 : 0;
        shown = std::to_string(count);
        in_range = true;
        break;
    case Json::value_t::string: {
        const auto& s = value.get_ref<const std::string&>();
        auto is_blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
        size_t b = 0, e = s.size();
        while (b < e && is_blank(s[b])) ++b;
        while (e > b && is_blank(s[e - 1])) --e;
        size_t p = b;
        bool negative = false;
        if (p < e && (s[p] == '+' || s[p] == '-')) negative = s[p++] == '-';
        if (p == e) throw qf::ValueError("invalid literal for int() with base 10: " + detail::repr_text(s));
        for (size_t k = p; k < e; ++k) {
            if (s[k] < '0' || s[k] > '9') {
                throw qf::ValueError("invalid literal for int() with base 10: " + detail::repr_text(s));
            }
        }
        while (p + 1 < e && s[p] == '0') ++p;  // leading zeros
        const std::string digits = s.substr(p, e - p);
        shown = (negative && digits != "0" ? "-" : "") + digits;
        if (digits.size() <= 18) {
            count = std::stoll(digits) * (negative ? -1 : 1);
            in_range = true;
        }
        break;
    }
    default:
        throw qf::TypeError(std::string("int() argument must be a string, a bytes-like object or a real number, not '") +
                            detail::type_name(value) + "'");
    }
    if (!in_range || count < PBKDF2_MIN_ITERATIONS || count > PBKDF2_MAX_ITERATIONS) {
        throw qf::ValueError("Nombre d'itérations PBKDF2 invalide : " + shown + " (accepté : de 1 à 10000000)");
    }
    return count;
}

// Python-like check that a value is numerically 14 (14 or 14.0, not "14",
// not true).
bool is_current_version(const Json& v)
{
    if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>() == VAULT_FILE_VERSION;
    if (v.is_number_unsigned()) return v.get<std::uint64_t>() == static_cast<std::uint64_t>(VAULT_FILE_VERSION);
    if (v.is_number_float()) return v.get<double>() == static_cast<double>(VAULT_FILE_VERSION);
    return false;
}

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

// Parses UTF-8 JSON text as the reader always did: not UTF-8 fails with
// UnicodeDecodeError, a leading byte-order mark or malformed JSON with
// JSONDecodeError.
// A large text is checked on `threads` threads, and read on them too unless
// `parallel_read` is false.
Json parse_utf8_json(std::string_view text, unsigned threads = 1, bool parallel_read = true)
{
    detail::Utf8Error err;
    if (!detail::valid_utf8_shared(text, threads, &err)) {
        throw qf::UnicodeDecodeError(detail::utf8_decode_message(text, err));
    }
    if (text.substr(0, UTF8_BOM.size()) == UTF8_BOM) {
        throw qf::JSONDecodeError("Unexpected UTF-8 BOM (decode using utf-8-sig): line 1 column 1 (char 0)");
    }
    return threads > 1 && parallel_read ? qf::json_loads_parallel(text, threads) : qf::json_loads(text);
}

}  // namespace

namespace {

// Items of a large array are checked and written by several threads.
constexpr size_t SHARED_TEXT_MIN_ITEMS = 2000;

// One stretch of a large array's items, checked (at their nesting in the
// document) and written one after the other, ", " between them.
// The text is written in blocks of about this size, each laid out once: a
// text that grew by copying would leave its earlier copies in the
// allocator's hands.
constexpr size_t TEXT_BLOCK = size_t{1} << 20;

struct TextStretch {
    size_t from = 0;
    size_t to = 0;
    std::vector<std::string> blocks;
    std::exception_ptr error;  // the first item that failed its check
};

void write_stretch(const Json& items, TextStretch& stretch)
{
    std::string* block = nullptr;
    for (size_t i = stretch.from; i < stretch.to; ++i) {
        if (block == nullptr || block->size() >= TEXT_BLOCK) {
            block = &stretch.blocks.emplace_back();
            block->reserve(TEXT_BLOCK + TEXT_BLOCK / 4);
        }
        try {
            check_sealable(items[i], 2);
            qf::json_dumps_into(*block, items[i]);
        } catch (...) {
            stretch.error = std::current_exception();
            return;
        }
        if (i + 1 < stretch.to) qf::append_wiping(*block, ", ");
    }
}

// The items of a member array of the document, as the one-line writer
// writes them between the brackets, added to `pieces` stretch by stretch.
void add_items_shared(std::vector<std::string>& pieces, const Json& items, unsigned max_threads)
{
    const size_t threads = std::min<size_t>({max_threads, 8, items.size() / (SHARED_TEXT_MIN_ITEMS / 4)});
    std::vector<TextStretch> stretches(std::max<size_t>(threads, 1));
    struct WipeAll {
        std::vector<TextStretch>& list;
        ~WipeAll()
        {
            for (auto& stretch : list) {
                for (auto& block : stretch.blocks) detail::wipe(block);
            }
        }
    } wipe_all{stretches};
    for (size_t k = 0; k < stretches.size(); ++k) {
        stretches[k].from = items.size() * k / stretches.size();
        stretches[k].to = items.size() * (k + 1) / stretches.size();
    }
    detail::run_stretches(stretches.size(), [&](size_t k) { write_stretch(items, stretches[k]); });
    // The first failure in the document's order is the one a sequential
    // check reports.
    for (const auto& stretch : stretches) {
        if (stretch.error) std::rethrow_exception(stretch.error);
    }
    bool first = true;
    for (auto& stretch : stretches) {
        if (stretch.blocks.empty()) continue;
        if (!first) pieces.emplace_back(", ");
        first = false;
        for (auto& block : stretch.blocks) {
            pieces.push_back(std::move(block));
            block = std::string();
        }
    }
}

// Wipes the pieces of a document's text when they go.
struct PiecesWiper {
    std::vector<std::string>& pieces;
    bool keep = false;  // the pieces are handed on
    ~PiecesWiper()
    {
        if (keep) return;
        for (auto& piece : pieces) detail::wipe(piece);
    }
};

// The document's largest list member (the first of equal ones), if any:
// the bulk of a vault's text.
const Json* largest_array(const Json& vault_data)
{
    const Json* large = nullptr;
    for (const auto& member : vault_data) {
        if (member.is_array() && (large == nullptr || member.size() > large->size())) large = &member;
    }
    return large;
}

// The document's text in pieces (their concatenation is the text), checked
// as a seal checks it; a document whose bulk is one large array member is
// checked and written on up to `max_threads` threads (the same text, the
// same first error), its items in a few large pieces.
std::vector<std::string> document_pieces(const Json& vault_data, unsigned max_threads)
{
    const Json* large = largest_array(vault_data);
    if (large != nullptr && large->size() < SHARED_TEXT_MIN_ITEMS) large = nullptr;
    std::vector<std::string> pieces;
    PiecesWiper wipe_on_failure{pieces, false};
    if (large == nullptr || max_threads < 2) {
        check_sealable(vault_data);
        pieces.push_back(qf::json_dumps(vault_data));
        wipe_on_failure.keep = true;
        return pieces;
    }
    std::string out;
    detail::Wiper wipe_out{out};
    qf::append_wiping(out, "{");
    bool first = true;
    for (auto it = vault_data.begin(); it != vault_data.end(); ++it) {
        if (!detail::valid_utf8(it.key())) {
            throw qf::UnicodeEncodeError("'utf-8' codec can't encode key of vault_data: invalid UTF-8 bytes");
        }
        if (!first) qf::append_wiping(out, ", ");
        first = false;
        qf::json_dumps_into(out, Json(it.key()));
        qf::append_wiping(out, ": ");
        if (&*it == large) {
            qf::append_wiping(out, "[");
            pieces.push_back(std::move(out));
            out = std::string();
            add_items_shared(pieces, *it, max_threads);
            qf::append_wiping(out, "]");
        } else {
            check_sealable(*it, 1);
            qf::json_dumps_into(out, *it);
        }
    }
    qf::append_wiping(out, "}");
    pieces.push_back(std::move(out));
    out = std::string();
    wipe_on_failure.keep = true;
    return pieces;
}

// The document's text in one piece.
std::string joined_text(std::vector<std::string>& pieces)
{
    PiecesWiper wipe_pieces{pieces, false};
    if (pieces.size() == 1) {
        std::string text = std::move(pieces.front());
        pieces.front() = std::string();
        return text;
    }
    size_t total = 0;
    for (const auto& piece : pieces) total += piece.size();
    std::string text;
    text.reserve(total);
    for (auto& piece : pieces) {
        text += piece;
        detail::wipe(piece);
        piece = std::string();  // freed as it goes
    }
    return text;
}

// The seal of a document's text (in pieces, taken over) with a derivation
// already under way; `sink` gets the file's text as it is laid out.
std::string seal_text(std::vector<std::string>& pieces, Derivation& derivation, std::string_view profile,
                      const SealedTextSink& sink)
{
    // Everything that does not need the key is ready before it comes.
    const std::string salt_b64 = _b64e(derivation.salt());
    Json kdf = Json::object();
    if (derivation.argon2()) {
        kdf["algo"] = ARGON2_ALGO;
        kdf["salt_b64"] = salt_b64;
        kdf["time_cost"] = ARGON2_TIME_COST;
        kdf["memory_cost"] = ARGON2_MEMORY_COST;
        kdf["parallelism"] = ARGON2_PARALLELISM;
    } else {
        kdf["algo"] = PBKDF2_ALGO;
        kdf["salt_b64"] = salt_b64;
        kdf["iterations"] = PBKDF2_ITERATIONS_V14;
    }
    const std::string nonce = detail::random_bytes(NONCE_LENGTH);
    const std::string aad = associated_data(profile);

    // The file's text, member by member in the one-line form (the same bytes
    // as the JSON writer gives for the file object).
    detail::SealFrame frame;
    frame.head = "{\"file_version\": " + std::to_string(VAULT_FILE_VERSION) + ", \"profile\": " +
                 qf::json_dumps(Json(std::string(profile))) + ", \"kdf\": " + qf::json_dumps(kdf) +
                 ", \"cipher\": {\"algo\": \"" + CIPHER_ALGO + "\", \"nonce_b64\": \"" + _b64e(nonce) +
                 "\", \"ciphertext_b64\": \"";
    frame.middle = "\", \"tag_b64\": \"";
    frame.tail = "\", \"aad\": " + qf::json_dumps(Json(aad)) + "}}";
    return detail::seal_pieces(pieces, frame, nonce, aad, [&derivation] { return derivation.key(); }, sink);
}

// From this many items in its largest list on, a document's text (some
// 440 bytes an item in a vault) is a large part of the derivation's 64 MiB.
constexpr std::size_t TEXT_AFTER_KEY_MIN_ITEMS = 25000;

// The start every seal shares: a pending load warning given out, the
// profile checked, and the key derivation (Argon2id when asked or by
// default and available, else PBKDF2) set off on its worker thread.
Derivation start_seal(std::string_view password, std::string_view profile, std::optional<bool> use_argon2)
{
    detail::flush_pending_load_warning();
    if (!detail::valid_utf8(profile)) {
        throw qf::UnicodeEncodeError("'utf-8' codec can't encode profile: invalid UTF-8 bytes");
    }
    const bool argon2 = use_argon2.value_or(HAS_ARGON2) && HAS_ARGON2;
    return Derivation(password, detail::random_bytes(argon2 ? ARGON2_SALT_LENGTH : SALT_LENGTH), argon2,
                      PBKDF2_ITERATIONS_V14);
}

}  // namespace

std::string encrypt_vault_dict(const nlohmann::ordered_json& vault_data, std::string_view password,
                               std::string_view profile, std::optional<bool> use_argon2, const SealedTextSink& sink)
{
    if (!vault_data.is_object()) {
        throw qf::TypeError("vault_data doit être un dict");
    }
    // The key derivation (the bulk of the cost) runs on a worker thread
    // while this one writes the document's text; a very large document's
    // text is written once the key is derived instead, on every thread, so
    // that its memory and the derivation's are never held together.
    Derivation derivation = start_seal(password, profile, use_argon2);
    unsigned threads = all_threads();
    if (const Json* large = largest_array(vault_data); large != nullptr && large->size() >= TEXT_AFTER_KEY_MIN_ITEMS) {
        derivation.wait();
    } else {
        // The threads the derivation leaves free.
        const unsigned busy = derivation.argon2() ? ARGON2_PARALLELISM + 1 : 2;
        threads = threads > busy ? threads - busy : 1;
    }
    std::vector<std::string> pieces = document_pieces(vault_data, threads);
    PiecesWiper wipe_pieces{pieces, false};
    return seal_text(pieces, derivation, profile, sink);
}

std::string vault_document_text(const nlohmann::ordered_json& vault_data)
{
    if (!vault_data.is_object()) {
        throw qf::TypeError("vault_data doit être un dict");
    }
    std::vector<std::string> pieces = document_pieces(vault_data, all_threads());
    return joined_text(pieces);
}

std::string encrypt_vault_text(std::string document_text, std::string_view password, std::string_view profile,
                               std::optional<bool> use_argon2, const SealedTextSink& sink)
{
    detail::Wiper wipe_plaintext{document_text};
    Derivation derivation = start_seal(password, profile, use_argon2);
    std::vector<std::string> pieces;
    PiecesWiper wipe_pieces{pieces, false};
    pieces.push_back(std::move(document_text));
    document_text = std::string();
    return seal_text(pieces, derivation, profile, sink);
}

namespace {

// Opens the bytes of a sealed file; `owned`, when given, holds `raw` and is
// released as soon as the text has been read. `early` is a derivation
// started from the front of the file, when there is one.
Json open_sealed(std::string_view raw, std::string* owned, std::string_view password, Derivation early = {})
{
    detail::flush_pending_load_warning();

    // The derivation starts as soon as the key parameters at the front of
    // the text are read; the rest of the file is read meanwhile.
    if (!early.running()) early = early_derivation(raw, password);

    // 1. UTF-8 JSON text, or not a current vault file at all.
    Json file;
    try {
        file = parse_utf8_json(raw, threads_beside_derivation(), false);
    } catch (...) {
        throw qf::LegacyVaultFormat("Contenu de coffre non conforme V14 (JSON invalide)", std::current_exception());
    }
    if (owned != nullptr) {
        *owned = std::string();
        raw = {};
    }

    // 2. The format version.
    if (!file.is_object()) {
        throw qf::AttributeError("'" + std::string(detail::type_name(file)) + "' object has no attribute 'get'");
    }
    const auto version = file.find("file_version");
    if (version == file.end() || !is_current_version(*version)) {
        const std::string shown = version == file.end() ? "None" : detail::repr(*version);
        throw qf::LegacyVaultFormat("Version de fichier non supportée : " + shown);
    }

    // 3. Both parts present.
    for (const char* part : {"kdf", "cipher"}) {
        if (file.find(part) == file.end()) {
            throw qf::LegacyVaultFormat("Champs 'kdf' ou 'cipher' manquants dans le fichier de coffre",
                                        std::make_exception_ptr(qf::KeyError(part)));
        }
    }
    Json& kdf = file["kdf"];
    Json& cipher = file["cipher"];

    // 4-6. The key.
    const std::string algo = detect_kdf_algo(kdf);
    const std::string salt = b64_member(member(kdf, "salt_b64"));
    std::int64_t iterations = PBKDF2_ITERATIONS_V14;
    if (algo == "argon2id") {
        SEALCASK_LOG(LogLevel::Debug, "[sealcask] Déverrouillage avec Argon2id (V26)");
    } else {
        if (const auto it = kdf.find("iterations"); it != kdf.end()) iterations = iteration_count(*it);
        SEALCASK_LOG(LogLevel::Debug, "[sealcask] Déverrouillage avec PBKDF2 (V24 legacy, " +
                                          std::to_string(iterations) + " iterations)");
    }
    // The derivation runs on a worker thread while this one decodes the
    // cipher's members; a failure of the derivation is reported first, as it
    // comes first. The early one serves when it derives from the same
    // parameters the whole file gives.
    const bool argon2 = algo == "argon2id";
    Derivation derivation = early.derives(argon2, salt, iterations) ? std::move(early)
                                                                    : Derivation(password, salt, argon2, iterations);

    // 7-8. The cipher's members.
    std::string nonce, data, tag, aad;
    bool has_aad = false;
    std::exception_ptr members_error;
    try {
        nonce = b64_member(member(cipher, "nonce_b64"));
        {
            Json& text = const_cast<Json&>(member(cipher, "ciphertext_b64"));
            // A large text is decoded on the threads the derivation leaves.
            data = text.is_string() ? detail::b64_decode_shared(text.get_ref<const std::string&>(),
                                                                threads_beside_derivation())
                                    : b64_member(text);
            text = Json();  // the Base64 text is no longer needed
        }
        tag = b64_member(member(cipher, "tag_b64"));
        if (const auto it = cipher.find("aad"); it != cipher.end() && qf::json_truth(*it)) {
            if (!it->is_string()) {
                throw qf::AttributeError("'" + std::string(detail::type_name(*it)) +
                                         "' object has no attribute 'encode'");
            }
            aad = it->get<std::string>();
            has_aad = true;
        }
    } catch (...) {
        members_error = std::current_exception();
    }
    std::string key = derivation.key();
    detail::Wiper wipe_key{key};
    if (members_error) std::rethrow_exception(members_error);
    file = Json();

    // 9. Decrypt and authenticate (the ciphertext becomes the plaintext where
    // it lies).
    detail::Wiper wipe_plaintext{data};
    gcm_decrypt_in_place(key, nonce, data, tag, has_aad ? &aad : nullptr);

    // 10-12. The document.
    Json doc = parse_utf8_json(data, all_threads());
    if (!doc.is_object()) {
        throw qf::ValueError("Le contenu déchiffré du coffre n'est pas un dict valide");
    }
    const auto entries = doc.find("entries");
    if (entries == doc.end()) {
        doc["entries"] = Json::array();
    } else if (!entries->is_array()) {
        *entries = Json::array();
    }
    return doc;
}

}  // namespace

nlohmann::ordered_json decrypt_vault_bytes(std::string_view raw, std::string_view password)
{
    return open_sealed(raw, nullptr, password);
}

nlohmann::ordered_json decrypt_owned_vault_bytes(std::string raw, std::string_view password)
{
    const std::string_view view = raw;
    return open_sealed(view, &raw, password);
}

nlohmann::ordered_json decrypt_vault_reading(std::string head, const std::function<void(std::string&)>& read_rest,
                                             std::string_view password)
{
    detail::flush_pending_load_warning();
    Derivation early = early_derivation(head, password);
    read_rest(head);
    const std::string_view view = head;
    return open_sealed(view, &head, password, std::move(early));
}

}  // namespace sealcask
