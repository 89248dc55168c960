// Security summary of a whole vault: the metrics record and the vault score.
//
// Both are computed on demand from the vault document's entry list and its
// metadata map, which are only read.
#pragma once

#include "common/json_text.h"

#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace qf::core {

struct VaultMetrics {
    int total = 0;          // items of the entry list (non-maps count only here)
    int weak = 0;           // non-empty passwords scoring below 50
    int strong = 0;         // non-empty passwords scoring 50 or more
    int reused = 0;         // distinct non-empty passwords held by 2+ entries
    int old_90 = 0;         // aged more than 90 and at most 365 days
    int old_365 = 0;        // aged more than 365 days
    int empty_pwd = 0;      // entry maps without a password
    long long clipboard_24h = 0;
    bool panic = false;
    double weak_pct = 0.0;  // weak * 100 / total, to the nearest tenth (half to even)
    double reused_pct = 0.0;
    int avg_pwd_score = 0;  // mean score of the non-empty passwords, fraction dropped

    bool operator==(const VaultMetrics&) const = default;
};

// How a caller that already rated some passwords hands its scores over: it
// must answer score_single_password(password).score for every non-empty
// password, so the metrics and the score come out the same. Empty: the core
// scorer is asked.
using PasswordScoreFn = std::function<int(const std::string& password)>;

// `entries` is the vault's entry list (null or not a list counts as empty),
// `metadata` its metadata map (null counts as empty). Throws qf::TypeError
// for a password that is not text and qf::ValueError for a copy count that
// is not a whole number; what `score_of` throws passes through.
VaultMetrics analyze_vault_entries(const qf::Json& entries, const qf::Json& metadata = nullptr,
                                   const PasswordScoreFn& score_of = {});

// The vault score, 0..100; an empty vault scores 0. Same errors as above.
int score_vault(const qf::Json& entries, const qf::Json& metadata = nullptr, const PasswordScoreFn& score_of = {});
// The vault score of metrics already computed: score_vault(e, m) equals
// score_from_metrics(analyze_vault_entries(e, m)).
int score_from_metrics(const VaultMetrics& metrics);

// Key and French label of a vault score: excellent / bon / moyen / faible.
std::pair<std::string_view, std::string_view> score_to_level(int score);
// Colour of a vault score.
std::string_view score_to_color(int score);

}  // namespace qf::core
