/*
 * Checks how an entry name is turned into a category and an icon, and how a vault document is
 * turned into a security report. Classification runs through ordered rules and remembers results
 * in a memo shared by the whole process, so its tests compare sizes instead of expecting a fixed
 * count. The report tests feed documents in memory and compare the counts, the score and the
 * French lines built from them.
 */
#include "vault/service_classification.h"

#include <QDateTime>
#include <gtest/gtest.h>

using qf::vault::classify_service_and_icon;

TEST(ServiceClassification, FirstMatchingRuleWins)
{
    const struct {
        const char* name;
        const char* category;
        const char* icon;
    } cases[] = {
        {"Gmail Pro", "Google / Cloud", "🌐"},
        {"Microsoft Teams", "Microsoft / Office", "🪟"},
        {"Xbox Live", "Réseau / WiFi", "📶"},
        {"Booking", "Banque / Finance", "🏦"},
        {"MacBook", "Apple / iCloud", "🍎"},
        {"  GITHUB  ", "Dev / Travail", "💻"},
        {"fortigate-01", "VPN / Sécurité", "[SHIELD]"},
        {"Synology", "Stockage / NAS", "💾"},
        {"zzz", "Divers", "🔐"},
        {"", "Divers", "🔐"},
        {"   ", "Divers", "🔐"},
    };
    for (const auto& c : cases) {
        const auto [category, icon] = classify_service_and_icon(QString::fromUtf8(c.name));
        EXPECT_EQ(category, QString::fromUtf8(c.category)) << c.name;
        EXPECT_EQ(icon, QString::fromUtf8(c.icon)) << c.name;
    }
}

TEST(ServiceClassification, MemoKeyedByTrimmedLowerName)
{
    classify_service_and_icon("Unique Memo Name");
    // Earlier tests may already have filled the memo, so the size is taken after the first call
    // and must then stay the same for another spelling of that name.
    const int size = qf::vault::classification_memo_size();
    classify_service_and_icon("  unique memo NAME ");
    EXPECT_EQ(qf::vault::classification_memo_size(), size);
    classify_service_and_icon("   ");
    EXPECT_EQ(qf::vault::classification_memo_size(), size);
}

TEST(VaultSecurityReport, CountsScoreAndFrenchLines)
{
    using qf::Json;
    const QString fresh = QDateTime::currentDateTime().toString(Qt::ISODate);
    // Ages are relative to the real date, so 400 days counts as old whenever the test runs.
    const QString old = QDateTime::currentDateTime().addDays(-400).toString(Qt::ISODate);
    auto entry = [](const char* pwd, const QString& updated) {
        return Json{{"password", pwd}, {"updated", updated.toStdString()}};
    };
    struct Case {
        const char* name;
        Json doc;
        int total, weak, reused, old_count, score;
    };
    // A value that is not a document gives zeros like an empty vault, not an error. Two entries
    // sharing one password give a reused count of 1, not 2.
    const Case cases[] = {
        {"empty", Json{{"version", 1}, {"entries", Json::array()}}, 0, 0, 0, 0, 0},
        {"not a document", Json("x"), 0, 0, 0, 0, 0},
        {"reused strong", Json{{"entries", {entry("Tr0ub4dor&3-horse!Zq", fresh), entry("Tr0ub4dor&3-horse!Zq", fresh)}}},
         2, 0, 1, 0, 95},
        {"one weak of three, one old",
         Json{{"entries", {entry("abc", fresh), entry("K9#vLq2$wX7!pR4m", old), entry("Zy8@Nm3%Qe6^Tb1&", fresh)}}},
         3, 1, 0, 1, 72},
    };
    for (const Case& c : cases) {
        const auto r = qf::vault::compute_vault_security_report(c.doc);
        EXPECT_EQ(r.total, c.total) << c.name;
        EXPECT_EQ(r.weak, c.weak) << c.name;
        EXPECT_EQ(r.reused, c.reused) << c.name;
        EXPECT_EQ(r.old, c.old_count) << c.name;
        EXPECT_EQ(r.score, c.score) << c.name;
        // The lines are indexed below, so a wrong count has to stop the test here. There are five
        // even for an empty vault.
        ASSERT_EQ(r.details.size(), 5) << c.name;
        EXPECT_EQ(r.details[0], QString("Entrées : %1").arg(c.total)) << c.name;
        EXPECT_EQ(r.details[4], QString::fromUtf8("Score de sécurité : %1/100").arg(c.score)) << c.name;
    }
}
