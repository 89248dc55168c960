// Sealed vault files: layout of a sealed file, files written by an
// independent implementation, and every way an open can fail.
//
// The fixtures in tests/fixtures/sealcask were written by hand with python3
// (json, base64, hashlib and cryptography's AESGCM), not by this program:
//   argon2id_pro.ksb   password "password", kdf Argon2id with salt 32 x "A"
//                      (key from Debian's argon2 tool, see kdf_test.cpp),
//                      nonce bytes 0..11, aad "Quillforge|PRO|14", plaintext
//                      json.dumps(DOC, ensure_ascii=False) of the DOC below;
//   pbkdf2_perso.ksb   password "mot de passe é", PBKDF2-HMAC-SHA256 with salt
//                      bytes 0..15 and 1000 iterations, nonce bytes 100..111,
//                      aad "Quillforge|PERSO|14", same plaintext;
//   the others         same PBKDF2 key as pbkdf2_perso.ksb, profile LAB, aad
//                      "Quillforge|LAB|14", plaintexts "[1, 2]" (plaintext_list),
//                      b"\xff\xfe{}" (plaintext_not_utf8), "{not json"
//                      (plaintext_not_json), {"version": 14, "entries": {"a": 1},
//                      "timeline": []} (entries_object); no_aad.ksb has no "aad"
//                      member and was encrypted without associated data.
// Each file is json.dumps(FILE, ensure_ascii=False) of the file object.
#include "sealcask/sealcask.h"
#include "sealcask/testing.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <cctype>
#include <thread>
#include <vector>
#include <limits>

using Json = nlohmann::ordered_json;
using sealcask::decrypt_vault_bytes;
using sealcask::encrypt_vault_dict;
using sealcask_test::catch_error;
using sealcask_test::cause_kind;
using sealcask_test::fixture;

namespace {

// The derivation is fed the UTF-8 bytes of this literal, so saving this source in another encoding
// would change the key and the PBKDF2 fixtures would stop opening.
const std::string FIXTURE_PBKDF2_PASSWORD = "mot de passe é";

Json fixture_document()
{
    // Inside the raw literal the backslashes reach the JSON parser. The password therefore becomes
    // p@ss/"w\0rd, with a backslash followed by the digit zero and not a NUL byte. It has to stay
    // equal to the document sealed in the fixtures.
    return qf::json_loads(
        R"({"version": 14, "entries": [{"site": "exemple.fr", "username": "zoé", "password": "p@ss/\"w\\0rd", )"
        R"("tags": ["perso", "web"], "score": 0.25, "created": "2026-01-02T03:04:05"}], "timeline": []})");
}

// Values that are easy to lose on the way through JSON text: accents, a quote, a backslash, a line
// break, a control character, and floats with whole values that must not come back as integers.
Json sample_document()
{
    Json doc = Json::object();
    doc["version"] = 14;
    // The hex escape in "a\x01z" ends at the z because z is not a hexadecimal digit. A letter from
    // a to f there would be taken into the escape and change the value.
    doc["entries"] = Json::array({Json{{"site", "banque.fr"}, {"username", "éloïse"}, {"password", "s3cr\"t\\/\n"},
                                       {"tags", Json::array({"pro"})}, {"score", 1.0}, {"ratio", 0.25},
                                       {"big", 1e16}, {"ctl", std::string("a\x01z")}}});
    doc["timeline"] = Json::array();
    doc["meta"] = Json{{"zeta", 1}, {"alpha", 2}};  // member order kept
    return doc;
}

// Opens a copy of a sealed file after changing it.
Json open_changed(const std::string& raw, const std::function<void(Json&)>& change, const std::string& password)
{
    Json file = qf::json_loads(raw);
    // The change works on a fresh parse, so it may replace the whole value, as the "top level a
    // list" case does, without touching the text the next case starts from.
    change(file);
    // The file is written out again from the parsed value. Members the change left alone keep
    // their place because Json is an ordered_json.
    return decrypt_vault_bytes(qf::json_dumps(file), password);
}

// Blanks the members that every seal draws anew.
std::string without_random_fields(const std::string& raw)
{
    Json file = qf::json_loads(raw);
    file["kdf"]["salt_b64"] = "";
    // The ciphertext and tag are not random themselves, but they follow from the salt and the
    // nonce, so they have to be blanked too before two seals can be compared.
    for (const char* k : {"nonce_b64", "ciphertext_b64", "tag_b64"}) file["cipher"][k] = "";
    return qf::json_dumps(file);
}

std::string field(const Json& map, const char* key)
{
    // at() throws when the key is absent, and get throws when the value is not text, so a
    // malformed file stops the test here. On a const Json, operator[] would instead require the
    // key to exist.
    return map.at(key).get<std::string>();
}

// Standard Base64 of the given length ending in the given number of "=".
bool is_base64(const std::string& s, size_t length, size_t pads)
{
    // Checking the length first also protects the subtraction below: s.size() - pads cannot wrap
    // as long as the caller passes no more pads than characters.
    if (s.size() != length) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        // isalnum is undefined for negative values, which a plain char holding a byte above 0x7f
        // can give, hence the cast.
        const bool data = std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/';
        // The conditional picks the rule by position. With length 24 and 2 pads, indexes 0 to 21
        // must be data characters and indexes 22 and 23 must be "=".
        if (i < s.size() - pads ? !data : c != '=') return false;
    }
    return true;
}

// Scope guard for the simulated absence: it ends when the variable goes out of scope, even if an
// ASSERT returns early or an exception passes, so later tests get Argon2 back. It must be a named
// variable, since a temporary would end at once. The destructor sets false and does not restore an
// earlier value, so an inner guard would also end an outer one.
struct Argon2Absent {
    Argon2Absent() { sealcask::testing::simulate_argon2_absent(true); }
    ~Argon2Absent() { sealcask::testing::simulate_argon2_absent(false); }
};

}  // namespace

