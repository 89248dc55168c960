#include "sealcask/internal_seal_stream.h"

#include "common/errors.h"
#include "sealcask/internal_base64.h"
#include "sealcask/internal_crypto.h"

#include <openssl/evp.h>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdint>
#include <atomic>
#include <memory>
#include <new>
#include <thread>

namespace sealcask::detail {
namespace {

constexpr std::size_t TAG_LENGTH = 16;
// Bytes of the document text per unit of work: a multiple of three, so each
// unit's Base64 form stands on its own.
constexpr std::size_t UNIT = 3 * 64 * 1024;
// Of the file's text, at most this much is laid out (its memory touched)
// before the key comes; a larger vault lays out the rest as it goes, so its
// peak memory stays near the size of one copy.
constexpr std::size_t LAID_OUT_AHEAD = std::size_t{8} << 20;
// Threads writing Base64 beside the one encrypting.
constexpr unsigned MAX_ENCODERS = 3;

// Hands the whole memory pages inside a large buffer back to the system
// before the buffer is freed: the allocator keeps a freed block of this
// size for later use, and the seal's memory would otherwise grow by the
// file's text while the document's text is still counted. (The allocator
// reads and writes only the ends of a freed block, which stay.)
void give_back_pages(std::string& s) noexcept
{
#ifdef __linux__
    constexpr std::size_t MIN_SIZE = std::size_t{256} << 10;
    if (s.capacity() < MIN_SIZE) return;
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto from = (reinterpret_cast<std::uintptr_t>(s.data()) + page - 1) / page * page;
    const auto to = (reinterpret_cast<std::uintptr_t>(s.data()) + s.capacity()) / page * page;
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
#else
    (void)s;
#endif
}

// The pieces read as one text.
class PieceText {
public:
    explicit PieceText(std::vector<std::string>& pieces) : pieces_(pieces)
    {
        starts_.reserve(pieces.size() + 1);
        for (const auto& piece : pieces) {
            starts_.push_back(size_);
            size_ += piece.size();
        }
        starts_.push_back(size_);
    }

    std::size_t size() const { return size_; }

    // Calls fn(data, length) for each stretch of [from, to), in order.
    template <typename Fn>
    void for_each(std::size_t from, std::size_t to, Fn fn)
    {
        auto k = static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), from) - starts_.begin()) - 1;
        for (std::size_t at = from; at < to; ++k) {
            const std::size_t end = std::min(to, starts_[k + 1]);
            if (end > at) fn(pieces_[k].data() + (at - starts_[k]), end - at);
            at = std::max(at, end);
        }
    }

    // Frees the pieces that lie wholly before `upto`: their bytes are no
    // longer needed.
    void release_before(std::size_t upto)
    {
        for (; released_ < pieces_.size() && starts_[released_ + 1] <= upto; ++released_) {
            give_back_pages(pieces_[released_]);
            pieces_[released_] = std::string();
        }
    }

private:
    std::vector<std::string>& pieces_;
    std::vector<std::size_t> starts_;
    std::size_t size_ = 0;
    std::size_t released_ = 0;
};

// Base64 of [from, to) of the text at `out`; `from` is a multiple of three.
void encode_range(PieceText& text, std::size_t from, std::size_t to, char* out)
{
    char group[3];
    std::size_t held = 0;
    text.for_each(from, to, [&](const char* p, std::size_t n) {
        while (held > 0 && held < 3 && n > 0) {
            group[held++] = *p++;
            --n;
        }
        if (held == 3) {
            b64_encode_into(out, std::string_view(group, 3));
            out += 4;
            held = 0;
        }
        const std::size_t bulk = n / 3 * 3;
        b64_encode_into(out, std::string_view(p, bulk));
        out += bulk / 3 * 4;
        for (p += bulk, n -= bulk; n > 0; --n) group[held++] = *p++;
    });
    if (held > 0) b64_encode_into(out, std::string_view(group, held));
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Where the encrypting thread and the encoding threads stand.
struct Progress {
    explicit Progress(std::size_t units) : encoded(new std::atomic<bool>[units]) 
    {
        for (std::size_t k = 0; k < units; ++k) encoded[k].store(false);
    }
    std::atomic<std::size_t> encrypted{0};  // units encrypted so far
    std::atomic<std::size_t> next{0};       // next unit to encode
    std::atomic<bool> stop{false};
    std::unique_ptr<std::atomic<bool>[]> encoded;
};

}  // namespace

