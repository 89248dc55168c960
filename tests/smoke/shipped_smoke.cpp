// A short check of the program as it ships: the release build, linked with
// jemalloc and its settings, installed in a program folder of its own. The
// test command installs this checker beside the program in a fresh folder
// (never a user's) and runs it from there, so the folder is its data folder
// exactly as it is the program's. It goes through the program's own code:
//
// 1. the install: the program, the sealing library, the translation tables
//    and the logo lie in the folder, and the tables are read from there;
// 2. the allocator: jemalloc serves the process with the program's settings;
// 3. the first-launch set-up (marker and settings with the master-password
//    verifier), then a vault created, filled with a few hundred entries made
//    as the entry dialog makes them, saved, backed up, locked, refused with
//    a wrong password, opened again whole; the backup opens to the same
//    entries;
// 4. the installed program itself started offscreen on that folder up to
//    its first window, then stopped: the vault file is the same bytes after.
//
// Prints one line per step and ends with status 0 when every check held.
// The master password is drawn at random here and never printed.
#include "common/errors.h"
#include "core/backup_manager.h"
#include "core/core_init.h"
#include "core/i18n.h"
#include "core/logging.h"
#include "core/master_verifier.h"
#include "core/paths.h"
#include "core/secret.h"
#include "core/settings_keys.h"
#include "core/settings_manager.h"
#include "vault/vault_entry.h"
#include "vault/vault_session.h"
#include "wizards/first_launch_helper.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QUuid>

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qf::Json;

constexpr int ENTRY_COUNT = 300;

int failures = 0;

void check(bool ok, const std::string& what)
{
    if (!ok) {
        ++failures;
        std::printf("smoke: FAILED: %s\n", what.c_str());
        std::fflush(stdout);
    }
}

// Runs one step, timed; an exception fails it.
void step(const char* name, const std::function<void()>& body)
{
    QElapsedTimer t;
    t.start();
    const int before = failures;
    try {
        body();
    } catch (...) {
        check(false, std::string(name) + ": " + qf::current_error_kind() + ": " + qf::current_error_text());
    }
    std::printf("smoke: %-40s %s (%lld ms)\n", name, failures == before ? "ok" : "FAILED",
                static_cast<long long>(t.elapsed()));
    std::fflush(stdout);
}

std::string random_text(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(raw.begin(), raw.end());
    return raw.toBase64(QByteArray::OmitTrailingEquals).toStdString();
}

