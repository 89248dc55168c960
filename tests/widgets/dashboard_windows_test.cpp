// Alerts and audit windows: the boxes shown instead of a window, the cards
// and sections of the moment, and the keyboard (Return on the focused close
// button, Escape). Also the column labels the dashboard puts in place of its
// detail widgets.
#include "support/scripted_prompts.h"
#include "widgets/alerts_window.h"
#include "widgets/audit_window.h"
#include "widgets/dashboard_columns.h"
#include "widgets_test_support.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

using namespace widgets_test;
using namespace qf::widgets;

TEST(AlertsWindow, NoWarningGivesTheInformationBox)
{
    qf::testing::ScriptedPrompts prompts;
    // With an empty list no window is created, so callers have to expect a null result. The box is
    // recorded by the scripted prompts, where its kind, title and text can be compared.
    EXPECT_EQ(show_alerts(nullptr, {}), nullptr);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].kind, "info");
    EXPECT_EQ(prompts.shown[0].title, "Alertes");
    EXPECT_EQ(prompts.shown[0].text, "Aucune alerte pour le moment");
}

TEST(AlertsWindow, OneCardPerWarningClosedByKeyboard)
{
    QWidget owner;
    const std::vector<DashboardWarning> warnings = {{"clipboard", "copied\nrisk"}, {"weak", "2 weak"}};
    // A QPointer becomes null when the object is destroyed. That lets the test tell a window that
    // is really deleted on closing from one that is merely hidden, which would stay in memory
    // under its owner.
    QPointer<AlertsWindow> window = show_alerts(&owner, warnings);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Alertes");
    EXPECT_EQ(window->size(), QSize(600, 500));
    // The window must not block the dashboard behind it, and show_alerts has to return while it is
    // still open for the test to continue.
    EXPECT_FALSE(window->isModal());
    EXPECT_EQ(label_texts(window, "report_header"), QStringList{"Alerts: ALERTES (2)"});
    EXPECT_EQ(label_texts(window, "alert_title"),
              (QStringList{" CLIPBOARD UTILISÉ FRÉQUEMMENT", QString::fromUtf8("🔐 MOTS DE PASSE FAIBLES")}));
    EXPECT_EQ(label_texts(window, "alert_message"), (QStringList{"copied\nrisk", "2 weak"}));
    EXPECT_EQ(window->close_button()->text(), "Fermer");

    // Focus is set first because Return is meant to work on the focused close button.
    window->close_button()->setFocus();
    QTest::keyClick(window->close_button(), Qt::Key_Return);
    // The deletion may need a turn of the event loop, so the check is repeated until it holds
    // instead of being made once.
    QTRY_VERIFY(window.isNull());

    QPointer<AlertsWindow> second = show_alerts(&owner, warnings);
    ASSERT_NE(second, nullptr);
    // Escape goes to the window itself, not to the button, so it must close the window without any
    // focus being set.
    QTest::keyClick(second, Qt::Key_Escape);
    QTRY_VERIFY(second.isNull());
}

TEST(AuditWindow, LockedVaultAuditAndMissingVault)
{
    qf::testing::ScriptedPrompts prompts;
    FixedClock clock(noon_ish());
    // A null document produces the warning box and no window. The locked vault below is a present
    // but empty document and does open one.
    EXPECT_EQ(show_audit_popup(nullptr, nullptr), nullptr);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].kind, "warning");
    EXPECT_EQ(prompts.shown[0].title, "Audit");
    EXPECT_EQ(prompts.shown[0].text, "Déverrouillez le coffre pour voir l'audit");

    QWidget owner;
    const Json locked = Json{{"version", 1}, {"entries", Json::array()}};
    QPointer<AuditWindow> window = show_audit_popup(&owner, &locked);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Audit de Sécurité");
    EXPECT_EQ(window->size(), QSize(700, 600));
    EXPECT_EQ(label_texts(window, "audit_score"), QStringList{QString::fromUtf8("🎯 Score Global: 0/100")});
    EXPECT_EQ(label_texts(window, "audit_section_title"),
              (QStringList{" Statistiques", QString::fromUtf8("🔐 Mots de Passe"), " Recommandations"}));
    // The last row belongs to the recommendations, the final section, so last() reaches it without
    // counting the rows before it.
    EXPECT_EQ(label_texts(window, "audit_value").last(), "Aucune recommandation, tout est parfait !");
    EXPECT_EQ(label_texts(window, "audit_label").last(), "OK");
    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY(window.isNull());

    // An entry that cannot be read opens nothing and reports nothing.
    const Json broken = Json{{"entries", Json::array({Json{{"password", 7}}})}};
    EXPECT_EQ(show_audit_popup(&owner, &broken), nullptr);
    // Still one box, the one from the null document: the failure to read an entry adds none.
    EXPECT_EQ(prompts.shown.size(), 1u);
}

TEST(DashboardColumns, LabelsInPlaceOfTheWidgets)
{
    QWidget column;
    EXPECT_EQ(make_unlock_label(&column)->text(), QString::fromUtf8("🔒 Unlock vault to see analytics"));
    EXPECT_EQ(make_privacy_label(&column)->text(), "Activity hidden by privacy settings");
    // Longer than the limit of 50 characters, so the label keeps 50 of the 80. The short message
    // below passes through uncut.
    const std::string long_error(80, 'x');
    EXPECT_EQ(make_error_label(&column, long_error)->text(), "Warning: Error: " + QString(50, 'x'));
    EXPECT_EQ(error_label_text("entries must be a list"), "Warning: Error: entries must be a list");
    // The text has 51 characters in 53 bytes. Cutting at 50 characters keeps one whole "é";
    // cutting at 50 bytes would split it after its first byte and leave invalid UTF-8.
    EXPECT_EQ(error_label_text(std::string(49, 'a') + "éé"), "Warning: Error: " + QString(49, 'a') + "é")
        << "cut in characters, not bytes";
}
