/*
 * Writes and reads gzip streams with zlib. For an input of several pieces, worker threads take
 * piece numbers in rising order, deflate each piece on their own and store the result, while the
 * calling thread waits for the pieces in order, folds their checksums together and feeds the sink.
 * One mutex and one condition variable guard the state they share, and the count of written pieces
 * limits how far the workers run ahead. Decompression runs on the calling thread, member by
 * member.
 */
#include "core/gzip.h"

#include "common/errors.h"

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace qf::core {
namespace {

// Deflate's window: a piece sees this much of the input before it.
constexpr std::size_t WINDOW_BYTES = 32768;
// Compressing threads of one stream at most.
constexpr unsigned MAX_THREADS = 4;

// Raw deflate data of data[begin, end), primed with the window before
// `begin`; a piece that is not the last ends on a byte boundary with its
// last block not final, so the next piece's data follows on directly.
std::string deflate_piece(std::string_view data, std::size_t begin, std::size_t end, int level, bool last)
{
    z_stream zs{};
    // Negative window bits: raw deflate, the wrapper is written apart.
    if (deflateInit2(&zs, level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw qf::RuntimeError("gzip: cannot start the compressor");
    }
    // Releases zlib's state before throwing, since z_stream has no destructor to do it.
    const auto fail = [&zs]() {
        deflateEnd(&zs);
        throw qf::RuntimeError("gzip: compression failed");
    };
    if (begin > 0) {
        // The piece starting at 1,048,576 gets the bytes from 1,015,808 up to its start. They come
        // from the uncompressed input, so no piece waits for the one before; a reader has the same
        // bytes at hand, having just decoded them. The dictionary must be set before the first
        // deflate call.
        const std::size_t from = begin > WINDOW_BYTES ? begin - WINDOW_BYTES : 0;
        if (deflateSetDictionary(&zs, reinterpret_cast<const Bytef*>(data.data() + from),
                                 static_cast<uInt>(begin - from)) != Z_OK) {
            fail();
        }
    }
    const std::size_t length = end - begin;
    std::string out;
    out.resize(deflateBound(&zs, static_cast<uLong>(length)) + 64);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + begin));
    zs.avail_in = static_cast<uInt>(length);
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        // Worked out again on each round from total_out, because the resize below may move the
        // buffer.
        zs.next_out = reinterpret_cast<Bytef*>(out.data() + zs.total_out);
        zs.avail_out = static_cast<uInt>(out.size() - zs.total_out);
        const int rc = deflate(&zs, flush);
        // The last piece is complete only at Z_STREAM_END. Another piece is complete when its
        // input is used up and output room is left over; a full buffer may mean that flushed data
        // is still waiting inside zlib. Z_BUF_ERROR only says that no progress was possible, so it
        // leads to a larger buffer and another round.
        if (last ? rc == Z_STREAM_END : (rc == Z_OK && zs.avail_in == 0 && zs.avail_out > 0)) break;
        if (rc != Z_OK && rc != Z_BUF_ERROR) fail();
        out.resize(out.size() * 2);
    }
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// The gzip header zlib writes itself: no name, no time, the level's
// extra flags (2: best compression, 4: fastest) and Unix as the system.
std::string gzip_header(int level)
{
    const char extra = level == 9 ? 2 : (level == 1 || level == 0) ? 4 : 0;
    return std::string{'\x1f', '\x8b', 8, 0, 0, 0, 0, 0, extra, 3};
}

// Both numbers are stored lowest byte first, the checksum before the size. A size of 300 gives the
// bytes 2c 01 00 00; only the low 32 bits are kept, so 5 GiB is stored as 1 GiB, as the format
// wants.
std::string gzip_trailer(std::uint32_t crc, std::uint64_t size)
{
    std::string out(8, '\0');
    for (int i = 0; i < 4; ++i) {
        out[static_cast<std::size_t>(i)] = static_cast<char>((crc >> (8 * i)) & 0xff);
        out[static_cast<std::size_t>(4 + i)] = static_cast<char>((size >> (8 * i)) & 0xff);
    }
    return out;
}

std::uint32_t crc_of(std::string_view data, std::size_t begin, std::size_t end)
{
    // Every piece starts from zero, not from the previous piece's checksum, so the workers can
    // compute these in any order and crc32_combine can join them later.
    return static_cast<std::uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(data.data() + begin), static_cast<uInt>(end - begin)));
}

// One piece's result, filled by whichever thread compressed it.
struct Piece {
    std::string deflated;
    std::uint32_t crc = 0;
    bool done = false;
};

}  // namespace

