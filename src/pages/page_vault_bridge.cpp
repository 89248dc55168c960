#include "pages/page_vault_bridge.h"

#include "common/errors.h"
#include "core/atomic_file.h"
#include "core/paths.h"
#include "vault/vault_log.h"
#include "vault/vault_notify.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#if __has_include("core/vault_io.h")
#include "core/vault_io.h"
#define QF_HAVE_VAULT_IO 1
#endif
#if __has_include("sealcask/sealcask.h")
#include "sealcask/sealcask.h"
#define QF_HAVE_SEALCASK 1
#endif
#if __has_include("core/password_score.h")
#include "core/password_score.h"
#define QF_HAVE_SCORE 1
#endif
#if __has_include("core/validation.h")
#include "core/validation.h"
#define QF_HAVE_VALIDATION 1
#endif
#if __has_include("core/search_index.h") && __has_include("core/perf_cache.h")
#include "core/perf_cache.h"
#include "core/search_index.h"
#define QF_HAVE_SEARCH 1
#endif
#if __has_include("core/history.h")
#include "core/history.h"
#define QF_HAVE_HISTORY 1
#endif
#if __has_include("app/quillforge_app.h")
#include "app/quillforge_app.h"
#include "app/ui_kit.h"
#include "core/settings_manager.h"
#define QF_HAVE_APP 1
#endif

namespace qf::pages::vault_bridge {
namespace {

constexpr const char* kUnit = "pages.page_vault";

[[maybe_unused]] std::string S(const QString& s) { return s.toStdString(); }

}  // namespace

// ---- Core -------------------------------------------------------------------

Json decrypt_vault_file(const std::filesystem::path& path, const QString& password)
{
#if defined(QF_HAVE_VAULT_IO)
    return core::decrypt_vault_file(path, S(password));
#else
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) throw FileNotFoundError("Coffre introuvable : " + path.string());
    Json doc = sealcask::decrypt_vault_bytes(core::read_file_bytes(path), S(password));
    if (!doc.contains("version")) doc["version"] = 14;
    if (!doc.contains("entries") || !doc["entries"].is_array()) doc["entries"] = Json::array();
    return doc;
#endif
}

void save_vault_to_disk(const Json& doc, const QString& password, const QString& reason)
{
#if defined(QF_HAVE_VAULT_IO)
    core::save_vault_to_disk(doc, S(password), S(reason));
#else
    (void)reason;
    if (password.isEmpty()) return;
    const std::string sealed = sealcask::encrypt_vault_dict(doc, S(password), core::get_vault_profile());
    core::AtomicWriteOptions options;
    options.mode = 0600;
    core::write_file_atomic(core::get_vault_path(), sealed, options);
#endif
}

int score_single_password(const QString& password)
{
#if defined(QF_HAVE_SCORE)
    return core::score_single_password(S(password)).score;
#else
    (void)password;
    return 0;
#endif
}

Check validate_service_name(const QString& text)
{
#if defined(QF_HAVE_VALIDATION)
    const auto r = core::InputValidator::validate_service_name(S(text));
    return {r.valid, QString::fromStdString(r.message)};
#else
    if (text.isEmpty()) return {false, "Service name cannot be empty"};
    if (text.size() > 100) return {false, "Service name is too long (max 100 characters)"};
    for (const QChar c : text)
        if (c == '<' || c == '>' || c == '"' || c == '\'' || c == '\\' || c == QChar(0))
            return {false, "Service name contains invalid characters"};
    return {};
#endif
}

Check validate_notes(const QString& text)
{
#if defined(QF_HAVE_VALIDATION)
    const auto r = core::InputValidator::validate_notes(S(text));
    return {r.valid, QString::fromStdString(r.message)};
#else
    if (text.toStdU32String().size() > 10000) return {false, "Notes are too long (max 10000 characters)"};
    return {};
#endif
}

QString sanitize_string(const QString& text)
{
#if defined(QF_HAVE_VALIDATION)
    return QString::fromStdString(core::InputValidator::sanitize_string(S(text)));
#else
    QString out;
    for (const QChar c : text)
        if (!(c.unicode() < 32 && c != '\n' && c != '\t')) out.append(c);
    return out.trimmed();
#endif
}

QString action_label(const QString& code)
{
#if defined(QF_HAVE_HISTORY)
    const std::string label = core::vault_action_label(S(code));
    return label.empty() ? QString("Action coffre") : QString::fromStdString(label);
#else
    static const std::pair<const char*, const char*> labels[] = {
        {"lock", "Coffre verrouillé"},      {"unlock", "Coffre déverrouillé"},
        {"create", "Coffre créé"},          {"add", "Entrée ajoutée"},
        {"edit", "Entrée modifiée"},        {"delete", "Entrée supprimée"},
        {"switch_profile", "Changement de profil"}, {"copy_password", "Mot de passe copié"},
        {"show_password", "Mot de passe affiché"}};
    for (const auto& [k, v] : labels)
        if (code == k) return QString::fromUtf8(v);
    return "Action coffre";
#endif
}

int vault_file_version()
{
#if defined(QF_HAVE_SEALCASK)
    return sealcask::VAULT_FILE_VERSION;
#else
    return 14;
#endif
}

int pbkdf2_iterations()
{
#if defined(QF_HAVE_SEALCASK)
    return sealcask::PBKDF2_ITERATIONS_V14;
#else
    return 200000;
#endif
}

bool search_available()
{
#if defined(QF_HAVE_SEARCH)
    return true;
#else
    return false;
#endif
}

