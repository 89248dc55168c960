/*
 * Keeps at most one Qt translator installed in the running application. A call first takes out the
 * earlier translator, then loads the new one, so a failed load leaves none installed.
 */
#include "core/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QString>
#include <QTranslator>

#include <memory>
#include <string>

namespace qf::core {
namespace {

std::unique_ptr<QTranslator>& installed()
{
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

}  // namespace

std::filesystem::path qt_translations_dir()
{
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath).toStdString();
}

bool install_qt_translations(std::string_view language)
{
    if (!QCoreApplication::instance()) return false;
    auto& current = installed();
    if (current) {
        // Deregistered before it is destroyed, as the application holds a bare pointer to it.
        QCoreApplication::removeTranslator(current.get());
        current.reset();
    }
    if (language != "fr") return false;
    auto translator = std::make_unique<QTranslator>();
    // "fr" gives "qtbase_fr"; load() adds the file suffix.
    const QString catalogue = QStringLiteral("qtbase_") + QString::fromUtf8(language.data(), static_cast<qsizetype>(language.size()));
    if (!translator->load(catalogue, QString::fromStdString(qt_translations_dir().string()))) return false;
    if (!QCoreApplication::installTranslator(translator.get())) return false;
    // Ownership moves here only after success; on an early return the local pointer frees the
    // translator.
    current = std::move(translator);
    return true;
}

}  // namespace qf::core