void gzip_compress_to(std::string_view data, int level, const std::function<void(std::string_view)>& sink)
{
    // Rounds up, with at least one piece so that empty input still gives a valid stream. 2,500,000
    // bytes make 3 pieces, the last running from 2,097,152 to the end.
    const std::size_t count = std::max<std::size_t>(1, (data.size() + GZIP_PIECE_BYTES - 1) / GZIP_PIECE_BYTES);
    const auto bounds = [&](std::size_t i) {
        return std::pair(i * GZIP_PIECE_BYTES, std::min(data.size(), (i + 1) * GZIP_PIECE_BYTES));
    };
    sink(gzip_header(level));
    if (count == 1) {
        sink(deflate_piece(data, 0, data.size(), level, true));
        sink(gzip_trailer(crc_of(data, 0, data.size()), data.size()));
        return;
    }

    // hardware_concurrency may return 0 when the number is unknown; at least one worker is needed
    // or the writing loop would wait for ever.
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    const auto threads = static_cast<unsigned>(std::min<std::size_t>({count, hardware, MAX_THREADS}));
    // The threads run ahead of the writing by this many pieces at most.
    const std::size_t ahead = 2 * static_cast<std::size_t>(threads);
    std::vector<Piece> pieces(count);
    std::mutex lock;
    std::condition_variable changed;
    std::size_t next_piece = 0;   // the next piece a thread takes
    std::size_t next_written = 0;  // the next piece handed to the sink
    bool stop = false;
    std::exception_ptr failure;

    const auto work = [&] {
        for (;;) {
            std::size_t i = 0;
            {
                std::unique_lock guard(lock);
                // With 4 threads, ahead is 8: pieces 0 to 7 may be taken at once, and piece 8 only
                // after piece 0 has been collected. This bounds the finished pieces held in memory
                // when the sink is slow.
                changed.wait(guard, [&] { return stop || next_piece >= count || next_piece < next_written + ahead; });
                if (stop || next_piece >= count) return;
                i = next_piece++;
            }
            // Compressed into a local with the lock released, so the workers really run side by
            // side; the lock is taken again only to store the result.
            Piece piece;
            try {
                const auto [begin, end] = bounds(i);
                piece.deflated = deflate_piece(data, begin, end, level, i + 1 == count);
                piece.crc = crc_of(data, begin, end);
            } catch (...) {
                const std::lock_guard guard(lock);
                // The first failure is the one reported. Setting stop makes the other workers
                // leave when they next ask for a piece.
                if (!failure) failure = std::current_exception();
                stop = true;
                changed.notify_all();
                return;
            }
            const std::lock_guard guard(lock);
            pieces[i] = std::move(piece);
            pieces[i].done = true;
            changed.notify_all();
        }
    };
    std::vector<std::thread> workers;
    workers.reserve(threads);
    const auto finish = [&] {
        {
            // Changing stop under the lock keeps a worker from missing the wake-up between testing
            // its condition and going to sleep.
            const std::lock_guard guard(lock);
            stop = true;
        }
        changed.notify_all();
        for (auto& t : workers) t.join();
    };
    try {
        for (unsigned t = 0; t < threads; ++t) workers.emplace_back(work);
        std::uint32_t crc = 0;
        for (std::size_t i = 0; i < count; ++i) {
            std::string deflated;
            {
                std::unique_lock guard(lock);
                // A failure in any piece ends the stream here, even when piece i itself is done.
                changed.wait(guard, [&] { return pieces[i].done || failure; });
                if (failure) std::rethrow_exception(failure);
                deflated = std::move(pieces[i].deflated);
                const auto [begin, end] = bounds(i);
                // crc32_combine needs the length of the part being appended, which is why the
                // bounds are worked out again here.
                crc = i == 0 ? pieces[i].crc
                             : static_cast<std::uint32_t>(
                                   crc32_combine(crc, pieces[i].crc, static_cast<z_off_t>(end - begin)));
                // Raised before the sink runs and with the lock released afterwards, so the
                // workers can take the next piece while this one is being written.
                next_written = i + 1;
            }
            changed.notify_all();
            sink(deflated);
        }
        finish();
        sink(gzip_trailer(crc, data.size()));
    } catch (...) {
        finish();
        throw;
    }
}

std::string gzip_compress(std::string_view data, int level)
{
    std::string out;
    gzip_compress_to(data, level, [&out](std::string_view part) { out.append(part); });
    return out;
}

std::string gzip_decompress(std::string_view data)
{
    std::string out;
    std::size_t pos = 0;
    char buffer[64 * 1024];
    bool first = true;
    // The first round runs even on empty input, so that inflate rejects it as an error instead of
    // an empty result being returned.
    while (first || pos < data.size()) {
        first = false;
        z_stream zs{};
        // 15 is the largest window and 16 asks for the gzip wrapper alone; inflate then also
        // checks each member's checksum and size.
        if (inflateInit2(&zs, 15 + 16) != Z_OK) {
            throw qf::RuntimeError("gzip: cannot start the decompressor");
        }
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + pos));
        zs.avail_in = static_cast<uInt>(data.size() - pos);
        int rc = Z_OK;
        do {
            zs.next_out = reinterpret_cast<Bytef*>(buffer);
            zs.avail_out = sizeof buffer;
            rc = inflate(&zs, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END) {
                inflateEnd(&zs);
                throw qf::ValueError("Not a gzipped file or damaged gzip data");
            }
            out.append(buffer, sizeof buffer - zs.avail_out);
            // Room left in the buffer with no input left means inflate wants bytes that are not
            // there. With a full buffer there may be more output to fetch, so the loop goes on.
            if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) {
                inflateEnd(&zs);
                throw qf::ValueError(
                    "Compressed file ended before the end-of-stream marker was reached");
            }
        } while (rc != Z_STREAM_END);
        // total_in covers the member's header, data and trailer, so pos lands on the next member,
        // if there is one.
        pos += zs.total_in;
        inflateEnd(&zs);
        // Trailing zero padding after the last member is allowed.
        if (std::all_of(data.begin() + static_cast<std::ptrdiff_t>(pos), data.end(),
                        [](char c) { return c == '\0'; })) {
            break;
        }
    }
    return out;
}

}  // namespace qf::core
