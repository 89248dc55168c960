/*
 * Checks how generator results are turned into vault entries, together with the questions and
 * messages shown around sending them. Random and passphrase payloads need just the password, while
 * the coherent one is built from a form and a given time, from which its notes and metadata are
 * derived. Before sending, the form is checked for missing values and the password is compared
 * with existing entries. After sending, the vault's answer is mapped to a toast. Strings are
 * compared in full, so a change of wording or key order fails here.
 */
#include "generators/generator_payloads.h"

#include "common/errors.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace qf::generators {
namespace {

// Returns the keys in the order the map yields them, so comparing with a vector checks the order
// of the fields as well as their presence.
std::vector<std::string> keys_of(const qf::Json& map)
{
    std::vector<std::string> out;
    for (auto it = map.begin(); it != map.end(); ++it) out.push_back(it.key());
    return out;
}

// anchoredPattern makes the expression cover the whole text; without it a site name with extra
// characters around the match would pass.
bool matches(const std::string& text, const char* pattern)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(QString::fromStdString(text)).hasMatch();
}

TEST(GeneratorPayloads, RandomAndPassphrasePayloads)
{
    // Blanks and tabs at both ends are trimmed from the password before it is stored.
    const auto random = make_random_payload("  Xy12!abcdefgh \t");
    EXPECT_EQ(keys_of(random), (std::vector<std::string>{"site", "password", "category", "tag", "notes"}));
    EXPECT_TRUE(matches(random["site"], "Random Generator_[0-9a-f]{8}")) << random["site"];
    EXPECT_EQ(random["password"], "Xy12!abcdefgh");
    EXPECT_EQ(random["category"], "Generated");
    EXPECT_EQ(random["tag"], "Random Generator");
    EXPECT_EQ(random["notes"], "Created via random generator.");
    // Each sending names its entry afresh.
    EXPECT_NE(make_random_payload("x")["site"], make_random_payload("x")["site"]);

    const auto phrase = make_passphrase_payload("Lune-Pont-Feu-Lac");
    EXPECT_EQ(keys_of(phrase), keys_of(random));
    EXPECT_TRUE(matches(phrase["site"], "Passphrase Generator_[0-9a-f]{8}")) << phrase["site"];
    EXPECT_EQ(phrase["password"], "Lune-Pont-Feu-Lac");
    EXPECT_EQ(phrase["tag"], "Passphrase Generator");
    EXPECT_EQ(phrase["notes"], "Created via passphrase generator.");
}

// A fixed time makes every derived date predictable. The microseconds are not zero, so the
// metadata checks show that they are carried through.
const core::DateTime NOW = *core::DateTime::from_parts(2024, 3, 5, 9, 7, 5, 123456);

// Each fixed field is padded with blanks to show that the payload trims it. The order is site,
// password, system, profile, validity, tag.
CoherentSendForm form(const char* validity, const char* tag = "")
{
    return {" proxmox ", " MarcPro42!NAS ", " NAS ", " B ", validity, tag};
}

TEST(GeneratorPayloads, CoherentPayloadWithDays)
{
    const auto p = make_coherent_payload(form("30"), NOW);
    EXPECT_EQ(keys_of(p),
              (std::vector<std::string>{"site", "password", "category", "user", "tag", "notes", "metadata"}));
    EXPECT_EQ(p["site"], "proxmox");
    EXPECT_EQ(p["password"], "MarcPro42!NAS");
    EXPECT_EQ(p["category"], "");
    EXPECT_EQ(p["user"], "");
    // The expiry is the creation date plus the validity: 5 March plus 30 days passes the 31st and
    // lands on 4 April. Notes show the date alone, while the metadata below keeps the time of day.
    EXPECT_EQ(p["tag"], "Coherent Generator");
    // The first line names the format letter, not the vault profile.
    EXPECT_EQ(p["notes"], "Created via coherent generator (profile B).\n\n"
                          "Created on: 2024-03-05 09:07\n"
                          "Validity: 30 days\n"
                          "Expires on: 2024-04-04");
    const qf::Json& m = p["metadata"];
    EXPECT_EQ(keys_of(m),
              (std::vector<std::string>{"created_date", "expiry_date", "validity_days", "system", "profile"}));
    EXPECT_EQ(m["created_date"], "2024-03-05T09:07:05.123456");
    EXPECT_EQ(m["expiry_date"], "2024-04-04T09:07:05.123456");
    EXPECT_EQ(m["validity_days"], 30);
    // The type is checked apart from the value, since a comparison with 30 could also hold for
    // 30.0.
    EXPECT_TRUE(m["validity_days"].is_number_integer());
    EXPECT_EQ(m["system"], "NAS");
    EXPECT_EQ(m["profile"], "B");
}

