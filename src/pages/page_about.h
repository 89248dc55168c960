// The About page (key "abt"): the program's name, version and mode, a fixed
// description, and four buttons: copy the version line, copy the credits
// with the SHA-256 digest of the running program, open the program folder
// and export a diagnostic JSON file.
#pragma once

#include "app/page.h"
#include "common/json_text.h"

#include <QString>

#include <filesystem>
#include <functional>

class QLabel;
class QPushButton;
class QTextEdit;

namespace qf::pages {

class PageAbout : public app::Page {
    Q_OBJECT
public:
    PageAbout(QWidget* content_area, app::PageHost* host);

    // The description for the page's language ("en": English, else French).
    QString get_description_text() const;
    static QString description_text(bool english);
    // The program folder: the executable's folder (the data folder).
    static std::filesystem::path get_portable_dir();

    // The diagnostic fields, in order, as at this moment.
    Json build_diagnostic() const;
    // "Quillforge\nVersion: V-Beta\nSHA256: <digest>\n" (French: "Version : ",
    // "SHA256 : ").
    QString credits_text() const;
    // Upper-case SHA-256 of the running executable, or "N/A".
    static QString executable_sha256();

    void copy_version();
    void copy_credits();
    void open_portable_dir();
    void export_diagnostic();
    // A plain clipboard copy (no record, no clearing).
    void _copy_to_clipboard(const QString& text);

    QString app_name;     // "System Tools Monitor" in stealth mode
    bool stealth = false;  // as at the page's construction
    bool english = false;
    QLabel* name_label = nullptr;
    QLabel* version_label = nullptr;
    QLabel* version_info_label = nullptr;
    QTextEdit* description_box = nullptr;
    QPushButton* btn_copy_version = nullptr;
    QPushButton* btn_copy_credits = nullptr;
    QPushButton* btn_open_folder = nullptr;
    QPushButton* btn_export = nullptr;

    // ---- Test seams ---------------------------------------------------
    // The executable whose digest the credits show (empty: the running one).
    static void set_executable_path_for_tests(const std::filesystem::path& path);
    // Opens a folder in the file browser; true when it was started.
    static void set_folder_opener_for_tests(std::function<bool(const QString&)> opener);
};

}  // namespace qf::pages