TEST(SealedFile, Argon2idLayoutIsOneExactLine)
{
    // Without Argon2 the seal below would fall back to PBKDF2 and the layout comparison would fail
    // for a misleading reason, so the test stops here first.
    ASSERT_TRUE(sealcask::HAS_ARGON2);
    const Json doc = sample_document();
    const std::string raw = encrypt_vault_dict(doc, "maître", "PRO");
    const Json file = qf::json_loads(raw);
    const std::string salt = field(file["kdf"], "salt_b64");
    const std::string nonce = field(file["cipher"], "nonce_b64");
    const std::string ciphertext = field(file["cipher"], "ciphertext_b64");
    const std::string tag = field(file["cipher"], "tag_b64");
    // The expected text is rebuilt around the four values read from the file and compared whole.
    // This pins member order, spacing and parameter values, so any change to the writer's layout
    // shows up here.
    EXPECT_EQ(raw, R"({"file_version": 14, "profile": "PRO", "kdf": {"algo": "Argon2id", "salt_b64": ")" + salt +
                       R"(", "time_cost": 3, "memory_cost": 65536, "parallelism": 4}, "cipher": {"algo": "AES-256-GCM", )"
                       R"("nonce_b64": ")" + nonce + R"(", "ciphertext_b64": ")" + ciphertext + R"(", "tag_b64": ")" +
                       tag + R"(", "aad": "Quillforge|PRO|14"}})");
    // Base64 gives 4 characters for each group of 3 bytes, rounded up. A 32-byte salt takes 11
    // groups, so 44 characters with one "="; a 12-byte nonce takes exactly 4 groups, so 16 without
    // padding; a 16-byte tag takes 6 groups, so 24 with two.
    EXPECT_TRUE(is_base64(salt, 44, 1));
    EXPECT_TRUE(is_base64(nonce, 16, 0));
    EXPECT_TRUE(is_base64(tag, 24, 2));
    // The ciphertext is as long as the plaintext: its Base64 has 4 x ceil(n / 3) characters.
    const size_t n = qf::json_dumps(doc).size();
    // For n = 100 this asks for 102 / 3 * 4 = 136 characters and (3 - 1) % 3 = 2 pads. The outer %
    // 3 turns the 3 that a multiple of three would give into 0.
    EXPECT_TRUE(is_base64(ciphertext, (n + 2) / 3 * 4, (3 - n % 3) % 3));
    EXPECT_EQ(sealcask::_b64d(salt).size(), 32u);
    EXPECT_EQ(raw.find('\n'), std::string::npos);

    EXPECT_EQ(decrypt_vault_bytes(raw, "maître"), doc);
    EXPECT_EQ(decrypt_vault_bytes(raw + "\n", "maître"), doc);  // a final line break does no harm
}

TEST(SealedFile, Pbkdf2LayoutWhenAskedOrWhenArgon2IsMissing)
{
    const Json doc = sample_document();
    // Shared by the three ways of getting a PBKDF2 seal, so that they are held to the same text,
    // salt size and iteration count.
    auto check = [&](const std::string& raw) {
        const Json file = qf::json_loads(raw);
        const std::string salt = field(file["kdf"], "salt_b64");
        const std::string nonce = field(file["cipher"], "nonce_b64");
        const std::string tag = field(file["cipher"], "tag_b64");
        EXPECT_EQ(raw, R"({"file_version": 14, "profile": "PERSO", "kdf": {"algo": "PBKDF2-HMAC-SHA256", "salt_b64": ")" +
                           salt + R"(", "iterations": 200000}, "cipher": {"algo": "AES-256-GCM", "nonce_b64": ")" +
                           nonce + R"(", "ciphertext_b64": ")" + field(file["cipher"], "ciphertext_b64") +
                           R"(", "tag_b64": ")" + tag + R"(", "aad": "Quillforge|PERSO|14"}})");
        // 24 characters with two pads stand for 16 bytes, half the salt of an Argon2id seal.
        EXPECT_TRUE(is_base64(salt, 24, 2));
        EXPECT_EQ(decrypt_vault_bytes(raw, "pw"), doc);
    };
    // This runs before the guard below exists, so it shows that the false argument alone selects
    // PBKDF2 while Argon2 is still available.
    check(encrypt_vault_dict(doc, "pw", "PERSO", false));

    Argon2Absent absent;
    check(encrypt_vault_dict(doc, "pw", "PERSO"));
    // Asking for Argon2 explicitly while it is missing is no error when sealing: the result is the
    // same PBKDF2 layout as with the default argument.
    check(encrypt_vault_dict(doc, "pw", "PERSO", true));
}

TEST(SealedFile, PlaintextKeepsUtf8AndOrder)
{
    // Open a PBKDF2 seal by hand to look at the plaintext's bytes.
    const Json doc = sample_document();
    const std::string raw = encrypt_vault_dict(doc, "pw", "PRO", false);
    const Json back = decrypt_vault_bytes(raw, "pw");
    // The texts are compared because Json equality treats 1 and 1.0 as the same number. A float
    // that came back as an integer would pass == but not this line.
    EXPECT_EQ(qf::json_dumps(back), qf::json_dumps(doc));
    EXPECT_NE(qf::json_dumps(back).find("éloïse"), std::string::npos);
    std::vector<std::string> keys;
    for (auto it = back.begin(); it != back.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"version", "entries", "timeline", "meta"}));
    // A writer or parser that sorted member names would put "alpha" first here.
    EXPECT_EQ(back["meta"].begin().key(), "zeta");
}

TEST(SealedFile, TwoSealsDifferOnlyInRandomFields)
{
    const Json doc = sample_document();
    const std::string a = encrypt_vault_dict(doc, "pw", "LAB", false);
    const std::string b = encrypt_vault_dict(doc, "pw", "LAB", false);
    const Json fa = qf::json_loads(a), fb = qf::json_loads(b);
    // The salt changes the key, so although password and document are the same, the nonce is not
    // the only thing that separates the two seals.
    EXPECT_NE(fa["kdf"]["salt_b64"], fb["kdf"]["salt_b64"]);
    for (const char* k : {"nonce_b64", "ciphertext_b64", "tag_b64"}) EXPECT_NE(fa["cipher"][k], fb["cipher"][k]);
    EXPECT_EQ(without_random_fields(a), without_random_fields(b));
}

TEST(SealedFile, DocumentWithoutEntriesGetsAnEmptyListAtTheEnd)
{
    const Json doc = Json{{"version", 14}, {"timeline", Json::array()}};
    // The missing member is appended after "timeline", whereas an "entries" of the wrong type is
    // replaced where it stands, as the entries_object.ksb test shows. The empty password is
    // accepted for sealing and for opening.
    const Json back = decrypt_vault_bytes(encrypt_vault_dict(doc, "", "PRO", false), "");
    EXPECT_EQ(qf::json_dumps(back), R"({"version": 14, "timeline": [], "entries": []})");
}

TEST(SealedFile, SealingSomethingElseThanAMapFails)
{
    // A JSON null is refused like the others and is not taken for an empty document.
    for (const Json& v : {Json::array({1, 2}), Json("text"), Json(nullptr), Json(3)}) {
        const auto got = catch_error([&] { encrypt_vault_dict(v, "pw", "PRO"); });
        EXPECT_EQ(got.kind, "TypeError");
        EXPECT_EQ(got.message, "vault_data doit être un dict");
    }
}

