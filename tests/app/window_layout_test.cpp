// Every page of the real main window is readable at the sizes people's
// screens give it: the smallest window (900x580), a common laptop
// (1280x820) and a full-HD screen (1920x1080). For each page and size the
// window is built with the program's own pages over an open vault with a
// few entries, a backup and some history, and the layout check walks what
// is shown (tests/support/layout_check.h): no text cut or running out of
// its widget, no laid-out widgets overlapping or buttons touching, no
// sideways scrolling.
#include "app_test_support.h"

#include "analysis/pdf_export_dialog.h"
#include "components/import_wizard.h"
#include "components/vault_card.h"
#include "components/vault_cards_view.h"
#include "pages/page_dashboard.h"
#include "pages/page_vault.h"
#include "support/fixtures.h"
#include "support/layout_check.h"
#include "support/toast_capture.h"
#include "support/widgets.h"
#include "vault/backup_catalog.h"
#include "vault/backup_windows.h"
#include "vault/change_password_dialog.h"
#include "vault/secure_password_dialog.h"
#include "vault/vault_entry_dialog.h"
#include "wizards/first_launch_wizard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QScrollArea>
#include <QScrollBar>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTableView>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace qf;

namespace {

struct LayoutCase {
    const char* page;
    int width;
    int height;
    bool cards = false;  // the vault page in cards mode
    bool empty = false;  // over an open vault without entries
};

void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.page << (c.cards ? " (cards)" : "") << (c.empty ? " (empty)" : "") << " at " << c.width << "x" << c.height;
}

std::string case_name(const ::testing::TestParamInfo<LayoutCase>& info)
{
    return std::string(info.param.page) + (info.param.cards ? "_cards_" : info.param.empty ? "_empty_" : "_") +
           std::to_string(info.param.width) +
           "x" + std::to_string(info.param.height);
}

// A vault as people have one: long and short service names, categories,
// weak and reused passwords, tags and notes.
Json sample_entries()
{
    Json entries = Json::array();
    const char* services[] = {"Random Service Name", "Microsoft Outlook", "GitHub", "Banque Populaire",
                              "Netflix", "Amazon Web Services Console", "Impôts", "Wi-Fi maison"};
    const char* categories[] = {"Work", "Streaming / Média", "Dev", "Banque", "Streaming / Média", "Dev", "", "Home"};
    const char* passwords[] = {"abc", "Tr0ub4dor&3-horse-battery", "abc", "xY9!kL2#mN4$pQ6",
                               "password", "Zq8%Lm3^Rt5&Wv7*", "123456", "CorrectHorse42!"};
    for (int i = 0; i < 8; ++i) {
        entries.push_back(Json{{"id", "id-" + std::to_string(i)},
                               {"service", services[i]},
                               {"category", categories[i]},
                               {"username", "user" + std::to_string(i) + "@example.org"},
                               {"password", passwords[i]},
                               {"tags", Json::array({"work", "bank"})},
                               {"notes", i % 3 == 0 ? "Note about the account" : ""},
                               {"favorite", i % 4 == 0},
                               {"created", "2026-03-10T09:00:00"},
                               {"updated", "2026-03-11T10:00:00"}});
    }
    return entries;
}

class LayoutFixture : public test::AppTest {
protected:
    void SetUp() override
    {
        test::AppTest::SetUp();
        classes = app::page_classes();  // the program's own pages
    }

    // The window on the page of the case, over an open vault, laid out at
    // the case's size.
    QWidget* open_page(const LayoutCase& c)
    {
        write_marker();
        // (Migrated: an unmigrated "vlt" start page turns into the dashboard,
        // which a start-up timer would show in the middle of the case.)
        write_settings(Json{{"start_page", c.page}, {"start_page_user_set", true}, {"start_page_migrated_v3", true}});
        make_window();
        auto* vault = dynamic_cast<pages::PageVault*>(window->ensure_page_loaded("vlt"));
        EXPECT_NE(vault, nullptr);
        if (!vault) return nullptr;
        prompts.string_answers = {"secret-master-1", "secret-master-1"};
        EXPECT_TRUE(vault->ensure_unlocked());
        vault->session().settle();
        vault->vault_data["entries"] = c.empty ? Json::array() : sample_entries();
        vault->save_vault("manual");
        for (int i = 0; i < 6; ++i)
            window->add_history_entry(i % 2 ? "Vault" : "Random", "pw", "Action " + std::to_string(i), "vault");
        // The start-up timers (maximising at 200 ms, the start page shown
        // again at 250 ms) run first; the window then takes the case's size.
        QTest::qWait(300);
        window->setWindowState(Qt::WindowNoState);
        window->resize(c.width, c.height);
        window->show_page(c.page);
        if (c.cards) vault->toggle_view_mode();
        settle();
        // The detail card as it is read: showing the first record.
        if (std::string(c.page) == "vlt" && !c.cards && !c.empty) {
            qf::testing::child<QTableView>(*vault, "vaultTable")->selectRow(0);
            settle();
        }
        EXPECT_EQ(window->size(), QSize(c.width, c.height));
        return window->page(c.page);
    }

