// Qt's own texts in the program's language: the standard buttons of every
// question and dialog ("Oui" / "Non", "Annuler", "Enregistrer", ...) come from
// Qt's translation catalogue for that language, which Debian ships in
// qt6-translations-l10n.
#pragma once

#include <filesystem>
#include <string_view>

namespace qf::core {

// Installs Qt's catalogue for `language` ("fr" or "en") in the running
// application, replacing one installed earlier. English is Qt's own
// language and needs none. Returns true when a catalogue was installed;
// false for English, without a running application, or when the catalogue
// cannot be found (Qt's English texts stay).
bool install_qt_translations(std::string_view language);

// Folder of Qt's catalogues.
std::filesystem::path qt_translations_dir();

}  // namespace qf::core