TEST(SealedFile, RefusesDocumentsThatCouldNotBeOpenedAgain)
{
    // Text that is not UTF-8, or a number JSON cannot hold, would seal a
    // vault that never opens again.
    Json bad_text = Json{{"entries", Json::array({Json{{"site", std::string("\xff\xfe")}}})}};
    EXPECT_EQ(catch_error([&] { encrypt_vault_dict(bad_text, "pw", "PRO", false); }).kind, "UnicodeEncodeError");
    // The dump() of nlohmann::json writes null for an infinite number, which would lose the value
    // without a word. The seal has to refuse it on its own account.
    Json bad_number = Json{{"score", std::numeric_limits<double>::infinity()}};
    const auto got = catch_error([&] { encrypt_vault_dict(bad_number, "pw", "PRO", false); });
    EXPECT_EQ(got.kind, "ValueError");
    EXPECT_EQ(got.message, "Out of range float values are not JSON compliant");
}

TEST(SealedFile, Pbkdf2FileIsSealedWithArgon2idNextTime)
{
    ASSERT_TRUE(sealcask::HAS_ARGON2);
    const Json doc = decrypt_vault_bytes(fixture("pbkdf2_perso.ksb"), FIXTURE_PBKDF2_PASSWORD);
    // The opened document carries nothing about how its file was derived, so the default choice of
    // the seal applies and the file moves from PBKDF2 to Argon2id.
    const Json resealed = qf::json_loads(encrypt_vault_dict(doc, FIXTURE_PBKDF2_PASSWORD, "PERSO"));
    EXPECT_EQ(resealed["kdf"]["algo"], "Argon2id");
}

TEST(IndependentFiles, OpenWithTheirPasswords)
{
    EXPECT_EQ(decrypt_vault_bytes(fixture("argon2id_pro.ksb"), "password"), fixture_document());
    EXPECT_EQ(decrypt_vault_bytes(fixture("pbkdf2_perso.ksb"), FIXTURE_PBKDF2_PASSWORD), fixture_document());
    // A file without an "aad" member is opened with no associated data. That works here because it
    // was encrypted that way; taking the member out of a file sealed with one fails the tag, as
    // the Tampering tests check.
    const Json no_aad = decrypt_vault_bytes(fixture("no_aad.ksb"), FIXTURE_PBKDF2_PASSWORD);
    EXPECT_EQ(no_aad["note"], "sans données associées");
}

TEST(IndependentFiles, WrongPasswordIsInvalidTagNeverLegacy)
{
    // The two wrong passwords are near misses, one differing in the case of a letter and one in a
    // lost accent, so a derivation that folded either would be caught.
    for (const auto& [name, password] : {std::pair{"argon2id_pro.ksb", "Password"}, std::pair{"pbkdf2_perso.ksb", "mot de passe e"}}) {
        const std::string raw = fixture(name);
        // This line also covers the case where nothing is thrown, which the try block below would
        // let pass in silence.
        EXPECT_THROW(decrypt_vault_bytes(raw, password), qf::InvalidTag);
        try {
            decrypt_vault_bytes(raw, password);
        } catch (const sealcask::LegacyVaultFormat&) {
            // This handler must stand before the one for qf::Error, which also catches
            // LegacyVaultFormat and would otherwise take it first.
            ADD_FAILURE() << "a wrong password must not read as an old file";
        } catch (const qf::Error& e) {
            EXPECT_STREQ(e.kind(), "InvalidTag");
        }
    }
}

TEST(IndependentFiles, EntriesThatAreNotAListBecomeAnEmptyListInPlace)
{
    const Json doc = decrypt_vault_bytes(fixture("entries_object.ksb"), FIXTURE_PBKDF2_PASSWORD);
    // "entries" stays between "version" and "timeline", and the member {"a": 1} it held is
    // dropped.
    EXPECT_EQ(qf::json_dumps(doc), R"({"version": 14, "entries": [], "timeline": []})");
}

TEST(IndependentFiles, DecryptedContentThatIsNotAMapFails)
{
    struct Case {
        const char* file;
        std::string kind;
        std::string message;  // empty: not checked
    };
    // These files pass the tag check and then fail one step further each: the bytes are not UTF-8,
    // the text is not JSON, or the value is not a map. The kinds are plain ones, unlike the same
    // defects in the outer file, which NotACurrentVaultFile expects as LegacyVaultFormat.
    const Case cases[] = {
        {"plaintext_list.ksb", "ValueError", "Le contenu déchiffré du coffre n'est pas un dict valide"},
        {"plaintext_not_utf8.ksb", "UnicodeDecodeError",
         "'utf-8' codec can't decode byte 0xff in position 0: invalid start byte"},
        {"plaintext_not_json.ksb", "JSONDecodeError", ""},
    };
    for (const auto& c : cases) {
        const auto got = catch_error([&] { decrypt_vault_bytes(fixture(c.file), FIXTURE_PBKDF2_PASSWORD); });
        EXPECT_EQ(got.kind, c.kind) << c.file;
        // An empty expectation skips the comparison, so for the JSON error just the kind is fixed
        // and the parser's wording may change.
        if (!c.message.empty()) {
            EXPECT_EQ(got.message, c.message) << c.file;
        }
    }
}

TEST(OpenErrors, NotACurrentVaultFile)
{
    struct Case {
        std::string raw;
        std::string message;
        // Kind of the error underneath, or empty when the refusal has none, as with an unsupported
        // version.
        std::string cause;
    };
    const std::string json_invalid = "Contenu de coffre non conforme V14 (JSON invalide)";
    const std::string missing = "Champs 'kdf' ou 'cipher' manquants dans le fichier de coffre";
    // The order of the checks shows in the results: text and JSON first, then the version, then
    // the presence of "kdf" and "cipher". A version of 14.0 counts as 14 and gets as far as the
    // missing members, while "14" as text, 14.5 and true are refused. An absent version and a null
    // one both read as None.
    const Case cases[] = {
        {"", json_invalid, "JSONDecodeError"},
        {"\xEF\xBB\xBF" + fixture("pbkdf2_perso.ksb"), json_invalid, "JSONDecodeError"},
        {"{\"file_version\": 14, \"x\": \"\xff\"}", json_invalid, "UnicodeDecodeError"},
        {"not json", json_invalid, "JSONDecodeError"},
        {"{\"file_version\": 13}", "Version de fichier non supportée : 13", ""},
        {"{\"file_version\": \"14\"}", "Version de fichier non supportée : '14'", ""},
        {"{\"profile\": \"PRO\"}", "Version de fichier non supportée : None", ""},
        {"{\"file_version\": null}", "Version de fichier non supportée : None", ""},
        {"{\"file_version\": 14.5}", "Version de fichier non supportée : 14.5", ""},
        {"{\"file_version\": true}", "Version de fichier non supportée : True", ""},
        {"{\"file_version\": 14}", missing, "KeyError"},
        {"{\"file_version\": 14.0, \"kdf\": {}}", missing, "KeyError"},
        {"{\"file_version\": 14, \"cipher\": {}}", missing, "KeyError"},
    };
    for (const auto& c : cases) {
        const auto got = catch_error([&] { decrypt_vault_bytes(c.raw, "pw"); });
        // The label is cut to 40 characters because the case with a byte order mark holds a whole
        // fixture.
        EXPECT_EQ(got.kind, "LegacyVaultFormat") << c.raw.substr(0, 40);
        EXPECT_EQ(got.message, c.message) << c.raw.substr(0, 40);
        EXPECT_EQ(cause_kind(got), c.cause) << c.raw.substr(0, 40);
    }
    // A handler for errors in general catches it.
    EXPECT_THROW(decrypt_vault_bytes("", "pw"), qf::Error);
}

