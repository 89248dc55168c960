/*
 * Checks that tags are brought to one form wherever they come from: the two keys of a stored
 * record, a list passed by code, or text typed in the widget. Reading merges both keys, writing
 * fills both again, and the widget applies the same lower-case, hyphenated form before it compares
 * a new tag with those it holds.
 */
#include "vault/tags.h"
#include "vault/tags_widget.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace qf::vault;
using qf::Json;

TEST(Tags, NormalizeReadsBothKeys)
{
    const struct {
        const char* record;
        QStringList expected;
    } cases[] = {
        {R"({"tags": ["SSH", "Work"]})", {"ssh", "work"}},
        {R"({"tag": "Home Lab"})", {"home-lab"}},
        {R"({"tag": "work, bank", "tags": ["work", "bank"]})", {"work", "bank"}},
        {R"({"tag": "x", "tags": ["y"]})", {"x", "y"}},
        {R"({"tags": "a, b"})", {"a", "b"}},
        {R"({"tag": "Work, bank", "tags": []})", {"work", "bank"}},
        {R"({"tags": null, "tag": null})", {}},
        {R"({})", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalize_tags(qf::json_loads(c.record)), c.expected) << c.record;
    }
}

TEST(Tags, SetTagsWritesBothForms)
{
    Json e = Json::object();
    // "A b" becomes "a-b", which makes the second tag a repeat, and the empty one is dropped, so
    // one tag remains of three.
    set_tags(e, {"A b", "a-b", ""});
    EXPECT_EQ(qf::json_dumps(e), R"({"tags": ["a-b"], "tag": "a-b"})");
    set_tags(e, {});
    EXPECT_EQ(qf::json_dumps(e), R"({"tags": [], "tag": ""})");
    Json keep = qf::json_loads(R"({"extra": 1})");
    set_tags(keep, {"x", "Y"});
    EXPECT_EQ(qf::json_dumps(keep), R"({"extra": 1, "tags": ["x", "y"], "tag": "x, y"})");
}

TEST(TagsWidget, CommaReturnAndSemicolonConfirm)
{
    TagsWidget w(nullptr, {});
    QTest::keyClicks(w.input(), "work,");
    EXPECT_EQ(w.get_tags(), QStringList{"work"});
    EXPECT_TRUE(w.input()->text().isEmpty());
    // A repeat is not added, yet the field is still cleared.
    QTest::keyClicks(w.input(), "Work");
    QTest::keyClick(w.input(), Qt::Key_Return);
    EXPECT_EQ(w.get_tags(), QStringList{"work"});
    EXPECT_TRUE(w.input()->text().isEmpty());
    QTest::keyClicks(w.input(), ";");
    EXPECT_EQ(w.get_tags(), QStringList{"work"});
    QTest::keyClicks(w.input(), "Home Lab;");
    EXPECT_EQ(w.get_tags(), (QStringList{"work", "home-lab"}));
    w.remove_tag("work");
    EXPECT_EQ(w.get_tags(), QStringList{"home-lab"});
}
