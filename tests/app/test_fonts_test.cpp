// The tests' own font set-up: a test that measures or reads rendered text
// sees only the fonts the set-up script installs (DejaVu's core faces and Noto
// Color Emoji), so fonts a developer's machine has besides cannot hide a
// fault that a fresh machine shows.
#include <QFontDatabase>
#include <QStringList>

#include <gtest/gtest.h>

TEST(TestFonts, OnlyTheFontsTheSetUpInstallsAreSeen)
{
    QStringList families = QFontDatabase::families();
    families.sort();
    // The three generic names are the configuration's own aliases.
    EXPECT_EQ(families, QStringList({"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif", "Monospace", "Noto Color Emoji",
                                     "Sans Serif", "Serif"}))
        << families.join(", ").toStdString();
    for (const char* family : {"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif"}) {
        QStringList styles = QFontDatabase::styles(family);
        styles.sort();
        EXPECT_EQ(styles, QStringList({"Bold", "Book"})) << family << ": " << styles.join(", ").toStdString();
    }
}