// One member is damaged at a time, in a file whose version is right and whose "kdf" and "cipher"
// are present. The expected kind is therefore the error of the step that met the defect and not
// LegacyVaultFormat.
TEST(OpenErrors, StructuralDefectsArePlainErrors)
{
    const std::string raw = fixture("pbkdf2_perso.ksb");
    struct Case {
        const char* what;
        // Applied to a new parse of the fixture for each case, so defects do not add up.
        std::function<void(Json&)> change;
        std::string kind;
        std::string message;
    };
    // The iteration cases fix the edges of the range 1 to 10000000. The value false counts as 0.
    // 18446744073709551615 must not wrap to -1, and a text of 24 digits, too long for 64 bits, is
    // still quoted in full with its blanks trimmed. In "AAé=" the message names the character \xe9
    // and not its first UTF-8 byte. "QUI" is one character short of a Base64 group.
    const Case cases[] = {
        {"kdf not a map", [](Json& f) { f["kdf"] = Json::array(); }, "AttributeError",
         "'list' object has no attribute 'get'"},
        {"kdf algo not text", [](Json& f) { f["kdf"]["algo"] = 7; }, "AttributeError",
         "'int' object has no attribute 'lower'"},
        {"no salt", [](Json& f) { f["kdf"].erase("salt_b64"); }, "KeyError", "'salt_b64'"},
        {"salt not text", [](Json& f) { f["kdf"]["salt_b64"] = 12; }, "AttributeError",
         "'int' object has no attribute 'encode'"},
        {"salt not ASCII", [](Json& f) { f["kdf"]["salt_b64"] = "AAé="; }, "UnicodeEncodeError",
         "'ascii' codec can't encode character '\\xe9' in position 2: ordinal not in range(128)"},
        {"salt bad Base64", [](Json& f) { f["kdf"]["salt_b64"] = "QUI"; }, "Base64DecodeError", "Incorrect padding"},
        {"iterations null", [](Json& f) { f["kdf"]["iterations"] = nullptr; }, "TypeError",
         "int() argument must be a string, a bytes-like object or a real number, not 'NoneType'"},
        {"iterations list", [](Json& f) { f["kdf"]["iterations"] = Json::array(); }, "TypeError",
         "int() argument must be a string, a bytes-like object or a real number, not 'list'"},
        {"iterations text", [](Json& f) { f["kdf"]["iterations"] = "mille"; }, "ValueError",
         "invalid literal for int() with base 10: 'mille'"},
        {"iterations zero", [](Json& f) { f["kdf"]["iterations"] = 0; }, "ValueError",
         "Nombre d'itérations PBKDF2 invalide : 0 (accepté : de 1 à 10000000)"},
        {"iterations false", [](Json& f) { f["kdf"]["iterations"] = false; }, "ValueError",
         "Nombre d'itérations PBKDF2 invalide : 0 (accepté : de 1 à 10000000)"},
        {"iterations negative", [](Json& f) { f["kdf"]["iterations"] = -5; }, "ValueError",
         "Nombre d'itérations PBKDF2 invalide : -5 (accepté : de 1 à 10000000)"},
        {"iterations too many", [](Json& f) { f["kdf"]["iterations"] = 10000001; }, "ValueError",
         "Nombre d'itérations PBKDF2 invalide : 10000001 (accepté : de 1 à 10000000)"},
        {"iterations huge text", [](Json& f) { f["kdf"]["iterations"] = " 123456789012345678901234 "; }, "ValueError",
         "Nombre d'itérations PBKDF2 invalide : 123456789012345678901234 (accepté : de 1 à 10000000)"},
        {"iterations huge number", [](Json& f) { f["kdf"]["iterations"] = 18446744073709551615ULL; }, "ValueError",
         "Nombre d'itérations PBKDF2 invalide : 18446744073709551615 (accepté : de 1 à 10000000)"},
        {"cipher a list", [](Json& f) { f["cipher"] = Json::array(); }, "TypeError",
         "list indices must be integers or slices, not str"},
        {"cipher a number", [](Json& f) { f["cipher"] = 5; }, "TypeError", "'int' object is not subscriptable"},
        {"no nonce", [](Json& f) { f["cipher"].erase("nonce_b64"); }, "KeyError", "'nonce_b64'"},
        {"no ciphertext", [](Json& f) { f["cipher"].erase("ciphertext_b64"); }, "KeyError", "'ciphertext_b64'"},
        {"no tag", [](Json& f) { f["cipher"].erase("tag_b64"); }, "KeyError", "'tag_b64'"},
        {"tag not text", [](Json& f) { f["cipher"]["tag_b64"] = nullptr; }, "AttributeError",
         "'NoneType' object has no attribute 'encode'"},
        {"aad a number", [](Json& f) { f["cipher"]["aad"] = 3; }, "AttributeError",
         "'int' object has no attribute 'encode'"},
        {"short tag", [](Json& f) { f["cipher"]["tag_b64"] = sealcask::_b64e("12345678"); }, "ValueError",
         "Authentication tag must be 16 bytes or longer."},
        {"short nonce", [](Json& f) { f["cipher"]["nonce_b64"] = sealcask::_b64e("1234"); }, "ValueError",
         "initialization_vector must be between 8 and 128 bytes (64 and 1024 bits)."},
        {"top level a list", [](Json& f) { f = Json::array({1}); }, "AttributeError",
         "'list' object has no attribute 'get'"},
    };
    for (const auto& c : cases) {
        // The right password is used, so a file whose defect lies in the cipher members gets
        // through the derivation and fails on the defect itself and not on the tag.
        const auto got = catch_error([&] { open_changed(raw, c.change, FIXTURE_PBKDF2_PASSWORD); });
        EXPECT_EQ(got.kind, c.kind) << c.what;
        EXPECT_EQ(got.message, c.message) << c.what;
    }
}