void search_rebuild(const Json& entries)
{
#if defined(QF_HAVE_SEARCH)
    core::get_search_index().rebuild(entries);
#else
    (void)entries;
#endif
}

std::vector<QString> search_ids(const QString& query)
{
    std::vector<QString> ids;
#if defined(QF_HAVE_SEARCH)
    const std::string q = S(query);
    auto cached = core::get_cache().get_search_results(q);
    Json records;
    if (cached) {
        records = *cached;
    } else {
        records = core::get_search_index().search(q);
        core::get_cache().cache_search_results(q, records);
    }
    for (const auto& r : records)
        if (r.is_object() && r.contains("id") && r["id"].is_string()) ids.push_back(QString::fromStdString(r["id"].get<std::string>()));
#else
    (void)query;
#endif
    return ids;
}

void cache_on_vault_modified()
{
#if defined(QF_HAVE_SEARCH)
    core::get_cache().on_vault_modified();
#endif
}

// ---- Main window ------------------------------------------------------------

Json settings_map(app::QuillforgeApp* app)
{
#if defined(QF_HAVE_APP)
    if (app) return app->settings_manager().as_dict();
#else
    (void)app;
#endif
    return Json::object();
}

QString master_verifier(app::QuillforgeApp* app)
{
#if defined(QF_HAVE_APP)
    if (app) return QString::fromStdString(app->vault_master_hash);
#else
    (void)app;
#endif
    return {};
}

bool verify_master(app::QuillforgeApp* app, const QString& password, const QString& verifier)
{
#if defined(QF_HAVE_APP)
    (void)app;
    return app::QuillforgeApp::_verify_hash(S(password), S(verifier));
#else
    (void)app;
    (void)password;
    (void)verifier;
    return false;
#endif
}

void add_history_entry(app::QuillforgeApp* app, const QString& origin, const QString& password,
                       const QString& details, const QString& tag)
{
#if defined(QF_HAVE_APP)
    if (app) app->add_history_entry(S(origin), S(password), S(details), S(tag));
#else
    (void)app;
    (void)password;
    vault::log_info(kUnit, QString("[history] %1 %2 %3").arg(origin, details, tag));
#endif
}

void secure_copy_to_clipboard(app::QuillforgeApp* app, const QString& text, const QString& source)
{
#if defined(QF_HAVE_APP)
    if (app) {
        app->secure_copy_to_clipboard(S(text), S(source));
        return;
    }
#else
    (void)app;
    (void)source;
#endif
    if (QClipboard* clip = QApplication::clipboard()) clip->setText(text);
}

bool has_pending_payload(app::QuillforgeApp* app)
{
#if defined(QF_HAVE_APP)
    return app && app->pending_vault_payload.has_value();
#else
    (void)app;
    return false;
#endif
}

std::optional<Json> take_pending_payload(app::QuillforgeApp* app)
{
#if defined(QF_HAVE_APP)
    if (!app || !app->pending_vault_payload) return std::nullopt;
    std::optional<Json> payload = std::move(app->pending_vault_payload);
    app->pending_vault_payload.reset();
    return payload;
#else
    (void)app;
    return std::nullopt;
#endif
}

void set_biometric_session_password(app::QuillforgeApp* app, const QString& password)
{
#if defined(QF_HAVE_APP)
    if (app) app->_biometric_session_password = S(password);
#else
    (void)app;
    (void)password;
#endif
}

// ---- UI kit -----------------------------------------------------------------

void toast(QWidget* parent, const QString& message, const QString& kind, int duration_ms)
{
    vault::show_toast(parent, message, kind, duration_ms);
}

QString friendly_error_current()
{
#if defined(QF_HAVE_APP)
    return QString::fromStdString(app::get_user_friendly_error_current());
#else
    const std::string kind = current_error_kind();
    if (kind == "InvalidTag") return "Mot de passe incorrect. Le coffre ne peut pas être déverrouillé.";
    return QString("Une erreur est survenue. Si le problème persiste, contactez le support.\n\nDétails techniques : ") +
           QString::fromStdString(kind);
#endif
}

struct BusyWindow::Impl {
    QWidget* window = nullptr;
};

BusyWindow::BusyWindow(QWidget* parent, const QString& text) : impl_(new Impl)
{
    try {
        auto* w = new QWidget(parent, Qt::Tool | Qt::FramelessWindowHint);
        w->setObjectName("busyWindow");
        w->setStyleSheet("#busyWindow { background: #0f172a; border: 1px solid #1e293b; border-radius: 10px; }");
        auto* col = new QVBoxLayout(w);
        auto* label = new QLabel(text, w);
        label->setStyleSheet("color: #e5e7eb; font: 12pt 'Arial';");
        auto* bar = new QProgressBar(w);
        bar->setRange(0, 0);
        col->addWidget(label);
        col->addWidget(bar);
        w->resize(300, 90);
        if (parent) {
            const QPoint centre = parent->mapToGlobal(parent->rect().center());
            w->move(centre - QPoint(150, 45));
        }
        w->show();
        w->raise();
        // Paint the window before the long step starts.
        for (int i = 0; i < 3; ++i) QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        impl_->window = w;
    } catch (...) {
        vault::log_debug(kUnit, "busy window failed");
    }
}

BusyWindow::~BusyWindow()
{
    if (impl_->window) {
        impl_->window->hide();
        impl_->window->deleteLater();
    }
    delete impl_;
}

}  // namespace qf::pages::vault_bridge
