// Scores of the passwords the dashboard rates: the score hero, the warning
// list and the quick-stats card each rate every entry's password, and on a
// large vault the core scorer is the refresh's main cost. The dashboard
// keeps one object while the vault stays open, so each distinct password is
// scored once, and a later refresh scores only the passwords that are new
// or changed since (an edit, an import).
//
// It holds no password text: a score is found by a hash of the password,
// seeded at random for each object, and its length. clear() (at a lock)
// overwrites what it held before giving the memory back, as does the
// destructor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qf::widgets {

class PasswordScores {
public:
    PasswordScores();
    ~PasswordScores();
    PasswordScores(const PasswordScores&) = delete;
    PasswordScores& operator=(const PasswordScores&) = delete;

    // core::score_single_password's score (0 for an empty password).
    int score(const std::string& password);
    // core::is_weak_password: empty, or a score below 50.
    bool is_weak(const std::string& password) { return password.empty() || score(password) < 50; }

    // Forgets every score.
    void clear();
    // Distinct passwords scored since the last clear().
    std::size_t size() const { return used_; }

private:
    struct Slot {
        std::uint64_t hash = 0;
        std::uint32_t length = 0;
        std::int32_t score = -1;  // -1: empty slot
    };
    std::uint64_t hash_of(const std::string& password) const;
    Slot* find_slot(std::uint64_t hash, std::uint32_t length);
    void grow();

    std::uint64_t seed_ = 0;
    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

// The weak test through `scores` when given, else the core's test.
bool is_weak_with(PasswordScores* scores, const std::string& password);

}  // namespace qf::widgets