std::string seal_pieces(std::vector<std::string>& pieces, const SealFrame& frame, const std::string& nonce,
                        std::string_view aad, const std::function<std::string()>& take_key, const TextSink& sink)
{
    // Whatever is left of the pieces when this ends early may be plaintext.
    struct WipeLeft {
        std::vector<std::string>& pieces;
        ~WipeLeft()
        {
            for (auto& piece : pieces) wipe(piece);
        }
    } wipe_left{pieces};

    PieceText text(pieces);
    const std::size_t total = text.size();
    const std::size_t units = (total + UNIT - 1) / UNIT;
    const std::size_t b64_at = frame.head.size();
    const std::size_t b64_end = b64_at + b64_length(total);
    auto unit_begin = [&](std::size_t k) { return b64_at + k * UNIT / 3 * 4; };
    auto unit_end = [&](std::size_t k) { return k + 1 == units ? b64_end : unit_begin(k + 1); };

    // The file's text is laid out once, at its final size, and never moves.
    std::string out;
    out.reserve(b64_end + frame.middle.size() + b64_length(TAG_LENGTH) + frame.tail.size());
    out.append(frame.head);
    auto lay_out_to = [&](std::size_t n) {
        if (out.size() < n) out.resize(n);
    };
    lay_out_to(std::min(b64_end, b64_at + LAID_OUT_AHEAD));
    if (sink) sink(std::string_view(out).substr(0, b64_at));

    // Encoding threads, waiting for their first unit.
    Progress progress(units);
    char* const base = out.data();
    auto encode_unit = [&](std::size_t k) {
        encode_range(text, k * UNIT, std::min(total, (k + 1) * UNIT), base + unit_begin(k));
        progress.encoded[k].store(true, std::memory_order_release);
        progress.encoded[k].notify_all();
    };
    auto encode_in_turn = [&] {
        for (;;) {
            const std::size_t k = progress.next.fetch_add(1);
            if (k >= units) return;
            for (std::size_t e = progress.encrypted.load(std::memory_order_acquire); e <= k;
                 e = progress.encrypted.load(std::memory_order_acquire)) {
                if (progress.stop.load()) return;
                progress.encrypted.wait(e);
            }
            if (progress.stop.load()) return;
            encode_unit(k);
        }
    };
    struct Workers {
        Progress& progress;
        std::size_t units;
        std::vector<std::thread> threads;
        void stop_and_join()
        {
            progress.stop.store(true);
            progress.encrypted.fetch_add(1);
            progress.encrypted.notify_all();
            for (std::size_t k = 0; k < units; ++k) {
                progress.encoded[k].store(true);
                progress.encoded[k].notify_all();
            }
            for (auto& t : threads) t.join();
            threads.clear();
        }
        ~Workers() { stop_and_join(); }
    } encoders{progress, units, {}};
    const unsigned hw = std::thread::hardware_concurrency();
    const std::size_t helpers = std::min<std::size_t>({MAX_ENCODERS, hw > 1 ? hw - 1 : 0, units > 1 ? units - 1 : 0});
    try {
        for (std::size_t k = 0; k < helpers; ++k) encoders.threads.emplace_back(encode_in_turn);
    } catch (...) {
        // No thread to spare: this thread encodes what is left.
    }

    std::string key = take_key();
    Wiper wipe_key{key};
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx) throw std::bad_alloc();
    if (EVP_EncryptInit_ex2(ctx.get(), aes_256_gcm(), reinterpret_cast<const unsigned char*>(key.data()),
                            reinterpret_cast<const unsigned char*>(nonce.data()), nullptr) != 1) {
        throw qf::RuntimeError("AES-256-GCM: initialisation impossible");
    }
    int len = 0;
    if (EVP_EncryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(aad.data()),
                          static_cast<int>(aad.size())) != 1) {
        throw qf::RuntimeError("AES-256-GCM: données associées refusées");
    }

    // Units handed on in order, on a thread of their own, as their Base64
    // is written; the pieces behind them freed.
    std::exception_ptr sink_error;
    auto hand_on_in_turn = [&] {
        try {
            for (std::size_t k = 0; k < units; ++k) {
                progress.encoded[k].wait(false, std::memory_order_acquire);
                if (progress.stop.load()) return;
                if (sink) sink(std::string_view(base + unit_begin(k), unit_end(k) - unit_begin(k)));
                text.release_before(std::min(total, (k + 1) * UNIT));
            }
        } catch (...) {
            sink_error = std::current_exception();
        }
    };
    Workers handing{progress, units, {}};
    try {
        handing.threads.emplace_back(hand_on_in_turn);
    } catch (...) {
        // No thread to spare: this thread hands the units on at the end.
    }

    for (std::size_t k = 0; k < units; ++k) {
        lay_out_to(unit_end(k));
        text.for_each(k * UNIT, std::min(total, (k + 1) * UNIT), [&](char* p, std::size_t n) {
            auto* bytes = reinterpret_cast<unsigned char*>(p);
            if (EVP_EncryptUpdate(ctx.get(), bytes, &len, bytes, static_cast<int>(n)) != 1) {
                throw qf::RuntimeError("AES-256-GCM: chiffrement impossible");
            }
        });
        progress.encrypted.store(k + 1, std::memory_order_release);
        progress.encrypted.notify_all();
    }
    // Every unit is encrypted: this thread encodes what no thread took yet.
    for (std::size_t k = progress.next.fetch_add(1); k < units; k = progress.next.fetch_add(1)) encode_unit(k);
    if (handing.threads.empty()) {
        hand_on_in_turn();
    } else {
        handing.threads.front().join();
        handing.threads.clear();
    }
    if (sink_error) std::rethrow_exception(sink_error);

    unsigned char final_block[32];
    if (EVP_EncryptFinal_ex(ctx.get(), final_block, &len) != 1) {
        throw qf::RuntimeError("AES-256-GCM: chiffrement impossible");
    }
    char tag[TAG_LENGTH];
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(TAG_LENGTH), tag) != 1) {
        throw qf::RuntimeError("AES-256-GCM: étiquette indisponible");
    }
    const std::size_t end_at = out.size();
    out += frame.middle;
    const std::size_t tag_at = out.size();
    out.resize(tag_at + b64_length(TAG_LENGTH));
    b64_encode_into(out.data() + tag_at, std::string_view(tag, TAG_LENGTH));
    out += frame.tail;
    if (sink) sink(std::string_view(out).substr(end_at));
    return out;
}

}  // namespace sealcask::detail
