// Hostile import files, generated here at a size that still shows the fault:
// what the readers keep grows with the file, not with the header's width or
// the groups' depth, and every stated limit is refused with an error that
// names it, in the user's language.
#include "components/import_readers.h"

#include "core/settings_manager.h"
#include "support/temp_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace qf::components {
namespace {

// The callback gets the index from 0, so parts can differ or leave out the first separator.
std::string repeat(std::size_t n, const std::function<std::string(std::size_t)>& part)
{
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += part(i);
    return out;
}

// The names are all distinct: 3 gives c0,c1,c2 and a newline.
std::string csv_header(std::size_t columns)
{
    return repeat(columns, [](std::size_t i) { return (i ? ",c" : "c") + std::to_string(i); }) + "\n";
}

// The title goes in unescaped, so callers must pass text without markup characters.
std::string entry_xml(const std::string& title)
{
    return "<Entry><String><Key>Title</Key><Value>" + title +
           "</Value></String><String><Key>Password</Key><Value>pw</Value></String></Entry>";
}

// `depth` groups each inside the previous one, named by `name`, each with
// one entry.
std::string nested_groups(std::size_t depth, const std::function<std::string(std::size_t)>& name)
{
    std::string xml = "<KeePassFile><Root>";
    // Each group is left open after its entry, so the next one lands inside it; the second loop
    // closes them all. Entry i has the title "e" plus i and belongs to the group at depth i.
    for (std::size_t i = 0; i < depth; ++i) xml += "<Group><Name>" + name(i) + "</Name>" + entry_xml("e" + std::to_string(i));
    for (std::size_t i = 0; i < depth; ++i) xml += "</Group>";
    return xml + "</Root></KeePassFile>";
}

TEST(ImportHostileShapes, ACsvLineKeepsItsOwnValuesHoweverWideTheHeader)
{
    // A header as wide as allowed over many one-value lines (the shape that
    // took gigabytes: every line was stored as wide as the header), and
    // lines longer than the header, whose extra values are not kept.
    const std::size_t lines = 3000;
    // The last line has 500 more commas than the header has columns, so it holds 501 values too
    // many.
    const std::string text = csv_header(IMPORT_MAX_COLUMNS) + repeat(lines, [](std::size_t i) {
                                 return "v" + std::to_string(i % 10) + "\n";
                             }) + std::string(IMPORT_MAX_COLUMNS + 500, ',') + "\n";
    const ImportData data = read_csv(text);
    ASSERT_EQ(data.columns.size(), IMPORT_MAX_COLUMNS);
    ASSERT_EQ(data.size(), lines + 1);
    // With 100 columns this is 3000 + 100 = 3100 cells. Padding each line to the header's width
    // would store 300,100.
    EXPECT_EQ(data.stored_cells(), lines + IMPORT_MAX_COLUMNS) << "one value per short line, the header's width at most";
    EXPECT_EQ(data.cell(7, 0), "v7");
    EXPECT_EQ(data.cell(7, IMPORT_MAX_COLUMNS - 1), "") << "a short line reads as empty beyond its values";
    // This is the last line, the one made of commas: its kept values exist but are empty.
    EXPECT_EQ(data.cell(lines, 3), "");
}

TEST(ImportHostileShapes, DeepKeePassGroupsAreRefusedAndShallowOnesKeepTheirPaths)
{
    // Within the limits: every entry gets its group's whole path, depth first.
    const ImportData ok = read_keepass_xml(nested_groups(40, [](std::size_t i) { return std::to_string(i % 10); }));
    ASSERT_EQ(ok.records.size(), 40u);
    EXPECT_EQ(ok.records[0].category, "0");
    EXPECT_EQ(ok.records[2].category, "0/1/2");
    // Forty one-digit names and 39 slashes make 79 characters, well within the path limit.
    EXPECT_EQ(ok.records[39].category.size(), 79u);
    EXPECT_EQ(ok.records[39].service, "e39");

    // Deeper than the nesting limit (the shape whose paths, copied into each
    // entry, took gigabytes), or a path longer than a category may be.
    try {
        // The file and Root elements add to the 100 groups, which takes the nesting over its
        // limit. The one-letter names keep the path at no more than 199 characters, so the path
        // limit can't be the one that answers.
        read_keepass_xml(nested_groups(IMPORT_MAX_NESTING, [](std::size_t) { return "g"; }));
        FAIL() << "no error";
    } catch (const ImportLimitError& e) {
        EXPECT_EQ(e.which(), ImportLimit::Nesting);
    }
    try {
        // Thirty groups stay far from the nesting limit, but their names have 9 characters each.
        // With the slashes, 25 names make 249 characters and 26 make 259, which passes 255.
        read_keepass_xml(nested_groups(30, [](std::size_t i) { return "group-" + std::to_string(100 + i); }));
        FAIL() << "no error";
    } catch (const ImportLimitError& e) {
        EXPECT_EQ(e.which(), ImportLimit::GroupPath);
    }
    // A long path over groups without entries costs nothing and is no error.
    const std::string deep_and_empty =
        "<KeePassFile><Root>" + repeat(50, [](std::size_t) { return "<Group><Name>" + std::string(100, 'n') + "</Name>"; }) +
        repeat(50, [](std::size_t) { return std::string("</Group>"); }) +
        "<Group><Name>flat</Name>" + entry_xml("kept") + "</Group></Root></KeePassFile>";
    // The fifty nested names would join to 5049 characters, but no entry needs that path. The
    // entry in the next group must get "flat" alone, so closing the groups has to drop their names
    // from the path again.
    const ImportData flat = read_keepass_xml(deep_and_empty);
    ASSERT_EQ(flat.records.size(), 1u);
    EXPECT_EQ(flat.records[0].category, "flat");
}

TEST(ImportHostileShapes, KeePassEntriesComeDepthFirstWhereverTheirGroupNameStands)
{
    // A group's name after its sub-groups, entries after and between
    // sub-groups, groups outside Root: the order and paths a tree walk gives.
    const std::string xml = "<KeePassFile><Group><Name>ignored</Name>" + entry_xml("not walked") +
                            "</Group><Root><Group><Group><Name>B</Name>" + entry_xml("b1") + "</Group>" +
                            entry_xml("a1") + "<Group><Name>C</Name>" + entry_xml("c1") + "</Group>" + entry_xml("a2") +
                            "<Name>A</Name><Name>second name</Name></Group></Root></KeePassFile>";
    const ImportData data = read_keepass_xml(xml);
    std::vector<std::string> got;
    for (const auto& r : data.records) got.push_back(r.service + "@" + r.category);
    // In the file b1 stands before a1, yet a group's own entries come before those of its
    // sub-groups. The name A is read after both sub-groups and still heads their paths, so paths
    // can't be settled while reading forward. The second name is ignored, and the group outside
    // Root gives no entry.
    EXPECT_EQ(got, (std::vector<std::string>{"a1@A", "a2@A", "b1@A/B", "c1@A/C"}));
}

// One way to break a limit, with the answer it must get.
struct LimitCase {
    const char* name;
    // Held as a function so that the text is built and read inside the loop's try block, where the
    // error is caught, and not while the table is being filled.
    std::function<ImportData()> read;
    ImportLimit limit;
    // Searched for within the message, so a case may give the whole sentence or just its telling
    // part.
    const char* text;
};

TEST(ImportLimits, EveryLimitIsRefusedWithAnErrorThatNamesIt)
{
    // Captured by reference in several cases, so it must outlive the table. It is one byte over
    // the limit.
    const std::string big_value(IMPORT_MAX_FIELD_BYTES + 1, 'x');
    // Several cases pass a limit by exactly one, to show where it lies. The very large ones, such
    // as 200,000 header names, check that a size far beyond the limit still ends in the same clear
    // refusal.
    const LimitCase cases[] = {
        {"a CSV header one column too wide", [] { return read_csv(csv_header(IMPORT_MAX_COLUMNS + 1) + "x\n"); },
         ImportLimit::Columns, "the file's header has more than 100 columns (the most an import reads)"},
        {"200,000 distinct header names", [] { return read_csv(csv_header(200000) + "x\n"); }, ImportLimit::Columns,
         "more than 100 columns"},
        {"one CSV line too many",
         [] { return read_csv("password\n" + repeat(IMPORT_MAX_RECORDS + 1, [](std::size_t) { return "x\n"; })); },
         ImportLimit::Records, "the file holds more than 100,000 entries (the most an import reads)"},
        {"a CSV value too large", [&] { return read_csv("name,password\nn,\"" + big_value + "\"\n"); },
         ImportLimit::FieldSize, "a value in the file is larger than 1 MB (the largest value an import reads)"},
        {"a CSV value too large beyond the header", [&] { return read_csv("a\n1," + big_value + "\n"); },
         ImportLimit::FieldSize, "larger than 1 MB"},
        {"one Bitwarden item too many",
         [] {
             // Empty items count towards the limit although they hold nothing to import.
             return read_bitwarden_json("{\"items\": [" +
                                        repeat(IMPORT_MAX_RECORDS + 1, [](std::size_t i) { return i ? ",{}" : "{}"; }) +
                                        "]}");
         },
         ImportLimit::Records, "more than 100,000 entries"},
        {"a Bitwarden password too large",
         [&] { return read_bitwarden_json(R"({"items": [{"type": 1, "login": {"password": ")" + big_value + "\"}}]}"); },
         ImportLimit::FieldSize, "larger than 1 MB"},
        {"XML nested one level too deep",
         [] {
             return read_keepass_xml(repeat(IMPORT_MAX_NESTING + 1, [](std::size_t) { return std::string("<a>"); }) +
                                     repeat(IMPORT_MAX_NESTING + 1, [](std::size_t) { return std::string("</a>"); }));
         },
         ImportLimit::Nesting, "the file nests its elements more than 100 levels deep (the deepest an import reads)"},
        {"one XML attribute too many",
         [] {
             // The attribute values hold a closing angle bracket, which XML allows inside quotes.
             // A count that took it for the end of the tag would stop after the first attribute
             // and miss the limit.
             return read_keepass_xml("<KeePassFile><Root>" + std::string("<Group") +
                                     repeat(IMPORT_MAX_ATTRIBUTES + 1,
                                            [](std::size_t i) { return " a" + std::to_string(i) + "='>'"; }) +
                                     "/></Root></KeePassFile>");
         },
         ImportLimit::Attributes, "an element of the file has more than 100 attributes (the most an import reads)"},
        {"150,000 XML attributes in UTF-16",
         [] {
             const std::string text = "<KeePassFile a0=\"1\"" +
                                      repeat(150000, [](std::size_t i) { return " a" + std::to_string(i + 1) + "=\"1\""; }) +
                                      "/>";
             const QString wide = QString::fromStdString(text);
             // The mark FF FE announces little-endian UTF-16, and the code units are copied as
             // they lie in memory, two bytes each. Every ASCII character is thus followed by a
             // zero byte, so attributes can't be counted by looking at single bytes of the raw
             // file.
             return read_keepass_xml(std::string("\xFF\xFE") +
                                     std::string(reinterpret_cast<const char*>(wide.utf16()), wide.size() * 2));
         },
         ImportLimit::Attributes, "more than 100 attributes"},
        {"a KeePass value too large",
         [&] { return read_keepass_xml("<KeePassFile><Root><Group>" + entry_xml(big_value) + "</Group></Root></KeePassFile>"); },
         ImportLimit::FieldSize, "larger than 1 MB"},
        {"a group path too long",
         [] {
             // The path is 200 characters, a slash and 55 more: 256, one over the limit of 255.
             // Each name alone would fit.
             return read_keepass_xml("<KeePassFile><Root><Group><Name>" + std::string(200, 'a') + "</Name><Group><Name>" +
                                     std::string(IMPORT_MAX_GROUP_PATH - 200, 'b') + "</Name>" + entry_xml("t") +
                                     "</Group></Group></Root></KeePassFile>");
         },
         ImportLimit::GroupPath, "a group path is longer than 255 characters (the longest category an import reads)"},
        {"one KeePass entry too many",
         [] {
             return read_keepass_xml("<KeePassFile><Root><Group>" +
                                     repeat(IMPORT_MAX_RECORDS + 1, [](std::size_t) {
                                         // These entries have a title but no password, and they
                                         // count all the same.
                                         return std::string("<Entry><String><Key>Title</Key><Value>t</Value></String></Entry>");
                                     }) +
                                     "</Group></Root></KeePassFile>");
         },
         ImportLimit::Records, "more than 100,000 entries"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // The result is dropped, since only the error matters. A missing error is recorded
            // without leaving the test, so the remaining cases still run.
            c.read();
            ADD_FAILURE() << "no error";
        } catch (const ImportLimitError& e) {
            EXPECT_EQ(e.which(), c.limit);
            // Adds the whole message to the failure, as a failed search alone would not show what
            // was said.
            EXPECT_NE(e.message().find(c.text), std::string::npos) << e.message();
        }
    }
}

