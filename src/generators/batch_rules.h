// The batch page's rules, apart from its widgets: the count check, the
// character set of a role profile, the draw, the progress and history texts,
// and the CSV export (exact bytes).
//
// A batch applies no password policy: every password has exactly the
// profile's length and only the profile's classes.
#pragma once

#include "core/dates.h"
#include "generators/generator_profiles.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qf::generators {

inline constexpr int BATCH_MAX_COUNT = 1000;

// The count field read as a whole number (see typed_input.h); the message
// for a text that is not one or a number outside 1 to 1000.
struct BatchCount {
    std::optional<int> count;   // set when valid
    std::string message_key;    // otherwise the warning's key ...
    std::string message;        // ... and its translated text
};
BatchCount parse_batch_count(std::string_view text);
// The warning's title.
std::string batch_invalid_title();

// Lower, upper and digits, then the 13 symbols when the profile uses them;
// look-alike characters removed when asked.
std::string batch_charset(const GeneratorProfile& profile, bool avoid_ambiguous);

// `count` passwords of `length` characters, each drawn uniformly and
// independently from the (single-byte) set.
std::vector<std::string> draw_batch(std::string_view charset, int length, int count);

// "Génération de {count} mots de passe..." for the spinner.
std::string batch_spinner_text(int count);
// The progress text at `index` (0-based): set when the index is above 0 and
// a multiple of 100.
std::optional<std::string> batch_progress_text(int index, int total);
// "{count} mots de passe générés OK".
std::string batch_done_text(int count);
// History details of each password: "type={type}, profil={role}, longueur={length}".
std::string batch_history_details(std::string_view type_label, std::string_view role_code, int length);

// The result box's lines as exported: blanks stripped, empty lines dropped.
std::vector<std::string> batch_export_lines(std::string_view box_text);
// The CSV file's bytes: UTF-8 without byte-order mark, rows ended by CR LF,
// fields quoted only when they hold a comma, a double quote or a line break
// (inner quotes doubled); header "index,password", then one row per line
// numbered from 1, with "***" in place of the password when masked.
std::string batch_csv(const std::vector<std::string>& lines, bool masked);
// "{n} mots de passe exportés ({mode})." with "masqués" or "en clair".
std::string batch_export_done_text(std::size_t rows, bool masked);
// "batch_%Y%m%d_%H%M%S.csv".
std::string batch_default_file_name(const core::DateTime& now);
// The export question's title and text.
std::string batch_export_question_title();
std::string batch_export_question_text();
// The text "copy all" puts on the clipboard: the box's text, blanks stripped
// at both ends (inner blank lines kept); empty means nothing to copy.
std::string batch_copy_text(std::string_view box_text);

}  // namespace qf::generators
