/*
 * Exercises a preset store that keeps its list in one JSON file, using a temporary folder for each
 * test. Loading is read-only: a missing or unusable file leaves the built-in presets in memory,
 * and the disk stays as it was until a change is made. Each change then updates the list in memory
 * and tries to write it, reporting the two results separately as done (or the new preset) and
 * saved. The tests follow that path through the in-memory list, the raw bytes on disk and a second
 * store opened on the same folder.
 */
#include "generators/coherent_templates.h"

#include "common/json_text.h"
#include "core/atomic_file.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace qf::generators {
namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture for each test, so the temporary directory starts empty and is
// removed with the fixture when the test ends.
class CoherentTemplatesTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    // This folder is named but not created here, so a test that skips write() starts the store
    // with no folder at all.
    fs::path folder() const { return fs::path(tmp.path().toStdString()) / ".quillforge"; }
    fs::path file() const { return folder() / "coherent_templates.json"; }

    // The folder has to be created first because ofstream does not make directories. Binary mode
    // keeps the bytes exactly as given, which the later byte comparisons need, and the temporary
    // stream closes at the end of its statement, so the text is on disk before a store opens it.
    void write(const std::string& text)
    {
        fs::create_directories(folder());
        std::ofstream(file(), std::ios::binary) << text;
    }
    qf::Json read() const { return qf::json_loads(core::read_file_bytes(file())); }
    // Finds renamed copies by the marker inside their file name, whatever surrounds it. The folder
    // must exist when this is called, since directory_iterator throws otherwise.
    std::vector<fs::path> set_aside() const
    {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(folder())) {
            if (e.path().filename().string().find(".unreadable-") != std::string::npos) out.push_back(e.path());
        }
        return out;
    }
    // An item without a readable id appears as "?" instead of being dropped, so the result keeps
    // the length and order of the list.
    static std::vector<std::string> ids(const std::vector<CoherentTemplate>& list)
    {
        std::vector<std::string> out;
        for (const auto& t : list) out.push_back(template_text(t, "id").value_or("?"));
        return out;
    }
};

// Order matters here: the tests compare whole lists and index into the store, with work at 0 and
// banking at 2.
const std::vector<std::string> BUILTINS = {"work", "personal", "banking"};

TEST_F(CoherentTemplatesTest, MissingFileGivesTheBuiltInsAndWritesNothing)
{
    CoherentTemplates store(folder());
    EXPECT_EQ(ids(store.get_all()), BUILTINS);
    const CoherentTemplate& work = store.get_all()[0];
    EXPECT_EQ(work["name"], "💼 Work Accounts");
    EXPECT_EQ(work["description"], "Professional accounts with high security");
    EXPECT_EQ(work["icon"], "📝");
    EXPECT_TRUE(work.contains("created"));
    EXPECT_FALSE(work.contains("updated"));
    EXPECT_EQ(store.get_all()[2]["name"], "[BANK] Banking & Finance");
    EXPECT_EQ(store.get_all()[2]["icon"], "[BANK]");

    // The three values come back as system, profile and validity in days, the validity being text
    // even when it is a number.
    EXPECT_EQ(store.apply_template("work"), (TemplateValues{"WIN", "C", "90"}));
    EXPECT_EQ(store.apply_template("personal"), (TemplateValues{"NAS", "A", "365"}));
    EXPECT_EQ(store.apply_template("banking"), (TemplateValues{"SYS", "C", "60"}));
    EXPECT_FALSE(store.apply_template("nope"));
    EXPECT_EQ(store.get_by_id("nope"), nullptr);
    // Checked after the reads and failed lookups above, so it covers them as well as the
    // constructor.
    EXPECT_FALSE(fs::exists(folder()));
    EXPECT_EQ(store.templates_file(), file());
}