TEST(ImportLimits, FilesAtTheLimitsAreRead)
{
    // The counterpart of the refusals: each value here is exactly at its limit, so a check that
    // refuses one too early fails.
    EXPECT_EQ(read_csv(csv_header(IMPORT_MAX_COLUMNS) + "x\n").columns.size(), IMPORT_MAX_COLUMNS);
    EXPECT_EQ(read_csv("password\n" + repeat(IMPORT_MAX_RECORDS, [](std::size_t) { return "x\n"; })).size(),
              IMPORT_MAX_RECORDS);
    // The value ends with the file, without a newline, and must still be kept whole.
    EXPECT_EQ(read_csv("a\n" + std::string(IMPORT_MAX_FIELD_BYTES, 'x')).cell(0, 0).size(), IMPORT_MAX_FIELD_BYTES);
    // Each value is itself an equals sign, so counting those signs instead of attributes would
    // find twice the number and refuse the file.
    const std::string attributes =
        repeat(IMPORT_MAX_ATTRIBUTES, [](std::size_t i) { return " a" + std::to_string(i) + "=\"=\""; });
    // With the slash and the é added below, the path is exactly 255 characters but 256 bytes in
    // UTF-8, so the limit has to count characters.
    const std::string path(IMPORT_MAX_GROUP_PATH - 2, 'p');
    // The comment in front holds what looks like a tag with two attributes; it is not an element
    // and must not be counted as one.
    const ImportData xml = read_keepass_xml("<!-- <x a=1 b=2> --><KeePassFile" + attributes +
                                            "><Root><Group><Name>" + path + "</Name><Group><Name>é</Name>" +
                                            entry_xml("t") + "</Group></Group></Root></KeePassFile>");
    ASSERT_EQ(xml.records.size(), 1u);
    EXPECT_EQ(xml.records[0].category, path + "/é");
}