    void settle()
    {
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        }
    }

    qf::testing::ToastCapture toasts;
};

class WindowLayoutTest : public LayoutFixture, public ::testing::WithParamInterface<LayoutCase> {};

}  // namespace

TEST_P(WindowLayoutTest, EveryTextShowsWholeNothingOverlapsNothingScrollsSideways)
{
    const LayoutCase c = GetParam();
    QWidget* page = open_page(c);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->isVisible());
    // The cards end a long service name, user name or category with "…" on
    // purpose (their tooltip holds it whole).
    const qf::testing::LayoutExceptions elided{{"cardService", "cardUser", "cardMeta"}};
    const std::vector<std::string> faults = qf::testing::layout_faults(window.get(), elided);
    EXPECT_TRUE(faults.empty()) << faults.size() << " fault(s):" << qf::testing::join_faults(faults);
}

namespace {

std::vector<LayoutCase> all_cases()
{
    std::vector<LayoutCase> cases;
    for (const QSize size : {QSize(900, 580), QSize(1280, 820), QSize(1920, 1080)}) {
        for (const char* page : {"dash", "coh", "rnd", "pph", "vlt", "ana", "bat", "his", "bkp", "prm", "abt"})
            cases.push_back({page, size.width(), size.height()});
        cases.push_back({"vlt", size.width(), size.height(), true});
        // An empty table still shows its headings whole.
        cases.push_back({"vlt", size.width(), size.height(), false, true});
    }
    return cases;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Pages, WindowLayoutTest, ::testing::ValuesIn(all_cases()), case_name);

// ---- Dialogs ----------------------------------------------------------------------
// The main dialogs at the size they open with, over the same window and
// vault: the entry dialog (new and edit), the master-password prompt, the
// backup details window, the PDF options, the change of master password, the
// import wizard's four steps and the first-launch wizard's six.

namespace {

struct DialogCase {
    const char* name;
    int step;
};

class DialogLayoutTest : public LayoutFixture, public ::testing::WithParamInterface<DialogCase> {};

void PrintTo(const DialogCase& d, std::ostream* os)
{
    *os << d.name;
    if (d.step >= 0) *os << " step " << d.step;
}

std::string dialog_case_name(const ::testing::TestParamInfo<DialogCase>& info)
{
    return std::string(info.param.name) + (info.param.step >= 0 ? "_" + std::to_string(info.param.step) : "");
}

}  // namespace

TEST_P(DialogLayoutTest, EveryTextShowsWholeNothingOverlapsNothingScrollsSideways)
{
    const DialogCase d = GetParam();
    ASSERT_NE(open_page({"vlt", 1280, 820}), nullptr);
    auto* vault = dynamic_cast<pages::PageVault*>(window->page("vlt"));
    std::unique_ptr<QDialog> dialog;
    const std::string name = d.name;
    if (name == "entry_new") {
        dialog = std::make_unique<vault::VaultEntryDialog>(vault, "New Entry");
    } else if (name == "entry_edit") {
        dialog = std::make_unique<vault::VaultEntryDialog>(vault, "Edit Entry", sample_entries()[5]);
    } else if (name == "master_prompt") {
        dialog = std::make_unique<vault::SecurePasswordDialog>(
            vault, "Création du coffre-fort", "Entrez le mot de passe maître (défini dans le wizard) :");
    } else if (name == "backup_details") {
        vault::BackupCatalog catalog(core::get_vault_backup_dir(), "PRO");
        const auto backups = catalog.all();
        ASSERT_FALSE(backups.empty());
        dialog = std::make_unique<vault::BackupDetailsWindow>(
            vault, QString::fromStdString(backups.front().first), catalog.details(backups.front().first));
    } else if (name == "pdf_options") {
        dialog = std::make_unique<analysis::PdfExportDialog>(
            vault, [vault] { return &vault->vault_data; }, "PRO");
    } else if (name == "change_password") {
        dialog = std::make_unique<vault::ChangePasswordDialog>(vault);
    } else if (name == "import") {
        auto wizard = std::make_unique<components::ImportWizard>(vault, [] { return sample_entries(); });
        if (d.step > 1) {
            prompts.file_answers.push_back(
                QString::fromStdString(qf::testing::fixture_path("components/chrome.csv").string()));
            for (const auto& b : wizard->source_buttons)
                if (b && b->property("source_id").toString() == "chrome") b->click();
            // The file is read on another thread; the wizard moves on once
            // its result is back.
            QElapsedTimer read;
            read.start();
            while (wizard->loading() && read.elapsed() < 30000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            ASSERT_FALSE(wizard->loading()) << "the file was not read in 30 s";
            while (wizard->current_step < d.step) wizard->next_step();
            ASSERT_EQ(wizard->current_step, d.step);
        }
        dialog = std::move(wizard);
    } else if (name == "wizard") {
        auto wizard = std::make_unique<wizards::FirstLaunchWizard>(nullptr, [](const std::optional<Json>&) {});
        wizard->show_step(d.step);
        dialog = std::move(wizard);
    }
    ASSERT_NE(dialog, nullptr);
    dialog->show();
    settle();
    const std::vector<std::string> faults = qf::testing::layout_faults(dialog.get());
    EXPECT_TRUE(faults.empty()) << faults.size() << " fault(s) at " << dialog->width() << "x" << dialog->height()
                                << ":" << qf::testing::join_faults(faults);
}

INSTANTIATE_TEST_SUITE_P(Dialogs, DialogLayoutTest,
                         ::testing::Values(DialogCase{"entry_new", -1}, DialogCase{"entry_edit", -1},
                                           DialogCase{"master_prompt", -1}, DialogCase{"backup_details", -1},
                                           DialogCase{"pdf_options", -1}, DialogCase{"change_password", -1},
                                           DialogCase{"import", 1}, DialogCase{"import", 2}, DialogCase{"import", 3},
                                           DialogCase{"import", 4}, DialogCase{"wizard", 0}, DialogCase{"wizard", 1},
                                           DialogCase{"wizard", 2}, DialogCase{"wizard", 3}, DialogCase{"wizard", 4},
                                           DialogCase{"wizard", 5}),
                         dialog_case_name);

// ---- Dashboard details ------------------------------------------------------------
// The four cards of the details zone show whole (their own lists never
// scroll) at every size, side by side from a laptop's screen up, two by two
// on the smallest window; the page itself scrolls up and down instead.
TEST_F(LayoutFixture, DashboardDetailsShowTheirCardsWholeSideBySideOrTwoByTwo)
{
    struct Case {
        QSize window;
        int per_row;
    };
    for (const Case c : {Case{{900, 580}, 2}, Case{{1280, 820}, 4}, Case{{1366, 728}, 4}, Case{{1920, 1080}, 4}}) {
        SCOPED_TRACE(std::to_string(c.window.width()) + "x" + std::to_string(c.window.height()));
        auto* page = dynamic_cast<pages::PageDashboard*>(open_page({"dash", c.window.width(), c.window.height()}));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->details_per_row(), c.per_row);
        for (QScrollArea* area : page->details_zone->findChildren<QScrollArea*>()) {
            if (!area->isVisible()) continue;
            EXPECT_EQ(area->verticalScrollBar()->maximum(), 0) << area->parentWidget()->objectName().toStdString();
        }
        // The five newest records of the history, each card whole.
        const auto cards = page->details_zone->findChildren<QFrame*>("activity_item");
        EXPECT_EQ(cards.size(), 5);
        for (QFrame* card : cards) {
            auto* view = qobject_cast<QScrollArea*>(card->parentWidget()->parentWidget()->parentWidget());
            ASSERT_NE(view, nullptr);
            const QRect in_view(card->mapTo(view->viewport(), QPoint(0, 0)), card->size());
            EXPECT_TRUE(view->viewport()->rect().contains(in_view));
        }
        window.reset();
    }
}

// ---- Check boxes ------------------------------------------------------------------
// An unticked check box shows its box on the dark pages: drawn over the page,
// the box's outline stands out from what lies under it (3:1 at least, as a
// control's outline should), so the user sees a toggle.
namespace {

double luminance(QRgb rgb)
{
    auto channel = [](int c) {
        const double v = c / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The strongest contrast between the unticked box as drawn and the same
// place drawn without it.
double box_contrast(QCheckBox* box)
{
    box->setChecked(false);
    QStyleOptionButton opt;
    opt.initFrom(box);
    const QRect indicator =
        box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, box).translated(box->pos());
    QWidget* parent = box->parentWidget();
    const QImage with = parent->grab(indicator).toImage();
    QSizePolicy policy = box->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    box->setSizePolicy(policy);
    box->hide();
    const QImage without = parent->grab(indicator).toImage();
    box->show();
    double best = 1.0;
    for (int y = 0; y < std::min(with.height(), without.height()); ++y)
        for (int x = 0; x < std::min(with.width(), without.width()); ++x)
            best = std::max(best, contrast(with.pixel(x, y), without.pixel(x, y)));
    return best;
}

}  // namespace

TEST_F(LayoutFixture, UntickedCheckBoxesShowTheirBoxOnTheDarkPages)
{
    for (const char* key : {"pph", "rnd", "bat", "prm", "bkp"}) {
        SCOPED_TRACE(key);
        QWidget* page = open_page({key, 1280, 820});
        ASSERT_NE(page, nullptr);
        int seen = 0;
        for (QCheckBox* box : page->findChildren<QCheckBox*>()) {
            if (!box->isVisible()) continue;
            ++seen;
            EXPECT_GE(box_contrast(box), 3.0) << box->objectName().toStdString() << " \""
                                              << box->text().toStdString() << "\"";
        }
        EXPECT_GT(seen, 0);
        window.reset();
    }
}

// ---- Vault page -------------------------------------------------------------------
// The table gives the Service column the width of its names before it gives
// the last column more than its dates need; the four buttons that had a
// larger font than their neighbours take the neighbours' size; the category
// filter's arrow shows on its button.
TEST_F(LayoutFixture, VaultTableFontsAndFilterReadAsOne)
{
    for (const QSize size : {QSize(1280, 820), QSize(1920, 1080)}) {
        SCOPED_TRACE(std::to_string(size.width()));
        auto* vault = dynamic_cast<pages::PageVault*>(open_page({"vlt", size.width(), size.height()}));
        ASSERT_NE(vault, nullptr);
        QTableView* tree = qf::testing::child<QTableView>(*vault, "vaultTable");
        ASSERT_NE(tree, nullptr);
        ASSERT_GT(tree->model()->rowCount(), 0);
        auto* view = static_cast<QAbstractItemView*>(tree);
        const int service_needs = view->sizeHintForColumn(0);
        const int updated_needs = std::max(view->sizeHintForColumn(5), tree->horizontalHeader()->sectionSizeHint(5));
        EXPECT_GE(tree->columnWidth(0), service_needs) << "the longest service name is cut";
        // The last column takes what is left only once every column has what it needs.
        if (tree->columnWidth(0) < service_needs) {
            EXPECT_LE(tree->columnWidth(5), updated_needs + 8);
        }

        const qreal toolbar = qf::testing::child<QPushButton>(*vault, "vaultPdfReport")->font().pointSizeF();
        for (const char* name : {"vaultBreachScan", "vaultFavoritesFilter", "detailFavorite", "detailBreachCheck"}) {
            QPushButton* b = qf::testing::child<QPushButton>(*vault, name);
            EXPECT_EQ(b->font().pointSizeF(), toolbar) << b->text().toStdString();
        }

        // The arrow: a mark that stands out from the field's colour on the
        // filter's button part and narrows downwards (neither a block of
        // one colour nor a bar).
        QComboBox* filter = qf::testing::child<QComboBox>(*vault, "vaultCategoryFilter");
        QStyleOptionComboBox opt;
        opt.initFrom(filter);
        opt.editable = false;
        const QRect arrow =
            filter->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, filter);
        const QImage whole = filter->grab().toImage();
        const QRgb ground = whole.pixel(4, whole.height() / 2);
        const QImage image = whole.copy(arrow);
        std::vector<int> rows;  // the mark's width on each row it covers
        for (int y = 0; y < image.height(); ++y) {
            int marked = 0;
            for (int x = 0; x < image.width(); ++x) marked += contrast(image.pixel(x, y), ground) >= 3.0 ? 1 : 0;
            if (marked > 0) rows.push_back(marked);
        }
        ASSERT_GE(rows.size(), 2u) << "no arrow on the filter's button";
        EXPECT_GT(rows.front(), rows.back()) << "the mark on the filter's button is not an arrow pointing down";
        window.reset();
    }
}

// ---- Cards view -------------------------------------------------------------------
// Cards keep their own height whatever the window's (the spare height stays
// under the last row), and a window too narrow for three columns of cards
// shows fewer instead of scrolling sideways.
TEST_F(LayoutFixture, CardsKeepTheirHeightAndFitTheirColumnsToTheWidth)
{
    struct Case {
        QSize window;
        int columns;
    };
    for (const Case c : {Case{{900, 580}, 2}, Case{{1280, 820}, 3}, Case{{1920, 1080}, 3}}) {
        SCOPED_TRACE(std::to_string(c.window.width()));
        ASSERT_NE(open_page({"vlt", c.window.width(), c.window.height(), true}), nullptr);
        auto* view = window->findChild<components::VaultCardsView*>();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->columns(), c.columns);
        EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);
        view->build_all();
        settle();
        int tallest = 0;
        for (components::VaultCard* card : view->cards()) tallest = std::max(tallest, card->sizeHint().height());
        for (components::VaultCard* card : view->cards()) EXPECT_LE(card->height(), tallest);
        window.reset();
    }
}

