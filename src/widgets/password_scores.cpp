#include "widgets/password_scores.h"

#include "core/password_score.h"

namespace qf::widgets {

int PasswordScores::score(const std::string& password)
{
    if (password.empty()) return 0;
    const auto known = scores_.find(password);
    if (known != scores_.end()) return known->second;
    const int value = core::score_single_password(password).score;
    scores_.emplace(password, value);
    return value;
}

bool is_weak_with(PasswordScores* scores, const std::string& password)
{
    return scores != nullptr ? scores->is_weak(password) : core::is_weak_password(password);
}

}  // namespace qf::widgets