TEST(OpenErrors, LargeTextNotUtf8NamesItsFirstBadByte)
{
    // A decrypted text of a few megabytes is checked in stretches: the
    // first bad sequence is named wherever it lies, stretch edges included,
    // and sequences across an edge are read whole.
    const std::string head = R"({"entries": [], "note": ")";
    std::string text = head;
    while (text.size() < 3000000) text += "é€𝄞a";  // groups of 2 + 3 + 4 + 1 bytes
    // The loop adds whole groups of 10 bytes, so the last group starts exactly 10 bytes before the
    // end.
    const size_t last_group = text.size() - 10;
    // encrypt_vault_text seals the text as given, which is what lets broken UTF-8 into a vault
    // here; encrypt_vault_dict would refuse it. The open is then the first step to meet the
    // defect.
    auto open_error = [](const std::string& plaintext) {
        return catch_error([&] { decrypt_vault_bytes(sealcask::encrypt_vault_text(plaintext, "pw", "PRO", false), "pw"); });
    };
    // Texts of a few lengths, so that stretch edges fall inside characters.
    for (const size_t pad : {0, 8, 16, 24, 32}) {
        // The blanks go inside the "note" string, so the text stays valid JSON while its length,
        // and with it the place of the stretch edges, shifts.
        EXPECT_EQ(open_error(text + std::string(pad, ' ') + R"("})").kind, "none") << pad;
    }
    // Eight blanks and two closing characters put 10 bytes after the last group, so n - 20 in the
    // list below is exactly where that group starts.
    text += std::string(8, ' ') + R"("})";
    const size_t n = text.size();
    // Rounds a position down to the start of its 10-byte group. The head is 25 bytes long, so 48
    // gives 48 - 23 % 10 = 45. The position must not lie before the end of the head, or the
    // unsigned subtraction would wrap.
    auto group_at = [&](size_t at) { return at - (at - head.size()) % 10; };
    // Overwrites bytes without changing the length, so positions worked out on the intact text
    // still hold. The text is taken by value and the original stays as it was.
    auto with = [&](std::string t, size_t at, std::string_view bytes) { return t.replace(at, bytes.size(), bytes); };

    struct Case {
        std::string plaintext;
        std::string message;
    };
    std::vector<Case> cases;
    for (size_t near : {head.size(), n / 8 * 3, n / 8 * 3 + 1, n / 4 + 2, n / 2, n - 20}) {
        const size_t at = group_at(near);
        // The first byte of "é" is replaced, and 0xff cannot start a character, so the message
        // names that single position.
        cases.push_back({with(text, at, "\xff"),
                         "'utf-8' codec can't decode byte 0xff in position " + std::to_string(at) + ": invalid start byte"});
        // Two bytes into the group lies "€", which is e2 82 ac. With its third byte turned into z,
        // the first two are a broken start, so the message names the range from at + 2 to at + 3.
        cases.push_back({with(text, at + 2, "\xe2\x82z"), "'utf-8' codec can't decode bytes in position " +
                                                              std::to_string(at + 2) + "-" + std::to_string(at + 3) +
                                                              ": invalid continuation byte"});
    }
    // Two defects: the earlier one is named.
    const size_t early = group_at(n / 8) + 5, late = group_at(n / 8 * 7);
    // The later defect is placed first and the earlier one second, which does not matter as
    // lengths stay the same. Offset 5 is the first byte of the four-byte character, after 2 + 3
    // bytes, and 0xc0 cannot start one. If stretches are checked out of order, the lower position
    // must still win.
    cases.push_back({with(with(text, late, "\xff"), early, "\xc0"),
                     "'utf-8' codec can't decode byte 0xc0 in position " + std::to_string(early) + ": invalid start byte"});
    // Cut inside the last character.
    cases.push_back({text.substr(0, last_group + 5) + "\xf0\x9d\x84", "'utf-8' codec can't decode bytes in position " +
                                                                         std::to_string(last_group + 5) + "-" +
                                                                         std::to_string(last_group + 7) +
                                                                         ": unexpected end of data"});
    for (const auto& c : cases) {
        const auto caught = open_error(c.plaintext);
        EXPECT_EQ(caught.kind, "UnicodeDecodeError") << c.message;
        EXPECT_EQ(caught.message, c.message);
    }
}

TEST(OpenErrors, Argon2idFiles)
{
    const std::string raw = fixture("argon2id_pro.ksb");
    // A 16-byte salt.
    auto got = catch_error([&] {
        // Sixteen bytes is the salt size of a PBKDF2 seal, but the size allowed depends on the
        // algorithm named in "kdf", and the right password does not help.
        open_changed(raw, [](Json& f) { f["kdf"]["salt_b64"] = sealcask::_b64e(std::string(16, 'A')); }, "password");
    });
    EXPECT_EQ(got.kind, "ValueError");
    EXPECT_EQ(got.message, "Salt Argon2 doit faire 32 bytes, reçu 16");

    // Declared after the salt check on purpose, since that one needs Argon2 to be present.
    Argon2Absent absent;
    // Unlike a seal, an open cannot fall back to PBKDF2: the key was derived with Argon2id, and
    // another derivation would give a different key and a misleading InvalidTag.
    got = catch_error([&] { decrypt_vault_bytes(raw, "password"); });
    EXPECT_EQ(got.kind, "RuntimeError");
    EXPECT_EQ(got.message, "Argon2 non disponible. Installez: sudo apt-get install libargon2-1\n"
                           "Ce vault nécessite Argon2id pour être ouvert.");
}

TEST(OpenErrors, DerivationRunsBeforeCipherMembersAreRead)
{
    // With Argon2 missing, a file without cipher members fails on the key.
    Argon2Absent absent;
    const auto got = catch_error([&] {
        // An empty map still counts as a present "cipher", so the file passes the check for
        // missing members. Were the cipher members read first, the error would be a KeyError for
        // the nonce.
        open_changed(fixture("argon2id_pro.ksb"), [](Json& f) { f["cipher"] = Json::object(); }, "password");
    });
    EXPECT_EQ(got.kind, "RuntimeError");
}

