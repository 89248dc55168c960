#include "generators/sequence_ratio.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace qf::generators {

namespace {

struct Range {
    std::size_t alo, ahi, blo, bhi;
};

// Stands for a popular character of the second text in the search: equal to
// no character at all (valid code points stop at 0x10FFFF).
constexpr char32_t HIDDEN = 0xFFFFFFFFu;

// Buffers reused from call to call on one thread: comparing a password with
// a whole vault allocates nothing after the first comparison.
struct Scratch {
    std::vector<std::uint32_t> prev, cur;
    std::u32string searched;     // the second text, popular characters hidden
    std::vector<char> occurs;    // per character of the first text: found in `searched`
    std::vector<Range> queue;
};

class Matcher {
public:
    Matcher(std::u32string_view a, std::u32string_view b, Scratch& s) : a_(a), b_(b), s_(s)
    {
        s_.searched.assign(b.begin(), b.end());
        if (b.size() >= 200) {
            // Characters occurring more than (length / 100) + 1 times are popular.
            const std::size_t limit = b.size() / 100 + 1;
            std::unordered_map<char32_t, std::size_t> counts;
            for (char32_t c : b) ++counts[c];
            for (char32_t& c : s_.searched) {
                if (counts[c] > limit) c = HIDDEN;
            }
        }
        s_.occurs.assign(a.size(), 0);
        for (std::size_t i = 0; i < a.size(); ++i)
            s_.occurs[i] = std::find(s_.searched.begin(), s_.searched.end(), a[i]) != s_.searched.end();
        s_.prev.assign(b.size() + 1, 0);
        s_.cur.assign(b.size() + 1, 0);
    }

    // Longest common run inside the range: the first one met when the first
    // text is walked forwards (ties: earliest in the first text, then in the
    // second), searched without popular characters, then lengthened over
    // equal characters at both ends.
    void longest(const Range& r, std::size_t& besti, std::size_t& bestj, std::size_t& best)
    {
        besti = r.alo;
        bestj = r.blo;
        best = 0;
        const char32_t* b = s_.searched.data();
        std::uint32_t* prev = s_.prev.data();
        std::uint32_t* cur = s_.cur.data();
        // prev[j + 1] / cur[j + 1]: length of the run ending at b[j] for the
        // previous / current character of the first text. A row of a
        // character absent from the second text is all zeros and is skipped.
        bool prev_zero = true;
        for (std::size_t i = r.alo; i < r.ahi; ++i) {
            if (!s_.occurs[i]) {
                prev_zero = true;
                continue;
            }
            if (prev_zero) std::fill(prev + r.blo, prev + r.bhi + 1, 0u);
            const char32_t ai = a_[i];
            cur[r.blo] = 0;
            // The row first, then its longest run: both loops vectorise. The
            // run kept is the row's first one of that length, as a forward
            // walk that keeps only strictly longer runs would keep.
            std::uint32_t row_best = 0;
            for (std::size_t j = r.blo; j < r.bhi; ++j) {
                const std::uint32_t k = b[j] == ai ? prev[j] + 1 : 0;
                cur[j + 1] = k;
                row_best = std::max(row_best, k);
            }
            if (row_best > best) {
                std::size_t j = r.blo;
                while (cur[j + 1] != row_best) ++j;
                besti = i + 1 - row_best;
                bestj = j + 1 - row_best;
                best = row_best;
            }
            std::swap(prev, cur);
            prev_zero = false;
        }
        while (besti > r.alo && bestj > r.blo && a_[besti - 1] == b_[bestj - 1]) {
            --besti;
            --bestj;
            ++best;
        }
        while (besti + best < r.ahi && bestj + best < r.bhi && a_[besti + best] == b_[bestj + best]) ++best;
    }

    std::size_t matched()
    {
        std::size_t total = 0;
        s_.queue.clear();
        s_.queue.push_back({0, a_.size(), 0, b_.size()});
        while (!s_.queue.empty()) {
            const Range r = s_.queue.back();
            s_.queue.pop_back();
            std::size_t i = 0, j = 0, k = 0;
            longest(r, i, j, k);
            if (k == 0) continue;
            total += k;
            if (r.alo < i && r.blo < j) s_.queue.push_back({r.alo, i, r.blo, j});
            if (i + k < r.ahi && j + k < r.bhi) s_.queue.push_back({i + k, r.ahi, j + k, r.bhi});
        }
        return total;
    }

private:
    std::u32string_view a_, b_;
    Scratch& s_;
};

}  // namespace

std::size_t sequence_match_count(std::u32string_view first, std::u32string_view second)
{
    if (first.empty() || second.empty()) return 0;
    thread_local Scratch scratch;
    return Matcher(first, second, scratch).matched();
}

double sequence_ratio(std::u32string_view first, std::u32string_view second)
{
    const std::size_t length = first.size() + second.size();
    if (length == 0) return 1.0;
    return 2.0 * static_cast<double>(sequence_match_count(first, second)) / static_cast<double>(length);
}

}  // namespace qf::generators
