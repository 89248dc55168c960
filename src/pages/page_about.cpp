/*
 * Builds the About page once, with its language and mode fixed at construction, and does the work
 * of its buttons at the moment of the click. The click handlers run inside app::run_action, so an
 * exception is dealt with there and does not reach Qt's event loop. The credits and the diagnostic
 * report both take the program's path from executable_path(). That path and the folder opener can
 * be replaced through two file-level variables guarded by one mutex; while these are empty, Qt's
 * own functions are used.
 */
#include "pages/page_about.h"

#include "app/accessibility.h"
#include "app/actions.h"
#include "app/clipboard_access.h"
#include "app/log.h"
#include "app/prompts.h"
#include "app/style_widgets.h"
#include "app/text.h"
#include "app/ui_helpers.h"
#include "common/errors.h"
#include "core/atomic_file.h"
#include "core/dates.h"
#include "core/i18n.h"
#include "core/paths.h"
#include "core/settings_core.h"
#include "core/style.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSysInfo>
#include <QTextEdit>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <mutex>

namespace qf::pages {

namespace {

constexpr const char* kLogUnit = "about";

// Guards both variables below. Readers copy the value under the lock and use the copy after
// releasing it.
std::mutex seam_mutex;
std::filesystem::path executable_seam;
std::function<bool(const QString&)> opener_seam;

// Path of the program file to hash and report: the replacement when one is set, else what Qt says,
// which needs the application object to exist.
QString executable_path()
{
    {
        std::lock_guard lock(seam_mutex);
        if (!executable_seam.empty()) return QString::fromStdString(executable_seam.string());
    }
    return QCoreApplication::applicationFilePath();
}

// Reads the bytes as UTF-8 by length, so a view without a terminating zero works and accents and
// bullets survive.
QString q(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

QPushButton* make_button(QWidget* parent, const QString& text, const core::ButtonColors& colors, int width)
{
    // `width` at least; wider when the label needs it (with 10 px on
    // either side of it), never stretched.
    QPushButton* b = app::styled_button(
        parent, text,
        {.fill = q(colors.fg), .hover = q(colors.hover), .radius = 8, .borderless = true, .padding = "6px 10px"}, width);
    // Fixed in width, so the row's spare space goes to its stretch and not to the buttons; the
    // vertical policy stays as the kit set it.
    b->setSizePolicy(QSizePolicy::Fixed, b->sizePolicy().verticalPolicy());
    return b;
}

// Mixes two moments: qVersion() is the Qt library loaded at run time, while the compiler and the
// C++ standard are those of the build.
QString runtime_description()
{
    QString compiler;
#if defined(__clang__)
    // Clang is tested first because it defines __GNUC__ as well and would otherwise be reported as
    // GCC.
    compiler = QString("Clang %1").arg(__clang_version__);
#elif defined(__GNUC__)
    compiler = QString("GCC %1").arg(__VERSION__);
#elif defined(_MSC_VER)
    compiler = QString("MSVC %1").arg(_MSC_VER);
#else
    compiler = "unknown compiler";
#endif
    // The standard's two digits come from __cplusplus: 202002 / 100 is 2020, and 2020 % 100 is 20,
    // shown as "C++20".
    return QString("Qt %1 (%2, C++%3)").arg(qVersion(), compiler).arg(__cplusplus / 100 % 100);
}

// Joins kernel type, kernel version and processor with dashes, then the system's product name in
// brackets. "linux" is shown as "Linux"; the empty test protects the access to the first
// character.
QString platform_description()
{
    QString system = QSysInfo::kernelType();
    if (!system.isEmpty()) system[0] = system[0].toUpper();
    return system + "-" + QSysInfo::kernelVersion() + "-" + QSysInfo::currentCpuArchitecture() + " (" +
           QSysInfo::prettyProductName() + ")";
}

}  // namespace

void PageAbout::set_executable_path_for_tests(const std::filesystem::path& path)
{
    std::lock_guard lock(seam_mutex);
    executable_seam = path;
}

// An empty function brings back the desktop's own way of opening folders.
void PageAbout::set_folder_opener_for_tests(std::function<bool(const QString&)> opener)
{
    std::lock_guard lock(seam_mutex);
    opener_seam = std::move(opener);
}

PageAbout::PageAbout(QWidget* content_area, app::PageHost* host) : app::Page(content_area, host)
{
    // These three are set before any widget is made, since the labels and the description below
    // read them. They are not read again, so a later change of language or mode shows on a newly
    // built page.
    stealth = core::STEALTH_MODE == "yes";
    app_name = stealth ? QString("System Tools Monitor") : QString(core::APP_NAME);
    english = core::get_language() == "en";
    const QString version = core::APP_VERSION;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(10);

    auto* title = new QLabel(app::trq("nav.about", "About"), this);
    title->setFont(core::to_qfont(core::FONT_PAGE_TITLE));
    title->setStyleSheet(QString("color: %1;").arg(q(core::UI.TEXT_MAIN)));
    layout->addWidget(title);

    // The logo is optional: an empty result adds no label and an exception is just logged, so the
    // rest of the page is built either way.
    try {
        if (auto logo = app::load_logo(120)) {
            auto* logo_label = new QLabel(this);
            logo_label->setPixmap(*logo);
            logo_label->setAlignment(Qt::AlignCenter);
            layout->addWidget(logo_label);
        }
    } catch (...) {
        app::log_debug(kLogUnit, "[DEBUG] Logo not loaded in About: " + current_error_text());
    }

    auto* card = new QFrame(this);
    card->setObjectName("about_card");
    // Limited to the card by its object name, because the labels, the separator and the text box
    // inside are QFrames too and would take the background and rounded corners.
    card->setStyleSheet(QString("QFrame#about_card { background-color: %1; border-radius: 18px; }")
                            .arg(q(core::GLASS_COLOR)));
    auto* cl = new QVBoxLayout(card);
    cl->setContentsMargins(20, 16, 20, 16);

    name_label = new QLabel(app_name, card);
    name_label->setFont(core::to_qfont(core::UI.H2));
    name_label->setStyleSheet(QString("color: %1;").arg(q(core::UI.TEXT_MAIN)));
    cl->addWidget(name_label);

    version_label = new QLabel(QString("Version %1  •  Mode %2").arg(version, stealth ? "STEALTH" : "NORMAL"), card);
    version_label->setFont(core::to_qfont(core::FONT_HINT));
    version_label->setStyleSheet(QString("color: %1;").arg(q(core::UI.TEXT_MUTED)));
    cl->addWidget(version_label);

    auto* sep = new QFrame(card);
    sep->setFrameShape(QFrame::HLine);
    sep->setStyleSheet(QString("color: %1;").arg(q(core::UI.LINE)));
    cl->addWidget(sep);

    description_box = new QTextEdit(card);
    description_box->setReadOnly(true);
    app::set_accessible_name(description_box, "a11y.about.description", "Description du programme");
    description_box->setFrameShape(QFrame::NoFrame);
    description_box->setLineWrapMode(QTextEdit::WidgetWidth);
    description_box->setStyleSheet(QString("QTextEdit { background-color: %1; color: %2; border: none; }")
                                       .arg(q(core::UI.BG_IN), q(core::UI.TEXT_MAIN)));
    // Filled once; get_description_text() depends on `english`, set at the top of the constructor.
    description_box->setPlainText(get_description_text());
    // The description is the one stretching item of the card, so it takes the spare height and
    // scrolls its own text when the window is small.
    cl->addWidget(description_box, 1);

    version_info_label = new QLabel(app::trq("about.version_info", "Quillforge {version}", {{"version", core::APP_VERSION}}), card);
    version_info_label->setFont(core::to_qfont(core::FONT_HINT));
    version_info_label->setStyleSheet(QString("color: %1;").arg(q(core::UI.TEXT_MUTED)));
    cl->addWidget(version_info_label);

    auto* row = new QHBoxLayout();
    const int sm = core::UI.BTN_W_SM;
    // English labels are literals here; in another language the label is asked for by its key,
    // with the French text passed along.
    btn_copy_version = make_button(card, english ? "Copy Version" : app::trq("about.copy_version", "Copier version"),
                                   core::UI.BTN_NEUTRAL, sm);
    btn_copy_credits = make_button(card, english ? "Copy Credits" : app::trq("about.copy_credits", "Copier crédits"),
                                   core::UI.BTN_NEUTRAL, sm);
    btn_open_folder = make_button(
        card, english ? "Open Portable Folder" : app::trq("about.open_portable_folder", "Ouvrir dossier portable"),
        core::UI.BTN_NEUTRAL, 180);
    btn_export =
        make_button(card, english ? "Export Diagnostic" : app::trq("about.export_diagnostic", "Exporter diagnostic"),
                    core::UI.BTN_PRIMARY, sm);
    row->addWidget(btn_copy_version);
    row->addWidget(btn_copy_credits);
    row->addWidget(btn_open_folder);
    // Pushes the export button to the right edge, apart from the other three.
    row->addStretch(1);
    row->addWidget(btn_export);
    cl->addLayout(row);
    layout->addWidget(card, 1);

    // With `this` as context object, Qt drops these connections when the page is destroyed, so no
    // lambda runs on a dead page.
    connect(btn_copy_version, &QPushButton::clicked, this, [this] { copy_version(); });
    connect(btn_copy_credits, &QPushButton::clicked, this, [this] { copy_credits(); });
    connect(btn_open_folder, &QPushButton::clicked, this, [this] { open_portable_dir(); });
    connect(btn_export, &QPushButton::clicked, this, [this] { export_diagnostic(); });
}

// Static, so the text can be had without building a page. The bullets are stored tight against
// their text and spaced out in the loop below.
QString PageAbout::description_text(bool en)
{
    static const char* const EN[] = {
        "Quillforge is an advanced password manager & generator designed for demanding personal use.",
        "",
        "Main Modules:",
        "•Encrypted vault (AES-256-GCM, PBKDF2 + salt) with 3 profiles (PRO / PERSONAL / LAB)",
        "•Coherent generation (personal word + site + system + profiles)",
        "•Random generation with roles (User, Technician, Admin, Infrastructure)",
        "•Readable passphrases with French wordlist",
        "•Batch generation up to 1000 passwords",
        "•Detailed strength analysis (0-100 score, suggestions)",
        "•Complete history + important flagging + multi-format export",
        "•Dashboard with security indicators and timeline",
        "•Configurable auto-lock + read-only mode",
        "•Automatic clipboard clearing",
        "•Import/Export vaults with intelligent merging",
        "•PRO security audit (complete vault analysis)",
        "•Portable mode + automatic backups",
        "•Multilingual (French/English)",
        "",
        "Security:",
        "•Military-grade AES-256-GCM encryption with unique nonce",
        "•Robust key derivation (PBKDF2-HMAC-SHA256, 200,000 iterations)",
        "•Secrets never remain displayed unnecessarily",
        "•Sensitive operations designed to minimize leaks",
    };
    static const char* const FR[] = {
        "Quillforge est un gestionnaire de mots de passe & générateur avancé, conçu pour un usage personnel exigeant.",
        "",
        "Modules principaux :",
        "•Coffre-fort chiffré (AES-256-GCM, PBKDF2 + sel) avec 3 profils (PRO / PERSO / LAB)",
        "•Génération cohérente (mot perso + site + système + profils)",
        "•Génération aléatoire avec rôles (Utilisateur, Technicien, Admin, Infra)",
        "•Passphrases lisibles avec wordlist française",
        "•Génération par lot (batch) jusqu'à 1000 mots de passe",
        "•Analyse de robustesse détaillée (score 0-100, suggestions)",
        "•Historique complet + marquage important + export multi-format",
        "•Dashboard avec indicateurs de sécurité et timeline",
        "•Auto-verrouillage configurable + mode lecture seule",
        "•Effacement automatique du presse-papiers",
        "•Import/Export de coffres avec fusion intelligente",
        "•Audit de sécurité PRO (analyse complète du coffre)",
        "•Mode portable + backups automatiques",
        "•Multilingue (Français/English)",
        "",
        "Sécurité :",
        "•Chiffrement militaire AES-256-GCM avec nonce unique",
        "•Dérivation de clé robuste (PBKDF2-HMAC-SHA256, 200 000 itérations)",
        "•Les secrets ne restent jamais affichés inutilement",
        "•Opérations sensibles conçues pour limiter les fuites",
    };
    QString out;
    // Both lists must have the same length, because one loop bound serves them. A new line
    // therefore goes into both, and the 23 changes here and in the loop.
    static_assert(std::size(EN) == 23 && std::size(FR) == 23);
    const char* const* lines = en ? EN : FR;
    for (std::size_t i = 0; i < 23; ++i) {
        const char* raw = lines[i];
        QString line = QString::fromUtf8(raw);
        const QString bullet = QString::fromUtf8("•");
        // "•Multilingual" becomes "  • Multilingual"; headings and blank lines stay as they are.
        // The bullet is three bytes in UTF-8 but one QChar, so mid() starts right after it.
        if (line.startsWith(bullet)) line = "  " + bullet + " " + line.mid(bullet.size());
        out += line + "\n";
    }
    return out;
}

QString PageAbout::get_description_text() const
{
    return description_text(english);
}

// Falls back to the working directory when the data folder cannot be determined or made absolute.
// That second call can throw as well; the button handlers that come here run inside run_action.
std::filesystem::path PageAbout::get_portable_dir()
{
    try {
        return std::filesystem::absolute(core::data_dir());
    } catch (...) {
        return std::filesystem::current_path();
    }
}

// Hashes the file in pieces of 1048576 bytes (1 MiB), so memory use does not grow with the
// program's size. It runs in the caller's thread and reads the whole file at each call, nothing
// being cached.
QString PageAbout::executable_sha256()
{
    const QString path = executable_path();
    const QFileInfo info(path);
    // A folder or a missing file gives "N/A" instead of an exception, so the credits can still be
    // copied.
    if (path.isEmpty() || !info.exists() || !info.isFile()) return "N/A";
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return "N/A";
    QCryptographicHash hash(QCryptographicHash::Sha256);
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(1048576);
        // An empty piece with an error set is a failed read: the answer is "N/A", not the digest
        // of the part read so far.
        if (chunk.isEmpty() && file.error() != QFileDevice::NoError) return "N/A";
        hash.addData(chunk);
    }
    // The digest's 32 bytes become 64 hexadecimal digits; toHex() writes them in lower case, hence
    // toUpper().
    return QString::fromLatin1(hash.result().toHex().toUpper());
}

// Each call computes the digest anew, so the text costs a full read of the executable.
QString PageAbout::credits_text() const
{
    const QString version = core::APP_VERSION;
    const QString digest = executable_sha256();
    if (english) return "Quillforge\nVersion: " + version + "\nSHA256: " + digest + "\n";
    return "Quillforge\nVersion : " + version + "\nSHA256 : " + digest + "\n";
}

// Collects the report without touching the disk or the page's widgets; export_diagnostic() does
// the writing. An exception, for instance from current_path() when the working directory is gone,
// leaves no partial report and goes to the caller.
Json PageAbout::build_diagnostic() const
{
    Json report = Json::object();
    report["exported_at"] = core::now_iso_seconds();
    report["app_name"] = app_name.toStdString();
    report["app_version"] = core::APP_VERSION;
    report["stealth_mode"] = stealth;
    report["runtime_version"] = runtime_description().toStdString();
    report["platform"] = platform_description().toStdString();
    report["executable"] = executable_path().toStdString();
    const QStringList args = QCoreApplication::arguments();
    // The argument list may be empty, and first() on an empty list is not allowed.
    report["argv0"] = args.isEmpty() ? std::string() : args.first().toStdString();
    report["cwd"] = std::filesystem::current_path().string();
    report["portable_dir"] = get_portable_dir().string();
    report["config_file"] = core::CONFIG_FILE;
    // The names of the settings go into the report, not their values. Sorting makes the list
    // independent of the stored order, and settings that are not an object give an empty list.
    std::vector<std::string> keys;
    const Json& settings = core::core_settings();
    if (settings.is_object())
        for (const auto& [k, v] : settings.items()) keys.push_back(k);
    std::sort(keys.begin(), keys.end());
    report["settings_keys"] = keys;
    return report;
}

void PageAbout::_copy_to_clipboard(const QString& text)
{
    app::run_action({.tag = "about._copy_to_clipboard", .unit = "about", .text = app::FailureText::text}, [&] {
        // The old contents are dropped before the new text is set, so they are gone even if
        // setting it fails.
        app::clipboard_access().clear();
        app::clipboard_access().set_text(text);
    });
}

void PageAbout::copy_version()
{
    app::run_action({.tag = "about.copy_version", .unit = "about", .text = app::FailureText::text}, [&] {
        app::clipboard_access().clear();
        app::clipboard_access().set_text(app_name + " " + QString(core::APP_VERSION));
    });
}

void PageAbout::copy_credits()
{
    app::run_action({.tag = "about.operation", .unit = "about", .text = app::FailureText::text}, [&] {
        // Built before the clipboard is cleared: hashing takes time and may fail, and until it is
        // done the user's current contents stay in place.
        const QString text = credits_text();
        app::clipboard_access().clear();
        app::clipboard_access().set_text(text);
    });
}

void PageAbout::open_portable_dir()
{
    app::run_action({.tag = "about.open_portable_dir", .unit = "about", .text = app::FailureText::text}, [&] {
        const QString dir = QString::fromStdString(get_portable_dir().string());
        // The opener is copied under the lock and called after its release, so an opener that
        // itself sets a new one does not block on the mutex.
        std::function<bool(const QString&)> opener;
        {
            std::lock_guard lock(seam_mutex);
            opener = opener_seam;
        }
        // The system's own way of opening a folder in its file browser
        // (xdg-open on Linux), started without waiting for it.
        const bool started = opener ? opener(dir) : QDesktopServices::openUrl(QUrl::fromLocalFile(dir));
        // A refusal comes back as false, not as an exception; throwing here sends it down the same
        // failure path of run_action as other errors.
        if (!started) throw RuntimeError("cannot open folder '" + dir.toStdString() + "'");
    });
}

void PageAbout::export_diagnostic()
{
    app::run_action({.tag = "about.export_diagnostic", .unit = "about", .text = app::FailureText::text}, [&] {
        // Taken before the dialog opens, so exported_at and the default name tell when the button
        // was pressed, not when the file was saved. A click at 14:07:09 ends the name in
        // "_140709.json".
        const Json report = build_diagnostic();
        const QString default_name =
            "quillforge_diagnostic_" + QString::fromStdString(core::now_local().strftime("%Y%m%d_%H%M%S")) + ".json";
        QString path = app::prompts().get_save_file_name(
            this, english ? "Export Diagnostic" : "Exporter un diagnostic", default_name,
            english ? "JSON (*.json);;All Files (*.*)" : "JSON (*.json);;Tous les fichiers (*.*)");
        // An empty path means the dialog was cancelled: nothing is written and no message is
        // shown.
        if (path.isEmpty()) return;
        // "report" becomes "report.json", while "report.txt" keeps its own suffix.
        if (QFileInfo(path).suffix().isEmpty()) path += ".json";
        // A failed write is caught here to show a box in the page's language and return, so
        // run_action sees a normal end and the success message is skipped. Failures outside this
        // block, such as one while building the report, go to run_action.
        try {
            core::write_file_atomic(std::filesystem::path(path.toStdString()), json_dumps_indent(report),
                                    core::export_write_options());
        } catch (...) {
            const QString err = QString::fromStdString(current_error_text());
            if (english)
                app::prompts().show_error(this, "Error", "Cannot export diagnostic.\n" + err);
            else
                app::prompts().show_error(this, "Erreur", "Impossible d'exporter le diagnostic.\n" + err);
            return;
        }
        if (english)
            app::prompts().show_info(this, "Diagnostic Exported", "File created:\n" + path);
        else
            app::prompts().show_info(this, app::trq("about.diagnostic_exported", "Diagnostic exporté"),
                                     QString::fromUtf8("Fichier créé :\n") + path);
    });
}

}  // namespace qf::pages