TEST(GeneratorPayloads, CoherentValidityChoicesAndTag)
{
    EXPECT_EQ(make_coherent_payload(form("730"), NOW)["metadata"]["validity_days"], 730);
    // A choice that is not a whole number counts as 365 days.
    const auto odd = make_coherent_payload(form("soon"), NOW);
    // The fallback is used for the date as well: 365 days from 5 March 2024 is 5 March 2025,
    // because the leap day of 2024 has already passed.
    EXPECT_EQ(odd["metadata"]["validity_days"], 365);
    EXPECT_EQ(odd["metadata"]["expiry_date"], "2025-03-05T09:07:05.123456");

    // Permanent: no expiry anywhere.
    const auto permanent = make_coherent_payload(form("Permanent"), NOW);
    EXPECT_EQ(permanent["notes"], "Created via coherent generator (profile B).\n\n"
                                "Created on: 2024-03-05 09:07\n"
                                "Validity: Permanent");
    // The expiry and day-count keys are left out altogether, not stored as null or zero.
    EXPECT_EQ(keys_of(permanent["metadata"]), (std::vector<std::string>{"created_date", "system", "profile"}));
    EXPECT_FALSE(coherent_validity_days("Permanent"));

    // A typed tag replaces the generator's name; blanks alone keep it.
    EXPECT_EQ(make_coherent_payload(form("90", " INTRA-Prod "), NOW)["tag"], "INTRA-Prod");
    EXPECT_EQ(make_coherent_payload(form("90", "   "), NOW)["tag"], "Coherent Generator");

    // An expiry beyond the calendar is refused, not wrapped round.
    EXPECT_THROW(make_coherent_payload(form("99999999999"), NOW), qf::ValueError);
    EXPECT_THROW(make_coherent_payload(form("3000000"), NOW), qf::ValueError);
}

TEST(GeneratorPayloads, CoherentChecksBeforeSending)
{
    // No value means that the form may be sent; otherwise the result is the message to show.
    EXPECT_FALSE(coherent_send_problem(form("90")));
    CoherentSendForm f = form("90");
    f.site = "  ";
    EXPECT_EQ(coherent_send_problem(f), "The 'Site' field is required.");
    // The site is still blank at this point, so the answer shows that the password is checked
    // before the site when both are missing.
    f.password = " ";
    EXPECT_EQ(coherent_send_problem(f), "No password to save.");
    EXPECT_EQ(warning_title(), "Warning");
}

// A null service leaves the key out entirely, which gives the reuse check an entry without a name.
qf::Json entry(const char* service, const char* password)
{
    qf::Json e = qf::Json::object();
    if (service) e["service"] = service;
    e["password"] = password;
    return e;
}

