// Scores of the passwords met during one dashboard refresh: the score
// hero, the warning list and the quick-stats card each rate every entry's
// password, and on a large vault the core scorer is the refresh's main
// cost, so one refresh scores each distinct password once.
//
// Keep an object for one refresh only (it holds the password texts it was
// asked about, in memory, until it is destroyed); never keep it across
// refreshes or share it with anything that outlives the refresh.
#pragma once

#include <string>
#include <unordered_map>

namespace qf::widgets {

class PasswordScores {
public:
    PasswordScores() = default;
    PasswordScores(const PasswordScores&) = delete;
    PasswordScores& operator=(const PasswordScores&) = delete;

    // core::score_single_password's score (0 for an empty password).
    int score(const std::string& password);
    // core::is_weak_password: empty, or a score below 50.
    bool is_weak(const std::string& password) { return password.empty() || score(password) < 50; }

private:
    std::unordered_map<std::string, int> scores_;
};

// The weak test through `scores` when given, else the core's test.
bool is_weak_with(PasswordScores* scores, const std::string& password);

}  // namespace qf::widgets
