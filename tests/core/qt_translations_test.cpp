// Qt's own texts follow the program's language: in French the standard
// buttons read "Oui", "Non", "Annuler", "Enregistrer".
#include "core/qt_translations.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>

namespace {

using namespace qf::core;

QString button(const char* text)
{
    // The lookup goes by context plus source text, and Qt hands the source text back when no
    // installed translator knows the pair, which is what the English checks see.
    return QCoreApplication::translate("QPlatformTheme", text);
}

TEST(QtTranslations, FrenchStandardButtonsAndBackToEnglish)
{
    std::unique_ptr<QCoreApplication> owned;
    if (!QCoreApplication::instance()) {
        // QCoreApplication keeps a reference to argc and uses argv for its whole life, so they are
        // static and outlive the object.
        static int argc = 1;
        static char name[] = "test_core";
        static char* argv[] = {name, nullptr};
        owned = std::make_unique<QCoreApplication>(argc, argv);
    }
    ASSERT_TRUE(install_qt_translations("fr")) << "Qt's catalogues in " << qt_translations_dir();
    EXPECT_EQ(button("&Yes"), "&Oui");
    EXPECT_EQ(button("&No"), "&Non");
    EXPECT_EQ(button("Cancel"), "Annuler");
    EXPECT_EQ(button("Save"), "Enregistrer");

    EXPECT_FALSE(install_qt_translations("en"));
    EXPECT_EQ(button("&Yes"), "&Yes");
    EXPECT_EQ(button("Cancel"), "Cancel");
}

}  // namespace