TEST(GeneratorPayloads, ReuseQuestion)
{
    // Four entries match exactly. "x" differs in letter case, "d" has a trailing blank, and the
    // number 3 is not a map, so these three are passed over.
    const qf::Json four = qf::Json::array(
        {entry("a", "Same1!"), entry("x", "same1!"), entry("b", "Same1!"), entry(nullptr, "Same1!"),
         entry("d", "Same1! "), entry("c", "Same1!"), qf::Json(3)});
    const auto services = reuse_services("Same1!", four);
    // Matches keep the order of the vault, and the entry without a service is listed as "?".
    EXPECT_EQ(services, (std::vector<std::string>{"a", "b", "?", "c"}));
    EXPECT_EQ(reuse_services_text(services), "a, b, ?...");
    // At most three names are shown. The dots appear from the fourth on, so a list of exactly
    // three has none.
    EXPECT_EQ(reuse_services_text({"a", "b", "c", "d"}), "a, b, c...");
    EXPECT_EQ(reuse_services_text({"a", "b", "c"}), "a, b, c");
    EXPECT_EQ(reuse_services_text({"a", "b"}), "a, b");
    EXPECT_EQ(reuse_question_title(), "Mot de passe déjà utilisé");
    EXPECT_EQ(reuse_question_text({"a", "b"}), "Ce mot de passe est déjà utilisé par : a, b\n\nEnvoyer quand même ?");
    // Letter case and blanks count.
    EXPECT_TRUE(reuse_services("SAME1!", four).empty());
    // A default-built value is not a list, and gives no matches instead of an error.
    EXPECT_TRUE(reuse_services("Same1!", qf::Json()).empty());
}

TEST(GeneratorPayloads, CoherentDuplicateQuestion)
{
    // System and profile are read from the nested metadata, but the creation date from the top
    // level of the entry.
    qf::Json existing = {{"service", "proxmox"},
                         {"created", "2024-01-02T03:04:05"},
                         {"metadata", {{"system", "NAS"}, {"profile", "C"}}}};
    EXPECT_EQ(coherent_duplicate_text("proxmox", existing),
              "An entry for 'proxmox' already exists in the vault!\n\n"
              "Existing:\n"
              "  • System: NAS\n"
              "  • Profile: C\n"
              "  • Created: 2024-01-02T03:04:05\n\n"
              "Do you want to add it anyway?");
    // An entry with no metadata at all still gives a full text, with N/A in each of the three
    // places.
    EXPECT_EQ(coherent_duplicate_text("x", qf::Json{{"service", "x"}}),
              "An entry for 'x' already exists in the vault!\n\n"
              "Existing:\n"
              "  • System: N/A\n"
              "  • Profile: N/A\n"
              "  • Created: N/A\n\n"
              "Do you want to add it anyway?");
}

TEST(GeneratorPayloads, ToastPerAnswer)
{
    struct Case {
        GeneratorKind kind;
        const char* answer;
        const char* type;
        const char* text;
    };
    // Each kind has its own wording for saved, queued and failed. The passphrase row with "other"
    // shows that an answer outside the known ones ends in the error text.
    const Case cases[] = {
        {GeneratorKind::random, "saved", "success", "Password added to vault!"},
        {GeneratorKind::random, "queued", "info", "Unlock the vault to finish saving this password."},
        {GeneratorKind::random, "unavailable", "error", "Vault not available"},
        {GeneratorKind::passphrase, "saved", "success", "Sauvegardé dans le coffre"},
        {GeneratorKind::passphrase, "queued", "info",
         "Déverrouille le coffre pour terminer l’enregistrement de cette passphrase."},
        {GeneratorKind::passphrase, "other", "error", "Coffre indisponible"},
        {GeneratorKind::coherent, "saved", "success", "Password saved to vault: proxmox"},
        {GeneratorKind::coherent, "queued", "info", "Unlock the vault to finish saving this password."},
        {GeneratorKind::coherent, "unavailable", "error", "Unable to access vault."},
    };
    for (const Case& c : cases) {
        // The site name is passed for each kind, but it appears in the text just for a saved
        // coherent password.
        const HandOverToast t = hand_over_toast(c.kind, c.answer, "proxmox");
        EXPECT_EQ(t.kind, c.type) << c.answer;
        EXPECT_EQ(t.text, c.text) << c.answer;
    }
    EXPECT_EQ(nothing_to_send_text(GeneratorKind::random), "Generate a password first");
    EXPECT_EQ(nothing_to_send_text(GeneratorKind::passphrase), "Génère d’abord une passphrase");
}

}  // namespace
}  // namespace qf::generators