// ---- Clipboard notice -------------------------------------------------------------
// The notice of a copy from the vault page leaves the entry's note box in
// view, on a small window (where the corner lies over it) and a laptop's.
TEST_F(LayoutFixture, TheClipboardNoticeLeavesTheNoteBoxInView)
{
    for (const QSize size : {QSize(900, 580), QSize(1280, 820)}) {
        SCOPED_TRACE(std::to_string(size.width()));
        auto* vault = dynamic_cast<pages::PageVault*>(open_page({"vlt", size.width(), size.height()}));
        ASSERT_NE(vault, nullptr);
        qf::testing::child<QTableView>(*vault, "vaultTable")->selectRow(0);
        settle();
        vault->copy_password();
        settle();
        QWidget* notice = window->clipboard_popup;
        ASSERT_NE(notice, nullptr);
        const QPlainTextEdit* note_box = qf::testing::child<QPlainTextEdit>(*vault, "detailNote");
        ASSERT_NE(note_box, nullptr);
        const QRect note(note_box->mapToGlobal(QPoint(0, 0)), note_box->size());
        EXPECT_FALSE(notice->geometry().intersects(note))
            << "notice " << notice->geometry().x() << "," << notice->geometry().y() << " note " << note.x() << ","
            << note.y() << " " << note.width() << "x" << note.height();
        window.reset();
    }
}

// ---- Dashboard KPI cards ----------------------------------------------------------
// A KPI card is 140 px high, taller only when its rows need more (a font
// whose emoji or figures stand taller, as some machines' fonts do): its rows
// are never drawn over one another.
TEST_F(LayoutFixture, KpiCardsGrowWhenTheirRowsNeedMoreThan140Px)
{
    QWidget* page = open_page({"dash", 1280, 820});
    ASSERT_NE(page, nullptr);
    QWidget* card = page->findChild<QWidget*>("kpi_vault");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->height(), 140);
    auto* icon = page->findChild<QLabel*>("kpi_vault_icon");
    ASSERT_NE(icon, nullptr);
    QFont taller = icon->font();
    taller.setPointSize(taller.pointSize() + 12);
    icon->setFont(taller);
    settle();
    EXPECT_GT(card->height(), 140);
    const std::vector<std::string> faults = qf::testing::layout_faults(card);
    EXPECT_TRUE(faults.empty()) << qf::testing::join_faults(faults);
}