QByteArray file_digest(const fs::path& path)
{
    QFile f(QString::fromStdString(path.string()));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// An entry as the entry dialog hands it over, made into a record by the
// dialog's own rules.
Json record_for(int i)
{
    static const char* services[] = {"GitHub", "Banque Populaire", "Netflix", "Proxmox", "Mairie de Lyon",
                                     "Atelier Dupont"};
    Json form = Json::object();
    form["name"] = std::string(services[i % 6]) + " " + std::to_string(i);
    form["category"] = i % 3 == 0 ? "Travail" : "Perso";
    form["tag"] = "";
    form["site"] = "https://service-" + std::to_string(i) + ".exemple.fr/login";
    form["username"] = "utilisateur." + std::to_string(i) + "@exemple.fr";
    form["password"] = random_text(12) + "!" + std::to_string(i);
    form["notes"] = i % 5 == 0 ? "Compte partagé n°" + std::to_string(i) : "";
    form["totp_secret"] = i % 10 == 0 ? "JBSWY3DPEHPK3PXP" : "";
    form["expiry_date"] = "";
    form["tags"] = Json::array({"smoke", i % 2 == 0 ? "pair" : "impair"});
    form["favorite"] = i % 17 == 0;
    const auto checked = qf::vault::check_and_clean_entry_form(form, true);
    if (!checked.ok) throw qf::ValueError("entry form refused: " + checked.warning.toStdString());
    return qf::vault::record_from_form(form, checked, QUuid::createUuid().toString(QUuid::WithoutBraces),
                                       QStringLiteral("2026-01-02T03:04:05"));
}

// Starts the installed program on `folder` and waits for its first window.
bool start_program_to_first_window(const fs::path& folder, std::string& output)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QF_DEBUG", "1");
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QString::fromStdString((folder / "quillforge").string()), {});
    if (!p.waitForStarted(10000)) {
        output = p.errorString().toStdString();
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool shown = false;
    while (!shown && std::chrono::steady_clock::now() < deadline && p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(100);
        output += p.readAll().toStdString();
        shown = output.find("[PERF] Startup: main window shown") != std::string::npos;
    }
    output += p.readAll().toStdString();
    if (p.state() != QProcess::NotRunning) {
        p.terminate();
        if (!p.waitForFinished(10000)) {
            p.kill();
            p.waitForFinished(10000);
        }
    }
    return shown;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const fs::path folder = qf::core::get_app_dir();
    std::printf("smoke: the shipped build in %s\n", folder.string().c_str());

    // Never on a folder that holds a vault: this check writes its own.
    for (const char* name : {"vault.ksb", "vault_pro.ksb", "vault_perso.ksb", "vault_lab.ksb"}) {
        if (fs::exists(folder / name)) {
            std::printf("smoke: refused: %s already holds %s; run this check from a fresh install folder\n",
                        folder.string().c_str(), name);
            return 2;
        }
    }

    step("install layout", [&] {
        for (const char* name : {"quillforge", "libsealcask.so.1", "quillforge_logo.png", "locales/en.json",
                                 "locales/fr.json", "locales/en_legacy.json"}) {
            check(fs::is_regular_file(folder / name), std::string("missing beside the program: ") + name);
        }
    });

    step("allocator", [&] {
        using MallCtl = int (*)(const char*, void*, size_t*, void*, size_t);
        const auto mallctl = reinterpret_cast<MallCtl>(::dlsym(RTLD_DEFAULT, "mallctl"));
        if (mallctl == nullptr) return check(false, "jemalloc is not in use");
        const char* version = nullptr;
        size_t size = sizeof version;
        check(mallctl("version", &version, &size, nullptr, 0) == 0 && version != nullptr, "jemalloc answers nothing");
        ssize_t dirty = -1;
        size = sizeof dirty;
        check(mallctl("opt.dirty_decay_ms", &dirty, &size, nullptr, 0) == 0 && dirty == 0,
              "the allocator's settings were not read (dirty_decay_ms " + std::to_string(dirty) + ")");
    });

    std::string password = random_text(18);
    step("start-up and first-launch set-up", [&] {
        qf::core::setup_logging();
        qf::core::load_core();
        check(qf::core::data_dir() == folder, "the data folder is not the program's folder");
        qf::core::app_settings::ensure_settings();
        const Json choices = {{"language", "en"},          {"mode", "advanced"},       {"auto_lock_minutes", 10},
                              {"clipboard_clear", true},   {"master_password", password}};
        check(qf::wizards::mark_wizard_complete(choices), "the first-launch marker was not written");
        check(qf::wizards::apply_wizard_settings(nullptr, choices), "the first-launch settings were not written");
        qf::core::SettingsManager settings;
        const Json verifier = settings.get(qf::core::setting::VAULT_MASTER_HASH, "");
        check(verifier.is_string() && qf::core::verify_master_password(password, verifier.get<std::string>()),
              "the stored verifier does not accept the master password");
        check(verifier.is_string() && !qf::core::verify_master_password(password + "x", verifier.get<std::string>()),
              "the stored verifier accepts a wrong password");
        // The program's first window is reported on its standard error.
        settings.set(qf::core::setting::DEBUG_MODE_ENABLED, true);
        qf::core::clear_translation_cache();
        check(qf::core::tr("nav.dashboard", "<none>") == "Dashboard", "the English table was not read from locales/");
    });

    qf::vault::VaultSession session;
    std::vector<Json> made;
    fs::path vault_file;
    step("create, fill and save a vault", [&] {
        session.set_profile("PRO");
        session.create(qf::core::Secret(password));
        check(session.unlocked, "the new vault is not open");
        made.reserve(ENTRY_COUNT);
        for (int i = 0; i < ENTRY_COUNT; ++i) made.push_back(record_for(i));
        for (const Json& r : made) session.entries().push_back(r);
        session.notify_changed();
        session.save("add_entry");
        vault_file = session.target().vault_path;
        check(vault_file == folder / "vault_pro.ksb", "the vault file is " + vault_file.string());
        struct stat st {};
        check(::stat(vault_file.c_str(), &st) == 0 && (st.st_mode & 0777) == 0600,
              "the vault file is not private to its owner");
    });

    fs::path backup;
    step("back up", [&] {
        session.save("manual");  // the vault page's "back up now"
        qf::core::BackupManager store(folder / "backups" / "pro");
        const auto listed = store.list_backups("date");
        check(!listed.empty(), "no backup in backups/pro");
        if (!listed.empty()) backup = store.backup_dir() / listed.front().first;
    });

    const auto same_entries = [&](const Json& doc, const std::string& what) {
        const Json* entries = doc.contains("entries") ? &doc["entries"] : nullptr;
        check(entries && entries->is_array() && entries->size() == made.size(),
              what + ": " + std::to_string(entries && entries->is_array() ? entries->size() : 0) + " entries, not " +
                  std::to_string(made.size()));
        if (!entries || !entries->is_array() || entries->size() != made.size()) return;
        for (std::size_t i = 0; i < made.size(); ++i) {
            const Json& e = (*entries)[i];
            for (const char* key : {"id", "service", "username", "password", "site", "note", "totp_secret"}) {
                const Json got = e.contains(key) ? e[key] : Json();
                const Json want = made[i].contains(key) ? made[i][key] : Json();
                if (got != want) {
                    check(false, what + ": entry " + std::to_string(i) + " differs in " + key);
                    return;
                }
            }
        }
    };

    step("lock, refuse a wrong password, open", [&] {
        session.lock();
        check(!session.unlocked && !session.master_password && session.entries().empty(),
              "the locked session still holds the vault");
        bool refused = false;
        try {
            session.open(qf::core::Secret(password + "?"));
        } catch (const qf::InvalidTag&) {
            refused = true;
        }
        check(refused && !session.unlocked, "a wrong master password was not refused");
        session.open(qf::core::Secret(password));
        check(session.unlocked, "the vault did not open");
        same_entries(session.vault_data, "after the round trip");
    });

    step("open the backup", [&] {
        if (backup.empty()) return check(false, "no backup to open");
        same_entries(qf::vault::VaultSession::read_vault_file_at(backup, qf::core::Secret(password)),
                     "the backup " + backup.filename().string());
    });
    session.lock();

    step("start the program to its first window", [&] {
        const QByteArray before = file_digest(vault_file);
        std::string output;
        check(start_program_to_first_window(folder, output),
              "the program did not reach its first window; its output:\n" + output);
        check(!before.isEmpty() && file_digest(vault_file) == before, "the start changed the vault file");
        same_entries(qf::vault::VaultSession::read_vault_file_at(vault_file, qf::core::Secret(password)),
                     "after the program's start");
    });

    std::fill(password.begin(), password.end(), '\0');
    if (failures > 0) {
        std::printf("smoke: the shipped build FAILED %d check(s)\n", failures);
        return 1;
    }
    std::printf("smoke: the shipped build passed every check\n");
    return 0;
}
