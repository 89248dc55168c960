// Passwords in memory: moved not copied, copied only on purpose, typed text
// wiped once taken, compared in constant time; texts holding a password
// overwritten before they are freed.
#include "core/secret.h"

#include "common/json_wipe.h"
#include "support/memory_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

using qf::core::Secret;

TEST(Secret, MovesLeaveNothingBehindAndClonesAreIndependent)
{
    Secret a("correct horse");
    const char* bytes = a.view().data();
    Secret b = std::move(a);
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(a.view().size(), 0u);
    EXPECT_EQ(b.view().data(), bytes);  // the same block moved, no copy left
    EXPECT_EQ(b, "correct horse");

    Secret c = b.clone();
    EXPECT_NE(c.view().data(), b.view().data());
    b.clear();
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(c, "correct horse");

    Secret d("other");
    d = std::move(c);
    EXPECT_EQ(d, "correct horse");
    EXPECT_TRUE(c.empty());
}

TEST(Secret, TakingTypedTextWipesIt)
{
    QString typed = QString::fromUtf8("pässwörd 🔑");
    Secret s = Secret::take(typed);
    EXPECT_TRUE(typed.isEmpty());
    EXPECT_EQ(s.view(), "pässwörd 🔑");
    EXPECT_EQ(s.to_qstring(), QString::fromUtf8("pässwörd 🔑"));
    QString empty;
    EXPECT_TRUE(Secret::take(empty).empty());
}

TEST(Secret, ComparesByContent)
{
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    const Case cases[] = {{"abc", "abc", true}, {"abc", "abd", false}, {"abc", "abcd", false}, {"", "", true}, {"", "a", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(Secret(c.a) == Secret(c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(Secret(c.a) == std::string_view(c.b), c.equal) << c.a << " / " << c.b;
    }
}

namespace {

constexpr qf::testing::MaskedText kTyped = "Zr5#Kw9-pLm3!Qx8Vd";

// The text as a QString of its own, made in place.
QString typed_text()
{
    QString out;
    out.reserve(64);
    for (std::size_t i = 0; i < kTyped.size; ++i) out.append(QChar(kTyped.at(i)));
    return out;
}

std::size_t copies_in_memory()
{
    return qf::testing::scan_own_memory({qf::testing::utf16_needle(kTyped)}).total();
}

bool all_zero(const QString& s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() == 0; });
}

}  // namespace

TEST(SecretText, AWipeOverwritesATextOnlyWhenNoOtherTextSharesIt)
{
    QString kept = typed_text();
    QString other = kept;            // shares its block
    qf::core::wipe(other);
    EXPECT_TRUE(other.isEmpty());
    EXPECT_EQ(kept.size(), static_cast<qsizetype>(kTyped.size));
    EXPECT_FALSE(all_zero(kept));    // the other holder keeps its text
    EXPECT_EQ(copies_in_memory(), 1u);
    qf::core::wipe(kept);            // the last holder: overwritten
    EXPECT_EQ(copies_in_memory(), 0u);
}

TEST(SecretText, ASharedWipeOverwritesForAllHoldersUpToTheirNumber)
{
    QString a = typed_text();
    QString b = a;
    qf::core::wipe_shared(a, 1);     // two hold it: left
    EXPECT_FALSE(all_zero(b));
    qf::core::wipe_shared(a, 2);
    EXPECT_TRUE(all_zero(a));
    EXPECT_TRUE(all_zero(b));
    EXPECT_EQ(copies_in_memory(), 0u);
    // Static text is never written.
    qf::core::wipe_shared(QStringLiteral("literal"), 5);
    QString literal = QStringLiteral("literal");
    qf::core::wipe(literal);
    EXPECT_EQ(QStringLiteral("literal"), QString::fromLatin1("literal"));

}

TEST(SecretText, TheUtf8FormOfATextLeavesNoWorkingCopy)
{
    QString typed = typed_text();
    std::string bytes = qf::core::secret_utf8(typed);
    qf::core::wipe(typed);
    EXPECT_EQ(bytes.size(), kTyped.size);
    EXPECT_EQ(qf::testing::scan_own_memory({qf::testing::utf8_needle(kTyped)}).total(), 1u);
    qf::wipe_bytes(bytes);
    EXPECT_EQ(qf::testing::scan_own_memory({qf::testing::utf8_needle(kTyped)}).total(), 0u);
}