TEST(OpenErrors, KeyParametersReadAheadNeverDecideTheKey)
{
    // The derivation may start from the "kdf" member found at the front of
    // the text; the key used is still the one the whole file gives.
    const Json doc = sample_document();
    const std::string raw = encrypt_vault_dict(doc, "pw", "PRO");
    const std::size_t kdf_at = raw.find("\"kdf\": ");
    const std::size_t cipher_at = raw.find(", \"cipher\": ");
    ASSERT_NE(kdf_at, std::string::npos);
    ASSERT_NE(cipher_at, std::string::npos);
    const std::string kdf_member = raw.substr(kdf_at, cipher_at - kdf_at);  // "kdf": {...}
    // Skips the comma and blank before the member and leaves out the last character of the file,
    // the brace that closes the outer map, so the pieces can be joined in another order.
    const std::string cipher_member = raw.substr(cipher_at + 2, raw.size() - 1 - (cipher_at + 2));
    const std::string other_salt = sealcask::_b64e(std::string(32, 'Z'));
    std::string wrong_kdf = kdf_member;
    // The 13 characters are the quoted name, the colon, the blank and the opening quote, so
    // salt_at is the first character of the value.
    const std::size_t salt_at = wrong_kdf.find("\"salt_b64\": \"") + 13;
    // The replacement also stands for 32 bytes. A salt of another size would be refused for its
    // length before the key could be put to the test.
    wrong_kdf.replace(salt_at, wrong_kdf.find('"', salt_at) - salt_at, other_salt);
    const std::string head = raw.substr(0, kdf_at);  // {"file_version": 14, "profile": "PRO", 

    const struct {
        const char* name;
        std::string text;
        const char* outcome;  // "opens" or the error kind
    } cases[] = {
        {"another salt first, the right one repeated later", head + wrong_kdf + ", " + kdf_member + ", " + cipher_member + "}",
         "opens"},
        {"the right salt first, another one repeated later", head + kdf_member + ", " + wrong_kdf + ", " + cipher_member + "}",
         "InvalidTag"},
        {"the cipher before the key parameters", head + cipher_member + ", " + kdf_member + "}", "opens"},
        {"the member name written with an escape", head + "\"k\\u0064f\"" + kdf_member.substr(5) + ", " + cipher_member + "}",
         "opens"},
        {"the file cut after the key parameters", raw.substr(0, cipher_at + 20), "LegacyVaultFormat"},
    };
    for (const auto& c : cases) {
        if (std::string(c.outcome) == "opens") {
            EXPECT_EQ(decrypt_vault_bytes(c.text, "pw"), doc) << c.name;
        } else {
            EXPECT_EQ(catch_error([&] { decrypt_vault_bytes(c.text, "pw"); }).kind, c.outcome) << c.name;
        }
    }
    // Taking the bytes over opens them the same way.
    EXPECT_EQ(sealcask::decrypt_owned_vault_bytes(raw, "pw"), doc);
}

// The changed files remain well formed, so the steps before decryption accept them and the tag is
// what refuses them.
TEST(Tampering, AuthenticatedContentChangesFailTheTag)
{
    const std::string raw = fixture("pbkdf2_perso.ksb");
    // An "aad" that is absent, null or empty means no associated data, which does not match what
    // the fixture was sealed with. Changing or removing the iterations gives another key, and the
    // replaced nonce has a valid length of 12 bytes.
    const std::function<void(Json&)> changes[] = {
        [](Json& f) { f["cipher"]["aad"] = "Quillforge|PRO|14"; },
        [](Json& f) { f["cipher"].erase("aad"); },
        [](Json& f) { f["cipher"]["aad"] = nullptr; },
        [](Json& f) { f["cipher"]["aad"] = ""; },
        [](Json& f) {
            std::string ct = sealcask::_b64d(f["cipher"]["ciphertext_b64"].get<std::string>());
            // One flipped bit leaves the length as it was. In GCM it would flip just the same bit
            // of the plaintext, so without the tag check the change could go unnoticed.
            ct[3] = static_cast<char>(ct[3] ^ 1);
            f["cipher"]["ciphertext_b64"] = sealcask::_b64e(ct);
        },
        [](Json& f) {
            std::string tag = sealcask::_b64d(f["cipher"]["tag_b64"].get<std::string>());
            // The last byte of the tag is changed, so a comparison that stopped short of all 16
            // bytes would be caught.
            tag[15] = static_cast<char>(tag[15] ^ 0x80);
            f["cipher"]["tag_b64"] = sealcask::_b64e(tag);
        },
        [](Json& f) { f["kdf"]["iterations"] = 1001; },
        [](Json& f) { f["kdf"].erase("iterations"); },  // then 200000 iterations
        [](Json& f) { f["cipher"]["nonce_b64"] = sealcask::_b64e("0123456789ab"); },
    };
    int i = 0;
    for (const auto& change : changes) {
        EXPECT_EQ(catch_error([&] { open_changed(raw, change, FIXTURE_PBKDF2_PASSWORD); }).kind, "InvalidTag")
            << "change " << i++;
    }
}

TEST(Tampering, IgnoredMembersDoNotStopTheOpen)
{
    const std::string raw = fixture("pbkdf2_perso.ksb");
    // The profile is protected through the copy of it in "aad" and not by its own member, which
    // may be changed or removed. Iterations are converted like int() in Python: "1000" and " +1000
    // " are accepted, and 1000.9 becomes 1000, so these cases end with the fixture's own key.
    const std::function<void(Json&)> changes[] = {
        [](Json& f) { f["profile"] = "LAB"; },
        [](Json& f) { f.erase("profile"); },
        [](Json& f) { f["kdf"]["time_cost"] = 9; },
        [](Json& f) { f["cipher"]["algo"] = "ChaCha20"; },
        [](Json& f) { f["extra"] = Json{{"x", 1}}; },
        [](Json& f) { f["file_version"] = 14.0; },
        [](Json& f) { f["kdf"]["iterations"] = "1000"; },
        [](Json& f) { f["kdf"]["iterations"] = " +1000 "; },
        [](Json& f) { f["kdf"]["iterations"] = 1000.9; },  // cut toward zero
        [](Json& f) {  // Base64 with blanks and line breaks
            // Characters outside the standard alphabet are skipped when decoding. That includes
            // "-", which must not be read as the URL-safe form of "+", or the tag would come out
            // different.
            f["cipher"]["tag_b64"] = " " + f["cipher"]["tag_b64"].get<std::string>().insert(4, "\n-");
        },
    };
    int i = 0;
    for (const auto& change : changes) {
        EXPECT_EQ(open_changed(raw, change, FIXTURE_PBKDF2_PASSWORD), fixture_document()) << "change " << i++;
    }
    // Argon2id parameters stored in the file are not read.
    EXPECT_EQ(open_changed(fixture("argon2id_pro.ksb"),
                           [](Json& f) {
                               f["kdf"]["memory_cost"] = 8;
                               f["kdf"]["parallelism"] = 1;
                               // "argon2" is accepted as another name for the algorithm, and the
                               // open still uses the parameters that the fixture's key was made
                               // with.
                               f["kdf"]["algo"] = "argon2";
                           },
                           "password"),
              fixture_document());
}

