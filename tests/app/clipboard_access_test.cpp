// The system clipboard as the secure copy uses it: a text it held (a copied
// password) is overwritten when the clipboard is cleared.
#include "app/clipboard_access.h"
#include "support/memory_scan.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

namespace {

constexpr qf::testing::MaskedText kCopied = "Cp4!mZq8-Wt2Lx7#Rv";

std::size_t copies_in_memory()
{
    return qf::testing::scan_own_memory({qf::testing::utf16_needle(kCopied)}).total();
}

TEST(ClipboardAccess, ClearingTheClipboardOverwritesTheTextItHeld)
{
    qf::app::ClipboardAccess clipboard;
    {
        QString text;
        text.reserve(64);
        for (std::size_t i = 0; i < kCopied.size; ++i) text.append(QChar(kCopied.at(i)));
        clipboard.set_text(text);
    }
    {
        const auto held = clipboard.text();
        ASSERT_TRUE(held.has_value());
        EXPECT_EQ(held->size(), static_cast<qsizetype>(kCopied.size));
    }
    EXPECT_EQ(copies_in_memory(), 1u);   // the clipboard's
    clipboard.clear();
    EXPECT_FALSE(clipboard.text().has_value());
    EXPECT_EQ(copies_in_memory(), 0u);
}

}  // namespace
