// The vault table model under Qt's model checker: every reset, row count,
// index, parent and header answer stays consistent, on its own and while the
// vault page fills, filters, edits and locks it.
#include "page_vault_support.h"

#include "pages/page_vault_table_model.h"

#include <QAbstractItemModelTester>
#include <QTableView>
#include <QtGlobal>

#include <mutex>

using namespace qf;
using qf::testing::child;
using qf::testing::field;
using qf::testing::VaultPageTest;

namespace {

// Collects what the model checker reports (it warns through Qt's log in
// this mode) while alive.
class ModelCheckerReport {
public:
    // Qt takes a plain function as message handler, so handle finds the live report through the
    // static slot current(). The slot holds one report: of two alive at once, the later takes the
    // messages, and its destructor leaves the slot empty for the earlier one too.
    ModelCheckerReport()
    {
        std::lock_guard lock(mutex());
        current() = this;
        // Installed once the slot is filled, so a message that arrives at once already finds its
        // report.
        previous_ = qInstallMessageHandler(&ModelCheckerReport::handle);
    }
    ~ModelCheckerReport()
    {
        // The former handler goes back before the slot is emptied. A call of handle still under
        // way on another thread then meets either this report, with the mutex held, or an empty
        // slot.
        qInstallMessageHandler(previous_);
        std::lock_guard lock(mutex());
        current() = nullptr;
    }
    QStringList faults;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        std::lock_guard lock(mutex());
        const bool checker = context.category && QByteArray(context.category).startsWith("qt.modeltest");
        // The checker's messages count at whatever level, those of other categories when critical
        // or fatal. The rest are swallowed, as nothing is passed on to previous_.
        if (current() && (checker || type == QtFatalMsg || type == QtCriticalMsg)) current()->faults << text;
    }
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static ModelCheckerReport*& current()
    {
        static ModelCheckerReport* report = nullptr;
        return report;
    }
    QtMessageHandler previous_ = nullptr;
};

// A row keyed by its record's id.
pages::VaultTableRowRef row(std::string_view id, int position)
{
    // The -1 stands where a record without an id would carry its place among the candidates.
    return {position, -1, pages::VaultTableRowFilter::id_hash(id)};
}

}  // namespace

TEST(VaultTableModelCheck, ResetsRowsAndHeadersStayConsistent)
{
    ModelCheckerReport report;
    Json document = json_loads(R"({"entries": [
        {"id": "a", "service": "Alpha"}, {"id": "b", "service": "Beta"}, {"id": "c", "service": "Gamma"},
        {"id": "z", "service": "Zeta"}]})");
    pages::VaultTableModel model;
    // Declared after the report and the model, so it is destroyed before both and its messages
    // have a collector to the end.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);

    model.set_row_refs({row("a", 0), row("b", 1), row("c", 2)}, &document);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.columnCount(), 6);
    EXPECT_EQ(model.rowCount(model.index(0, 0)), 0);  // a table: no children
    EXPECT_FALSE(model.index(3, 0).isValid());
    EXPECT_FALSE(model.index(0, 6).isValid());
    EXPECT_FALSE(model.headerData(6, Qt::Horizontal).isValid());
    EXPECT_FALSE(model.headerData(0, Qt::Vertical).isValid());
    EXPECT_EQ(model.row_of_key("b"), 1);
    EXPECT_EQ(model.row_at(3), nullptr);

    model.set_row_refs({row("z", 3)}, &document);
    EXPECT_TRUE(model.index(0, 0).data().toString().contains("Zeta"));
    // A row past the end of the list (the record went away): empty texts.
    document["entries"].erase(3);
    // The erase leaves positions 0 to 2, so this reference points one past the last record.
    model.set_row_refs({row("z", 3)}, &document);
    EXPECT_EQ(model.index(0, 0).data().toString(), "");
    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.row_of_key("z"), -1);
    // Filling the emptied model takes the checker through a reset from no rows to one.
    model.set_row_refs({row("a", 0)}, &document);

    EXPECT_TRUE(report.faults.isEmpty()) << report.faults.join("\n").toStdString();
}

TEST_F(VaultPageTest, TheTableModelStaysConsistentWhileThePageDrivesIt)
{
    ModelCheckerReport report;
    create_open_vault();
    auto* model = child<QTableView>(*page, "vaultTable")->model();
    ASSERT_NE(model, nullptr);
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Warning);

    for (int i = 0; i < 5; ++i) {
        entries().push_back({{"id", std::to_string(i)}, {"service", "Service " + std::to_string(i)},
                             {"category", i % 2 ? "Finance" : "Social"}, {"username", "u"}, {"password", "p"}});
    }
    page->refresh_table();
    EXPECT_EQ(page->visible_row_count(), 5);
    field(*page, "vaultSearch")->setText("Service 3");
    page->refresh_table();
    field(*page, "vaultSearch")->setText("");
    page->refresh_table();
    // Service 0 goes and the four records left move down one position, so the row references of
    // the last fill are out of date until the refresh.
    entries().erase(entries().begin());
    page->refresh_table();
    EXPECT_EQ(page->visible_row_count(), 4);
    page->lock_vault(true);
    EXPECT_EQ(model->rowCount(), 0);

    EXPECT_TRUE(report.faults.isEmpty()) << report.faults.join("\n").toStdString();
}
