// Truncated and mutated export files: every reader answers with records or
// a clear error, never a crash (the test build runs under AddressSanitizer
// and UndefinedBehaviorSanitizer). A fixed number of inputs runs by
// default; QF_FUZZ_INPUTS=<n> runs n mutated inputs per fixture instead.
#include "components/import_readers.h"

#include "components/import_fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace qf::components {
namespace {

using testing::fixture_bytes;

std::size_t inputs_per_fixture()
{
    // Text that is no number converts to 0, so it falls back to the default just as 0 and negative
    // values do. Digits followed by other text count: "12x" gives 12.
    if (const char* n = std::getenv("QF_FUZZ_INPUTS")) {
        const long v = std::strtol(n, nullptr, 10);
        if (v > 0) return static_cast<std::size_t>(v);
    }
    return 60;
}

const Json& some_vault()
{
    // Beside an ordinary entry stand one with a number as its password, a null and a bare text, so
    // the comparison with the existing vault also meets records of the wrong shape.
    static const Json vault = Json::parse(R"([{"service": "github.com", "username": "alice", "password": "x"},
                                              {"site": "Example.com", "password": 12}, null, "text"])");
    return vault;
}

// Reads `input` with every reader and runs what the wizard runs after a
// read; returns how the input ended ("ok" or the error kind).
void run_all_readers(const std::string& input)
{
    // Each input goes to all three readers, so the CSV reader also meets XML and the JSON reader
    // CSV. The lambdas give the readers one common signature, as some of them also take an
    // optional stop flag.
    const std::function<ImportData(std::string_view)> readers[] = {
        [](std::string_view b) { return read_csv(b); }, [](std::string_view b) { return read_bitwarden_json(b); },
        [](std::string_view b) { return read_keepass_xml(b); }};
    for (const auto& reader : readers) {
        try {
            const ImportData data = reader(input);
            const Detection detection = detect_source(data.columns);
            // With no source recognised the run goes on as a custom CSV, so the steps after
            // detection are tried in that case too.
            const std::string source = detection.detected() ? std::string(*detection.detected()) : "custom_csv";
            const ImportPreview preview = parse_entries(&data, guess_mapping(data.columns), source, some_vault());
            for (const auto& e : preview.preview_entries) {
                // A failed assertion returns from this function only, which is why it returns
                // void; the calling loop goes on with the next input.
                ASSERT_FALSE(e.service.empty());
                ASSERT_FALSE(e.password.empty());
                ASSERT_FALSE(e.category.empty());
            }
        } catch (const qf::Error& e) {
            // An error of the program's own is a valid answer as long as it has a message to show.
            ASSERT_FALSE(e.message().empty()) << e.kind() << " without a text";
        }
        // Anything else (a standard exception, a crash) fails the test.
    }
}

std::string mutate(const std::string& base, std::mt19937& rng)
{
    // Separators, quotes and brackets of the three formats, then bytes that break UTF-8 or belong
    // to a byte-order mark. The NUL is appended apart because a string built from a literal stops
    // at the first one.
    static const std::string interesting = std::string("\",\n\r<>&;{}[]:/\\\xff\xc3\xef\xbb\xbf") + std::string(1, '\0');
    std::string s = base;
    const int edits = 1 + static_cast<int>(rng() % 4);
    // An earlier edit may have emptied the text, and taking a remainder by a size of zero is
    // undefined, so the loop ends there.
    for (int i = 0; i < edits && !s.empty(); ++i) {
        const std::size_t at = rng() % s.size();
        // Overwrites a byte, inserts a telling one, removes up to 16, repeats a piece of up to 32
        // bytes elsewhere, or cuts the text off. Counts that run past the end are clamped by the
        // string itself.
        switch (rng() % 5) {
        case 0: s[at] = static_cast<char>(rng() % 256); break;
        case 1: s.insert(at, 1, interesting[rng() % interesting.size()]); break;
        case 2: s.erase(at, 1 + rng() % 16); break;
        case 3: s.insert(at, s.substr(rng() % s.size(), 1 + rng() % 32)); break;
        default: s.resize(at); break;
        }
    }
    return s;
}

TEST(ImportFuzz, TruncatedFixturesGiveRecordsOrAClearError)
{
    for (const char* name : {"chrome.csv", "firefox.csv", "lastpass.csv", "1password.csv", "keepass1.csv",
                             "bitwarden.json", "bitwarden_encrypted.json", "keepass2.xml"}) {
        SCOPED_TRACE(name);
        const std::string bytes = fixture_bytes(name);
        // Gives about 40 evenly spaced cuts. The minimum of 1 matters for files under 40 bytes,
        // where a step of 0 would never end the loop. A file of 1000 bytes is cut at 0, 25, 50 and
        // so on up to 1000.
        const std::size_t step = std::max<std::size_t>(1, bytes.size() / 40);
        for (std::size_t len = 0; len <= bytes.size(); len += step) run_all_readers(bytes.substr(0, len));
    }
}

TEST(ImportFuzz, MutatedFixturesGiveRecordsOrAClearError)
{
    // One generator runs through all the fixtures, so changing the number of inputs also changes
    // the mutations of the later files.
    std::mt19937 rng(20240517);
    const std::size_t count = inputs_per_fixture();
    for (const char* name : {"chrome.csv", "lastpass.csv", "keepass1.csv", "bitwarden.json", "keepass2.xml"}) {
        SCOPED_TRACE(name);
        const std::string bytes = fixture_bytes(name);
        for (std::size_t i = 0; i < count; ++i) run_all_readers(mutate(bytes, rng));
    }
}

TEST(ImportFuzz, PathologicalShapesDoNotExhaustTheStack)
{
    // A reader that calls itself once per level would need 200,000 stack frames here.
    const std::size_t depth = 200000;
    run_all_readers(std::string(depth, '[') + std::string(depth, ']'));
    run_all_readers("{\"items\": " + std::string(depth, '[') + std::string(depth, ']') + "}");
    std::string nested;
    for (std::size_t i = 0; i < depth / 4; ++i) nested += "<Group>";
    run_all_readers("<KeePassFile><Root>" + nested);
    // The closing tags are added to the same text, so the groups are tried first left open and
    // then properly closed.
    for (std::size_t i = 0; i < depth / 4; ++i) nested += "</Group>";
    run_all_readers("<KeePassFile><Root>" + nested + "</Root></KeePassFile>");
    // A quoted value that is never closed, running to the end of the file.
    run_all_readers("name,password\n\"" + std::string(1 << 20, 'x'));
    run_all_readers(std::string(1 << 16, ','));
}

}  // namespace
}  // namespace qf::components