TEST(Tampering, MissingIterationsMeans200000)
{
    Json doc = sample_document();
    const std::string raw = encrypt_vault_dict(doc, "pw", "PRO", false);
    // The seal used 200000 iterations, so dropping the member leaves the key unchanged. The same
    // removal in the fixture, made with 1000, fails the tag in the test above.
    EXPECT_EQ(open_changed(raw, [](Json& f) { f["kdf"].erase("iterations"); }, "pw"), doc);
}

TEST(SealedFile, SealsAndOpensOnSeveralThreadsAtOnce)
{
    const Json doc = sample_document();
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int t = 0; t < 4; ++t) {
        // The loop counter is captured by value because it moves on while the threads run. What is
        // captured by reference outlives them, since they are joined before the test ends.
        threads.emplace_back([&, t] {
            const std::string profile = t % 2 == 0 ? "PRO" : "LAB";
            // Passwords and profiles differ between threads, so a key or buffer shared by mistake
            // would make an open fail or return the wrong document.
            const std::string raw = encrypt_vault_dict(doc, "pw" + std::to_string(t), profile, false);
            const bool sealed_ok = decrypt_vault_bytes(raw, "pw" + std::to_string(t)) == doc;
            const bool fixture_ok = decrypt_vault_bytes(fixture("pbkdf2_perso.ksb"), FIXTURE_PBKDF2_PASSWORD) ==
                                    fixture_document();
            if (sealed_ok && fixture_ok) ++good;
        });
    }
    // Joining comes before the counter is read, otherwise threads still at work would be missed.
    for (auto& th : threads) th.join();
    EXPECT_EQ(good.load(), 4);
}

TEST(SealedFile, LargeDocumentsAreWrittenAndCheckedAsSmallOnesAre)
{
    // A document whose entries are written on several threads: the same
    // text as the one-line writer gives, and the first defect in the
    // document's order is the one reported.
    Json doc = sample_document();
    // This reference points into doc. An ordered_json map keeps its members in a vector, so adding
    // a member to doc while the reference is in use could move the list and leave it dangling.
    Json& entries = doc["entries"];
    // With the entry already in the sample the list has 6001 entries, so index 6000, used by the
    // last defect below, is the final one.
    for (int i = 0; i < 6000; ++i) {
        entries.push_back(Json{{"id", i},
                               {"service", "Service \"" + std::to_string(i) + "\" é"},
                               {"tags", Json::array({"a", Json::array({i, 0.5})})},
                               {"empty", Json::object()}});
    }
    const std::string text = sealcask::vault_document_text(doc);
    // Text equality is a stricter check than comparing parsed values, since it also covers
    // spacing, member order and how numbers are written.
    EXPECT_EQ(text, qf::json_dumps(doc));
    EXPECT_EQ(decrypt_vault_bytes(sealcask::encrypt_vault_text(text, "pw", "PRO"), "pw"), doc);

    struct Defect {
        const char* name;
        // Takes the document by value, so a defect is put into a copy and doc stays whole for the
        // next one.
        std::function<Json(Json)> damage;
        const char* kind;
    };
    // The first two cases swap the order of the same two defects and expect the kind to follow. A
    // writer that reported whichever thread failed first would sometimes give the other kind. The
    // third puts the defect outside the entries, ahead of the part that is divided up.
    const Defect defects[] = {
        {"an early fraction out of range before a later bad text",
         [](Json d) {
             d["entries"][100]["x"] = std::numeric_limits<double>::infinity();
             d["entries"][5000]["y"] = std::string("\xff");
             return d;
         },
         "ValueError"},
        {"an early bad text before a later fraction out of range",
         [](Json d) {
             d["entries"][2]["y"] = std::string("\xff");
             d["entries"][5999]["x"] = std::numeric_limits<double>::infinity();
             return d;
         },
         "UnicodeEncodeError"},
        {"a bad member name before the entries",
         [](Json d) {
             Json reordered = Json::object();
             // An ordered_json appends new members, so the bad name has to be added before the
             // others are copied in to come first.
             reordered[std::string("\xfe")] = 1;
             for (auto it = d.begin(); it != d.end(); ++it) reordered[it.key()] = it.value();
             return reordered;
         },
         "UnicodeEncodeError"},
        {"bytes in the last entry",
         [](Json d) {
             // A binary value has no form in JSON, so it is refused by type and not written in
             // some way of the library's own.
             d["entries"][6000]["b"] = Json::binary({1, 2});
             return d;
         },
         "TypeError"},
    };
    for (const auto& defect : defects) {
        const Json damaged = defect.damage(doc);
        EXPECT_EQ(catch_error([&] { sealcask::vault_document_text(damaged); }).kind, defect.kind) << defect.name;
        // The full seal must report the same kind as the text writer alone, although it also has a
        // key to derive.
        EXPECT_EQ(catch_error([&] { encrypt_vault_dict(damaged, "pw", "PRO", false); }).kind, defect.kind)
            << defect.name;
    }
    EXPECT_EQ(catch_error([] { sealcask::vault_document_text(Json::array()); }).kind, "TypeError");
}

TEST(SealedFile, LargeSealIsHandedOnInOrderAsItIsLaidOut)
{
    // Over a megabyte of text in several pieces: encrypted and written as
    // Base64 in stretches whose edges fall inside the pieces and inside
    // Base64 groups.
    Json doc = sample_document();
    for (int i = 0; i < 6000; ++i) {
        // The varying lengths, i % 97 and 50 + i % 13, keep entries from lining up with the
        // stretches. The line breaks are written as two characters each, so the text is longer
        // than the values.
        doc["entries"].push_back(Json{{"id", i},
                                      {"service", "Service é " + std::string(static_cast<size_t>(i % 97), 'x')},
                                      {"note", std::string(static_cast<size_t>(50 + i % 13), '\n')}});
    }
    std::vector<std::string> parts;
    const std::string raw = encrypt_vault_dict(doc, "pw", "PRO", false, [&](std::string_view part) {
        // A part is a view handed in for the call, so its characters are copied into the list here
        // and can be joined afterwards.
        parts.emplace_back(part);
    });
    ASSERT_GT(parts.size(), 4u);
    std::string joined;
    for (const auto& part : parts) joined += part;
    EXPECT_EQ(joined, raw);
    // The 19 characters are the quoted name, the colon, the blank and the opening quote. The first
    // part is thus everything before the ciphertext and holds none of it.
    EXPECT_EQ(parts.front(), raw.substr(0, raw.find("\"ciphertext_b64\": \"") + 19));
    const Json file = qf::json_loads(raw);
    const size_t n = qf::json_dumps(doc).size();
    ASSERT_GT(n, 1000000u);
    EXPECT_TRUE(is_base64(field(file["cipher"], "ciphertext_b64"), (n + 2) / 3 * 4, (3 - n % 3) % 3));
    EXPECT_EQ(decrypt_vault_bytes(raw, "pw"), doc);
    EXPECT_EQ(decrypt_vault_bytes(sealcask::encrypt_vault_text(qf::json_dumps(doc), "pw", "PRO"), "pw"), doc);

    // One character changed deep in the ciphertext: refused by the tag.
    std::string tampered = raw;
    // The ciphertext takes about 4n / 3 characters, so n characters in is roughly three quarters
    // of the way through, well away from the padding.
    const size_t at = raw.find("\"ciphertext_b64\": \"") + 19 + n;
    // The replacement differs from the old character and is valid Base64, so decoding succeeds and
    // the defect is left for the tag to find.
    tampered[at] = tampered[at] == 'A' ? 'B' : 'A';
    EXPECT_EQ(catch_error([&] { decrypt_vault_bytes(tampered, "pw"); }).kind, "InvalidTag");

    // A sink that fails stops the seal with its error.
    int calls = 0;
    const auto failed = catch_error([&] {
        encrypt_vault_dict(doc, "pw", "PRO", false, [&](std::string_view) {
            // The failure comes on the third call, in the middle of the output. The count checked
            // below shows that the sink is not called again after it has thrown.
            if (++calls == 3) throw qf::OSError("[Errno 28] No space left on device");
        });
    });
    EXPECT_EQ(failed.kind, "OSError");
    EXPECT_EQ(calls, 3);
}