TEST_F(CoherentTemplatesTest, CreatingWritesTheBuiltInsFirstAndTheNewPresetLast)
{
    CoherentTemplates store(folder());
    // The description holds a line break, so the comparison with the file further down also covers
    // its escaping in JSON.
    const TemplateAdded added = store.add_template("Dev", "Line 1\nLine 2", "LINUX", "B", "730", "[PC]");
    EXPECT_TRUE(added.saved);
    const std::string id = template_text(added.preset, "id").value();
    // The pattern is that of a random (version 4) UUID in lower case: the third group opens with 4
    // and the fourth with 8, 9, a or b.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
                    .match(QString::fromStdString(id))
                    .hasMatch())
        << id;

    const qf::Json doc = read();
    EXPECT_EQ(doc["version"], "1.0");
    // Seconds are required and the fraction is optional, but a fraction must have six digits:
    // 09:07:05 and 09:07:05.123456 both match, 09:07:05.12 does not.
    EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{6})?$)")
                    .match(QString::fromStdString(doc["last_updated"].get<std::string>()))
                    .hasMatch());
    // Three built-ins plus the new preset. This is an ASSERT because index 3 is read below and
    // must exist.
    ASSERT_EQ(doc["templates"].size(), 4u);
    EXPECT_EQ(doc["templates"][0]["id"], "work");
    const qf::Json& mine = doc["templates"][3];
    // Comparing the dumped text makes key order count as well as the values, so the returned
    // preset must be the same as the stored one.
    EXPECT_EQ(mine.dump(), added.preset.dump());
    std::vector<std::string> keys;
    for (auto it = mine.begin(); it != mine.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "description", "system", "profile", "validity", "icon",
                                              "created"}));
    // Indented by 2, non-ASCII as it is, no final newline.
    const std::string text = core::read_file_bytes(file());
    // The opening brace, line break and two spaces take 4 characters, and the version pair takes
    // 16, which gives the 20 compared.
    EXPECT_EQ(text.substr(0, 20), "{\n  \"version\": \"1.0\"");
    EXPECT_NE(text.find("💼 Work Accounts"), std::string::npos);
    EXPECT_NE(text.back(), '\n');

    // A new store (the next run) reads the same list.
    CoherentTemplates again(folder());
    EXPECT_EQ(ids(again.get_all()), (std::vector<std::string>{"work", "personal", "banking", id}));
    EXPECT_EQ(again.apply_template(id), (TemplateValues{"LINUX", "B", "730"}));
}