TEST(ImportLimits, AFileTooLargeIsRefusedBeforeItIsRead)
{
    qf::testing::ScopedCoreDirs dirs;
    const auto path = dirs.root() / "huge.csv";
    // The stream is a temporary, so it is closed and flushed at the end of this statement, before
    // the file is resized.
    std::ofstream(path) << "name,password\n";
    std::filesystem::resize_file(path, IMPORT_MAX_FILE_BYTES + 1);  // sparse: nothing written
    try {
        // The size alone must decide: the start of the file is valid CSV and one byte over the
        // limit is enough to refuse it.
        load_import_file(path, SourceFormat::Csv);
        FAIL() << "no error";
    } catch (const ImportLimitError& e) {
        EXPECT_EQ(e.which(), ImportLimit::FileSize);
        // The size in the text is the limit, not the size of this file.
        EXPECT_EQ(e.message(), "the file is larger than 64 MB (the largest file an import reads)");
    }
}

TEST(ImportLimits, TheUsersTextNamesTheLimitInTheirLanguage)
{
    qf::testing::ScopedCoreDirs dirs;
    core::app_settings::set_language("fr");
    // French groups the digits with a no-break space where English uses a comma. The escape takes
    // exactly four hex digits, so the three zeros after it belong to the number.
    EXPECT_EQ(import_limit_text(ImportLimit::Records),
              "le fichier contient plus de 100\u00a0000 entrées (le nombre maximal d'un import)");
    EXPECT_EQ(import_limit_text(ImportLimit::Columns),
              "l'en-tête du fichier a plus de 100 colonnes (le nombre maximal d'un import)");
    core::app_settings::set_language("en");
    // The same call now answers in English, so the text is chosen at each call and not kept from
    // the first one.
    EXPECT_EQ(import_limit_text(ImportLimit::Records), "the file holds more than 100,000 entries (the most an import reads)");
    EXPECT_EQ(import_limit_text(ImportLimit::FileSize), "the file is larger than 64 MB (the largest file an import reads)");
    // The language outlives this test's local objects, so it is set back to French and not left in
    // English for the tests that follow.
    core::app_settings::set_language("fr");
}

TEST(ImportLimits, AReaderStopsWhenAskedTo)
{
    // Raised before reading starts, so the outcome does not depend on timing between threads.
    StopFlag stop{true};
    // Many lines, so a reader that looks at the flag only now and then still gets to it, yet below
    // the 100,000 allowed, so the record limit can't end the reading first.
    const std::string text = "password\n" + repeat(70000, [](std::size_t) { return "x\n"; });
    EXPECT_THROW(read_csv(text, &stop), ImportCancelled);
    EXPECT_THROW(read_keepass_xml("<KeePassFile>" + repeat(5000, [](std::size_t) { return std::string("<a/>"); }) +
                                      "</KeePassFile>",
                                  &stop),
                 ImportCancelled);
    stop = false;
    // With the flag lowered the same text is read to its end, so the earlier stop left nothing
    // behind.
    EXPECT_EQ(read_csv(text, &stop).size(), 70000u);
}

}  // namespace
}  // namespace qf::components