TEST(SealedFile, VeryLargeDocumentsWrittenAfterTheKeyAreTheSameFile)
{
    // Past some tens of thousands of entries the text is written once the
    // key is derived rather than meanwhile: the same document comes back,
    // with either derivation, and a defect is reported as before.
    Json doc = sample_document();
    for (int i = 0; i < 30000; ++i) doc["entries"].push_back(Json{{"id", i}, {"service", "S é " + std::to_string(i)}});
    for (const bool argon2 : {true, false}) {
        EXPECT_EQ(decrypt_vault_bytes(encrypt_vault_dict(doc, "pw", "PRO", argon2), "pw"), doc) << argon2;
    }
    Json damaged = doc;
    // With the sample's own entry in front, index 29999 is the last but one, so nearly the whole
    // text has to be gone through to find this defect.
    damaged["entries"][29999]["y"] = std::string("\xff");
    EXPECT_EQ(catch_error([&] { encrypt_vault_dict(damaged, "pw", "PRO"); }).kind, "UnicodeEncodeError");
}

TEST(Tampering, LargeCiphertextTextIsDecodedAsAWholeTextIs)
{
    // The Base64 of a large file is decoded in stretches; any text that is
    // not clean groups throughout gets exactly what decoding it whole gives.
    Json doc = sample_document();
    for (int i = 0; i < 40000; ++i) doc["entries"].push_back(Json{{"id", i}, {"note", "é" + std::to_string(i * 7)}});
    const std::string raw = encrypt_vault_dict(doc, "pw", "PRO", false);
    const Json file = qf::json_loads(raw);
    const std::string text = field(file["cipher"], "ciphertext_b64");
    ASSERT_GT(text.size(), 1500000u);
    // Decoding the untouched text in one go gives the bytes that the variants are measured against
    // below.
    const std::string bytes = sealcask::_b64d(text);
    // The length is a multiple of 4, so half of it is even and adding 1 gives an odd offset, which
    // falls inside a Base64 group and not between two.
    const size_t mid = text.size() / 2 + 1;
    // Around where the stretches end and the last few groups begin.
    const size_t late = (text.size() - 4100) / 4 * 4 + 2;
    // 100 characters before the end is a group boundary, so the line break goes between two
    // groups. The padding variant adds 2 to put "==" after two data characters, where it would
    // properly close a group.
    const size_t last = text.size() - 100;
    const std::vector<std::pair<const char*, std::string>> variants = {
        {"padding near the end", text.substr(0, late) + "==" + text.substr(late)},
        {"a line break near the end", text.substr(0, late) + "\n" + text.substr(late)},
        {"a line break among the last groups", text.substr(0, last) + "\n" + text.substr(last)},
        {"padding among the last groups", text.substr(0, last / 4 * 4 + 2) + "==" + text.substr(last / 4 * 4 + 2)},
        {"a line break inside", text.substr(0, mid) + "\n" + text.substr(mid)},
        {"a stray character inside", text.substr(0, mid) + "*" + text.substr(mid)},
        {"a character missing inside", text.substr(0, mid) + text.substr(mid + 1)},
        {"a non-ASCII character inside", text.substr(0, mid) + "é" + text.substr(mid)},
        {"padding inside", text.substr(0, mid / 4 * 4 + 2) + "==" + text.substr(mid / 4 * 4 + 2)},
        {"a character missing at the end", text.substr(0, text.size() - 1)},
    };
    for (const auto& [name, variant] : variants) {
        Json changed = file;
        changed["cipher"]["ciphertext_b64"] = variant;
        // The comparison sits inside the call, so a variant that opens must also give the right
        // document, and one that fails leaves its error in got.
        const auto got = catch_error([&] { EXPECT_EQ(decrypt_vault_bytes(qf::json_dumps(changed), "pw"), doc); });
        std::string decoded;
        // The reference result is computed from the variant itself and not written down per case,
        // so the table needs no expected outcomes.
        const auto whole = catch_error([&] { decoded = sealcask::_b64d(variant); });
        if (whole.kind != "none") {
            EXPECT_EQ(got.kind, whole.kind) << name;
            EXPECT_EQ(got.message, whole.message) << name;
        } else {
            // A variant that decodes has two possible ends: skipped characters leave the same
            // bytes and the file opens, while different bytes, such as a text cut short at inner
            // padding, must be refused by the tag.
            EXPECT_EQ(got.kind, decoded == bytes ? "none" : "InvalidTag") << name;
        }
    }
}

TEST(SealedFile, ProfileTextIsWrittenAsJsonAndAuthenticated)
{
    const Json doc = sample_document();
    // The profile is é"\/ once the C++ escapes are read. The quote and the backslash need escaping
    // again in the file, both in "profile" and in "aad".
    const std::string raw = encrypt_vault_dict(doc, "pw", "é\"\\/", false);
    const Json file = qf::json_loads(raw);
    EXPECT_EQ(file["profile"], "é\"\\/");
    EXPECT_EQ(file["cipher"]["aad"], "Quillforge|é\"\\/|14");
    // The open authenticates the "aad" text as parsed, so success shows that the seal used the
    // plain profile and not its escaped form.
    EXPECT_EQ(decrypt_vault_bytes(raw, "pw"), doc);
}
