#include "vault/service_classification.h"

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
    const int size = qf::vault::classification_memo_size();
    classify_service_and_icon("  unique memo NAME ");
    EXPECT_EQ(qf::vault::classification_memo_size(), size);
    classify_service_and_icon("   ");
    EXPECT_EQ(qf::vault::classification_memo_size(), size);
}
