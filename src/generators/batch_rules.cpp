/*
 * Turns the batch page's typed values into a checked count and a character set, draws the
 * passwords, and renders the result box's text for export or the clipboard. Nothing here keeps
 * state, so the caller carries each result to the next step. An export first splits the box text
 * into lines, then hands those lines to the CSV builder.
 */
#include "generators/batch_rules.h"

#include "app/ui_helpers.h"
#include "core/i18n.h"
#include "core/pytext.h"
#include "generators/random_draw.h"
#include "generators/typed_input.h"

namespace qf::generators {

BatchCount parse_batch_count(std::string_view text)
{
    // Either count is set or both message fields are, so a caller can test count alone.
    BatchCount out;
    const std::optional<long long> number = parse_whole_number(text);
    if (!number) {
        out.message_key = "batch.warn.count_int";
        out.message = core::tr(out.message_key, "Le nombre doit être un entier.");
    } else if (*number < 1 || *number > BATCH_MAX_COUNT) {
        out.message_key = "batch.warn.count_range";
        // The limit is spelled out in this fallback text, so a change to BATCH_MAX_COUNT must be
        // made here too.
        out.message = core::tr(out.message_key, "Le nombre doit être compris entre 1 et 1000.");
    } else {
        out.count = static_cast<int>(*number);
    }
    return out;
}

std::string batch_invalid_title() { return core::tr("batch.warn.invalid_title", "Valeur invalide"); }

std::string batch_charset(const GeneratorProfile& profile, bool avoid_ambiguous)
{
    return build_charset(true, true, true, profile.use_symbols, avoid_ambiguous ? app::AMBIGUOUS_CHARS : "");
}

std::vector<std::string> draw_batch(std::string_view charset, int length, int count)
{
    std::vector<std::string> out;
    // A negative count cast to size_t would become a huge reservation, so it has to leave before
    // the cast.
    if (count <= 0) return out;
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) out.push_back(draw_password(charset, length));
    return out;
}

std::string batch_spinner_text(int count)
{
    return core::tr("batch.spinner.generating", "Génération de {count} mots de passe...", {{"count", count}});
}

std::optional<std::string> batch_progress_text(int index, int total)
{
    // Zero is also a multiple of 100, hence the separate test; a batch of 250 reports at 100 and
    // 200.
    if (index <= 0 || index % 100 != 0) return std::nullopt;
    return core::tr("batch.spinner.progress", "Génération... {current}/{total}",
                    {{"current", index}, {"total", total}});
}

std::string batch_done_text(int count)
{
    return core::tr("batch.toast.done", "{count} mots de passe générés OK", {{"count", count}});
}

std::string batch_history_details(std::string_view type_label, std::string_view role_code, int length)
{
    return "type=" + std::string(type_label) + ", profil=" + std::string(role_code) +
           ", longueur=" + std::to_string(length);
}

std::vector<std::string> batch_export_lines(std::string_view box_text)
{
    return nonblank_lines(box_text);
}

namespace {

std::string csv_field(std::string_view field)
{
    // A field without special characters goes out unchanged; a"b,c becomes "a""b,c".
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(field);
    std::string out = "\"";
    for (char c : field) {
        if (c == '"') out += "\"\"";
        else out += c;
    }
    out += '"';
    return out;
}

}  // namespace

std::string batch_csv(const std::vector<std::string>& lines, bool masked)
{
    std::string out = "index,password\r\n";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out += std::to_string(i + 1);
        out += ',';
        // Masked rows keep their number, so the row count still matches the batch.
        out += masked ? std::string("***") : csv_field(lines[i]);
        out += "\r\n";
    }
    return out;
}

std::string batch_export_done_text(std::size_t rows, bool masked)
{
    return std::to_string(rows) + " mots de passe exportés (" + (masked ? "masqués" : "en clair") + ").";
}

std::string batch_default_file_name(const core::DateTime& now) { return "batch_" + now.strftime("%Y%m%d_%H%M%S") + ".csv"; }

std::string batch_export_question_title() { return "Mode d'export CSV"; }

std::string batch_export_question_text()
{
    return "Voulez-vous masquer les mots de passe dans le CSV ?\n\n"
           "[Oui]  → Mots de passe remplacés par *** (mode audit)\n"
           "[Non]  → Mots de passe en clair (migration)";
}

std::string batch_copy_text(std::string_view box_text) { return core::py_strip(box_text); }

}  // namespace qf::generators