TEST_F(CoherentTemplatesTest, EditKeepsIdAndCreatedAndStampsUpdated)
{
    CoherentTemplates store(folder());
    const std::string id = template_text(store.add_template("Old", "", "WIN", "A", "365").preset, "id").value();
    // Copied into a string before the edit, so the later comparison is with the old value and not
    // with whatever the preset holds by then.
    const std::string created = store.get_by_id(id)->at("created");

    // Fields left unset in this struct mean "keep the old value", which is different from setting
    // them to an empty string.
    TemplateFields fields;
    fields.name = "New";
    fields.validity = "30";
    const TemplateChange change = store.update_template(id, fields);
    EXPECT_TRUE(change.done);
    EXPECT_TRUE(change.saved);
    // Looked up again after the update, so the checks read the preset as the store now holds it.
    const CoherentTemplate& edited = *store.get_by_id(id);
    EXPECT_EQ(edited["name"], "New");
    EXPECT_EQ(edited["validity"], "30");
    EXPECT_EQ(edited["system"], "WIN");  // not given: unchanged
    EXPECT_EQ(edited["created"], created);
    ASSERT_TRUE(edited.contains("updated"));
    EXPECT_EQ(read()["templates"][3]["name"], "New");

    // Editing a built-in preset is allowed; an unknown id changes and writes nothing.
    EXPECT_TRUE(store.update_template("work", TemplateFields{.system = "NAS"}));
    // With the file removed, a write caused by the unknown id would show up as the file coming
    // back.
    fs::remove(file());
    EXPECT_FALSE(store.update_template("nope", fields));
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(CoherentTemplatesTest, BuiltInsCannotBeDeleted)
{
    CoherentTemplates store(folder());
    // A refused deletion converts to false and also causes no write, as the missing file confirms
    // on the next line.
    for (const std::string& id : BUILTINS) EXPECT_FALSE(store.delete_template(id)) << id;
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_EQ(ids(store.get_all()), BUILTINS);

    const std::string id = template_text(store.add_template("Mine", "", "WIN", "A", "365").preset, "id").value();
    EXPECT_FALSE(store.delete_template("nope"));
    const TemplateChange removed = store.delete_template(id);
    EXPECT_TRUE(removed.done);
    EXPECT_TRUE(removed.saved);
    EXPECT_EQ(ids(store.get_all()), BUILTINS);
    // The deletion reaches the disk too: the file drops from four presets to the three built-ins.
    EXPECT_EQ(read()["templates"].size(), 3u);
}

TEST_F(CoherentTemplatesTest, AnEmptyListStaysEmpty)
{
    // A valid but empty list is a user's choice and not a missing file, so the built-ins must not
    // return. Adding one preset therefore gives 1 in the file and not 4.
    write(R"({"version": "1.0", "templates": []})");
    CoherentTemplates store(folder());
    EXPECT_TRUE(store.get_all().empty());
    store.add_template("Only", "", "WIN", "A", "365");
    EXPECT_EQ(read()["templates"].size(), 1u);
    EXPECT_TRUE(set_aside().empty());
}

TEST_F(CoherentTemplatesTest, UnreadableFilesAreSetAsideBeforeTheFirstWrite)
{
    // Covers broken JSON, a top level that is not a map, a templates value that is a map or a
    // string, a missing templates key, and an empty file.
    const std::string cases[] = {
        "{not json",
        "[1, 2, 3]",
        R"({"version": "1.0", "templates": {"work": {}}})",
        R"({"version": "1.0", "templates": "none"})",
        R"({"version": "1.0"})",
        "",
    };
    for (const std::string& content : cases) {
        // The cases share one temporary directory, so the folder is cleared each time; otherwise
        // copies set aside by an earlier case would spoil the counts.
        fs::remove_all(folder());
        write(content);
        CoherentTemplates store(folder());
        EXPECT_EQ(ids(store.get_all()), BUILTINS) << content;
        // Loading and reading never touch the file.
        EXPECT_EQ(core::read_file_bytes(file()), content);
        EXPECT_TRUE(set_aside().empty());

        EXPECT_TRUE(store.add_template("New", "", "WIN", "A", "365").saved) << content;
        // The first write must move the old file away instead of replacing it, so the original
        // bytes survive under the new name while the usual name gets the built-ins plus the new
        // preset.
        const auto moved = set_aside();
        ASSERT_EQ(moved.size(), 1u) << content;
        EXPECT_EQ(core::read_file_bytes(moved[0]), content);
        EXPECT_EQ(read()["templates"].size(), 4u);
        // Later writes do not set the good file aside again.
        store.add_template("Newer", "", "WIN", "A", "365");
        EXPECT_EQ(set_aside().size(), 1u);
    }
}

TEST_F(CoherentTemplatesTest, ItemsThatAreNotMapsAreSkippedAndScalarsReadAsText)
{
    // The version key is left out on purpose: the file still counts as readable, because templates
    // is a list. Its first four items are dropped one by one without rejecting the rest.
    write(R"({"templates": [
        "junk", 42, null, ["a"],
        {"id": "n1", "name": "Numbers", "system": "NAS", "profile": "B", "validity": 90, "icon": true, "extra": {"k": 1}},
        {"id": "n2", "name": "Nulls", "system": null, "validity": 1.5}
    ]})");
    CoherentTemplates store(folder());
    ASSERT_EQ(ids(store.get_all()), (std::vector<std::string>{"n1", "n2"}));
    const CoherentTemplate& first = store.get_all()[0];
    // Scalars become text on loading, 90 as "90" and true as "True" with a capital, while the
    // nested map under an unknown key is kept as it is.
    EXPECT_EQ(first["validity"], "90");
    EXPECT_EQ(first["icon"], "True");
    EXPECT_EQ(first["extra"], qf::json_loads(R"({"k": 1})"));
    EXPECT_EQ(store.apply_template("n1"), (TemplateValues{"NAS", "B", "90"}));
    // A null value counts as absent: the defaults apply.
    EXPECT_EQ(store.apply_template("n2"), (TemplateValues{"SYS", "A", "1.5"}));
    // This preset has no icon, yet the title keeps the space that follows one. An empty map falls
    // back to the word Template in the same way.
    EXPECT_EQ(template_card_title(store.get_all()[1]), " Nulls");
    // The card shows N/A for the missing system and profile, whereas applying the same preset
    // above fills in SYS and A.
    EXPECT_EQ(template_card_details(store.get_all()[1]), "System: N/A  •  Profile: N/A  •  Validity: 1.5 days");
    EXPECT_EQ(template_card_title(qf::Json::object()), " Template");
    // Nothing was set aside: the file was readable.
    store.add_template("x", "", "WIN", "A", "365");
    EXPECT_TRUE(set_aside().empty());
}

TEST_F(CoherentTemplatesTest, AFailedWriteKeepsTheChangeInMemoryAndSaysSo)
{
    // The folder's place is taken by a file: nothing can be written there.
    std::ofstream(fs::path(tmp.path().toStdString()) / "blocked") << "x";
    CoherentTemplates store(fs::path(tmp.path().toStdString()) / "blocked");
    const TemplateAdded added = store.add_template("Kept", "", "WIN", "A", "365");
    EXPECT_FALSE(added.saved);
    // The three built-ins and the new preset are all in memory even though saving failed.
    EXPECT_EQ(store.get_all().size(), 4u);
    const std::string id = template_text(added.preset, "id").value();
    const TemplateChange edit = store.update_template(id, TemplateFields{.name = "Renamed"});
    EXPECT_TRUE(edit.done);
    EXPECT_FALSE(edit.saved);
    EXPECT_EQ(store.get_by_id(id)->at("name"), "Renamed");
    const TemplateChange gone = store.delete_template(id);
    EXPECT_TRUE(gone.done);
    EXPECT_FALSE(gone.saved);
    // Edit and deletion act on the list in memory, so done is true for both while saved stays
    // false, and the count returns from 4 to 3.
    EXPECT_EQ(store.get_all().size(), 3u);
}

}  // namespace
}  // namespace qf::generators
