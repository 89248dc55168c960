/*
 * Caches scores in an open-addressing hash table. score() makes room first, then looks the
 * password up and runs the core scorer only on a miss. The lookup needs a power-of-two table with
 * an empty slot left, which grow() and the half-full limit provide.
 */
#include "widgets/password_scores.h"

#include "core/password_score.h"

#include <cstring>
#include <random>

namespace qf::widgets {
namespace {

std::uint64_t mix(std::uint64_t x)
{
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

}  // namespace

PasswordScores::PasswordScores()
{
    std::random_device device;
    seed_ = (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

PasswordScores::~PasswordScores()
{
    clear();
}

std::uint64_t PasswordScores::hash_of(const std::string& password) const
{
    std::uint64_t h = mix(seed_ ^ (password.size() * 0x9e3779b97f4a7c15ULL));
    std::size_t i = 0;
    for (; i + 8 <= password.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, password.data() + i, 8);
        h = mix(h ^ word) + 0x9e3779b97f4a7c15ULL;
    }
    std::uint64_t tail = 0;
    // Takes the 0 to 7 bytes left over: 11 bytes make one full word and a tail of 3, padded with
    // zeros.
    std::memcpy(&tail, password.data() + i, password.size() - i);
    return mix(h ^ tail ^ seed_);
}

PasswordScores::Slot* PasswordScores::find_slot(std::uint64_t hash, std::uint32_t length)
{
    // The mask replaces a modulo only because sizes run 1024, 2048 and so on.
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot& slot = slots_[i];
        if (slot.score < 0 || (slot.hash == hash && slot.length == length)) return &slot;
    }
}

void PasswordScores::grow()
{
    std::vector<Slot> old(slots_.empty() ? 0 : slots_.size() * 2);
    // After the swap slots_ is the larger empty table and old holds the entries to place again.
    old.swap(slots_);
    if (slots_.empty()) slots_.resize(1024);
    for (Slot& slot : old) {
        if (slot.score >= 0) *find_slot(slot.hash, slot.length) = slot;
    }
    if (!old.empty()) std::memset(static_cast<void*>(old.data()), 0, old.size() * sizeof(Slot));
}

int PasswordScores::score(const std::string& password)
{
    if (password.empty()) return 0;
    // At most half full, so a search always meets an empty slot.
    if (2 * (used_ + 1) > slots_.size()) grow();
    const std::uint64_t hash = hash_of(password);
    const auto length = static_cast<std::uint32_t>(password.size());
    Slot* slot = find_slot(hash, length);
    if (slot->score >= 0) return slot->score;
    const int value = core::score_single_password(password).score;
    *slot = Slot{hash, length, value};
    ++used_;
    return value;
}

void PasswordScores::clear()
{
    if (!slots_.empty()) std::memset(static_cast<void*>(slots_.data()), 0, slots_.size() * sizeof(Slot));
    // The table must be dropped, not reused: zeroed slots have score 0, which reads as occupied.
    // The next score() call allocates a new one.
    std::vector<Slot>().swap(slots_);
    used_ = 0;
}

bool is_weak_with(PasswordScores* scores, const std::string& password)
{
    return scores != nullptr ? scores->is_weak(password) : core::is_weak_password(password);
}

}  // namespace qf::widgets
