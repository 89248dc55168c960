#include "generators/sequence_ratio.h"

#include <unordered_map>
#include <vector>

namespace qf::generators {

namespace {

struct Range {
    std::size_t alo, ahi, blo, bhi;
};

struct Run {
    std::size_t i, j, size;
};

class Matcher {
public:
    Matcher(std::u32string_view a, std::u32string_view b) : a_(a), b_(b), prev_(b.size() + 1), cur_(b.size() + 1)
    {
        // Popular characters of the second text take no part in the search.
        popular_.assign(b.size(), 0);
        if (b.size() >= 200) {
            const std::size_t limit = b.size() / 100 + 1;
            std::unordered_map<char32_t, std::size_t> counts;
            for (char32_t c : b) ++counts[c];
            for (std::size_t j = 0; j < b.size(); ++j) popular_[j] = counts[b[j]] > limit ? 1 : 0;
        }
    }

    // Longest common run inside the range: the first one met when the first
    // text is walked forwards (ties: earliest in the first text, then in the
    // second), searched without popular characters, then lengthened over
    // equal characters at both ends.
    Run longest(const Range& r)
    {
        std::size_t besti = r.alo, bestj = r.blo, best = 0;
        // prev_[j + 1] / cur_[j + 1]: length of the run ending at b[j] for
        // the previous / current character of the first text.
        for (std::size_t j = r.blo; j <= r.bhi; ++j) prev_[j] = 0;
        for (std::size_t i = r.alo; i < r.ahi; ++i) {
            const char32_t ai = a_[i];
            cur_[r.blo] = 0;
            for (std::size_t j = r.blo; j < r.bhi; ++j) {
                if (b_[j] == ai && !popular_[j]) {
                    const std::size_t k = prev_[j] + 1;
                    cur_[j + 1] = k;
                    if (k > best) {
                        besti = i + 1 - k;
                        bestj = j + 1 - k;
                        best = k;
                    }
                } else {
                    cur_[j + 1] = 0;
                }
            }
            prev_.swap(cur_);
        }
        while (besti > r.alo && bestj > r.blo && a_[besti - 1] == b_[bestj - 1]) {
            --besti;
            --bestj;
            ++best;
        }
        while (besti + best < r.ahi && bestj + best < r.bhi && a_[besti + best] == b_[bestj + best]) ++best;
        return {besti, bestj, best};
    }

    std::size_t matched()
    {
        std::size_t total = 0;
        std::vector<Range> queue{{0, a_.size(), 0, b_.size()}};
        while (!queue.empty()) {
            const Range r = queue.back();
            queue.pop_back();
            const Run run = longest(r);
            if (run.size == 0) continue;
            total += run.size;
            if (r.alo < run.i && r.blo < run.j) queue.push_back({r.alo, run.i, r.blo, run.j});
            if (run.i + run.size < r.ahi && run.j + run.size < r.bhi)
                queue.push_back({run.i + run.size, r.ahi, run.j + run.size, r.bhi});
        }
        return total;
    }

private:
    std::u32string_view a_, b_;
    std::vector<std::size_t> prev_, cur_;
    std::vector<char> popular_;
};

}  // namespace

std::size_t sequence_match_count(std::u32string_view first, std::u32string_view second)
{
    if (first.empty() || second.empty()) return 0;
    return Matcher(first, second).matched();
}

double sequence_ratio(std::u32string_view first, std::u32string_view second)
{
    const std::size_t length = first.size() + second.size();
    if (length == 0) return 1.0;
    return 2.0 * static_cast<double>(sequence_match_count(first, second)) / static_cast<double>(length);
}

}  // namespace qf::generators
