// What the generator pages hand to the vault, and the texts around it: the
// payload each page builds, the checks before sending, the reuse question of
// the random and passphrase pages, the coherent page's duplicate question,
// and the toast for each answer of the hand-over ("saved", "queued", other).
//
// Deliberate choices where the pages leave room:
// - a coherent validity of "Permanent" gives an entry without expiry: the
//   note says "Validity: Permanent" with no "Expires on" line, and the
//   metadata has neither `expiry_date` nor `validity_days`; any other choice
//   that is not a whole number counts as 365 days;
// - a tag typed on the coherent page replaces "Coherent Generator"; an empty
//   tag keeps it.
#pragma once

#include "app/generator_payload.h"
#include "common/json_text.h"
#include "core/dates.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qf::generators {

enum class GeneratorKind { random, passphrase, coherent };

// "Random Generator_" / "Passphrase Generator_" followed by 8 lower-case hex
// digits (4 bytes of the secure random source).
std::string generated_site(GeneratorKind kind);

// site, password, category "Generated", tag, notes.
app::GeneratorPayload make_random_payload(std::string_view password);
app::GeneratorPayload make_passphrase_payload(std::string_view passphrase);

// The coherent page's form as it is sent; every text is taken with blanks
// stripped.
struct CoherentSendForm {
    std::string site;
    std::string password;       // the result field
    std::string system;
    std::string format_letter;
    std::string validity;       // the validity menu's choice
    std::string tag;
};

inline constexpr std::string_view VALIDITY_PERMANENT = "Permanent";
// Days of a validity choice: nothing for "Permanent", the number for a whole
// number, else 365.
std::optional<long long> coherent_validity_days(std::string_view choice);

// The warning (title "Warning") that stops the coherent sending: no password,
// then no site; nothing when it may go on.
std::optional<std::string> coherent_send_problem(const CoherentSendForm& form);

// site, password, category "", user "", tag, notes, metadata. Throws
// qf::ValueError when the validity puts the expiry outside the calendar.
app::GeneratorPayload make_coherent_payload(const CoherentSendForm& form, const core::DateTime& now);

// Services ("?" when absent) of the entries whose password equals the
// candidate exactly, in entry order.
std::vector<std::string> reuse_services(std::string_view candidate, const qf::Json& entries);
// The first three services joined by ", ", then "..." when there are more.
std::string reuse_services_text(const std::vector<std::string>& services);
// The reuse question (both pages use the random page's keys).
std::string reuse_question_title();
std::string reuse_question_text(const std::vector<std::string>& services);

// The coherent page's question for an existing entry of the same site
// (title "Warning"); its values come from the existing entry (`created`,
// `metadata.system`, `metadata.profile`, "N/A" when missing).
std::string coherent_duplicate_text(std::string_view site, const qf::Json& existing_entry);
std::string warning_title();

// What the hand-over really did. It answers "queued" once the unlock prompt
// it opened has closed: the entry was saved when the vault is now open and
// holds an entry with the payload's site and password ("saved"); a vault
// still locked means the prompt was cancelled and the payload dropped
// ("locked"). Any other answer stays as it is.
std::string settle_hand_over_answer(std::string_view answer, bool vault_unlocked, const qf::Json& entries,
                                    const app::GeneratorPayload& payload);

struct HandOverToast {
    std::string kind;  // "success", "info", "warning" or "error"
    std::string text;
};
// The toast for the hand-over's answer ("locked": a warning that the vault
// stayed locked and nothing was saved).
HandOverToast hand_over_toast(GeneratorKind kind, std::string_view answer, std::string_view site = {});
// The warning toast of the random and passphrase pages when there is nothing
// to send.
std::string nothing_to_send_text(GeneratorKind kind);

}  // namespace qf::generators
