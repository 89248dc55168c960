/*
 * Runs at start and turns the outcome of one lock attempt into a yes or no for going on. A
 * successful attempt returns at once without any prompt; otherwise the attempt's status picks
 * between a warning that ends the start and a question that can still win the folder. The small
 * helpers above the main function only build text from the attempt and the settings, and the same
 * fragments go into prompts in both languages. Refusals and takeovers are also logged, in English
 * whatever the prompt language.
 */
#include "app/single_instance.h"

#include "app/log.h"
#include "app/prompts.h"
#include "core/instance_lock.h"
#include "core/paths.h"
#include "core/settings_core.h"
#include "core/settings_keys.h"

#include <QDateTime>
#include <QString>

namespace qf::app {
namespace {

constexpr const char* kLogUnit = "root";

// The name the user knows the program by (stealth mode hides it).
QString program_name()
{
    // The prompts use this for both their title and their text, so a message built from APP_NAME
    // directly would show the real name while stealth mode is on. The log lines leave the name out
    // altogether.
    return core::setting_bool(core::setting::STEALTH_MODE) ? QStringLiteral("System Tools Monitor")
                                                           : QString::fromUtf8(core::APP_NAME);
}

// " (host)" for a holder that names its machine, else nothing.
QString machine_of(const core::LockAttempt& attempt)
{
    // The holder is tested before its host is read, since an attempt may carry no holder. The
    // leading space belongs to the result, so callers append it directly: host "desk" gives
    // "another machine (desk) holds", and an unnamed holder leaves the sentence intact without a
    // double space.
    if (!attempt.holder || attempt.holder->host.empty()) return {};
    return QStringLiteral(" (") + QString::fromStdString(attempt.holder->host) + QStringLiteral(")");
}

// Returns a phrase with its own preposition ("on ...", "le ..."), because the question places it
// straight after "last seen " or its French counterpart. The unknown case must fit the same slot.
QString last_seen(const core::LockAttempt& attempt, bool en)
{
    if (!attempt.touched) return en ? QStringLiteral("at an unknown time") : QStringLiteral("à une date inconnue");
    // Anything below a second is dropped; the text shows minutes at the finest.
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(attempt.touched->time_since_epoch()).count();
    // QDateTime built from seconds alone is in local time, so the user reads this computer's clock
    // and not UTC.
    const QDateTime when = QDateTime::fromSecsSinceEpoch(seconds);
    return en ? QStringLiteral("on ") + when.toString(QStringLiteral("yyyy-MM-dd HH:mm"))
              : QStringLiteral("le ") + when.toString(QStringLiteral("dd/MM/yyyy à HH:mm"));
}

}  // namespace

bool take_data_folder_lock(const std::string& language)
{
    const bool en = language == "en";
    // The attempt is kept whole because its status, holder and touched time feed the messages
    // below.
    const core::LockAttempt attempt = core::acquire_program_lock(core::data_dir());
    if (attempt) return true;

    const QString name = program_name();
    const QString folder = QString::fromStdString(core::data_dir().string());
    const QString machine = machine_of(attempt);
    switch (attempt.status) {
    // Gives the same answer as the early return above, so that the switch names each status it
    // handles.
    case core::LockStatus::Acquired:
        return true;
    // No takeover is offered here: the user is sent to the open window and the start ends.
    case core::LockStatus::HeldHere:
        log_warning(kLogUnit, "[START] Another copy already runs from this data folder; this one ends");
        prompts().show_warning(nullptr, name,
                               en ? name + QStringLiteral(" is already running from this folder:\n") + folder +
                                        QStringLiteral("\n\nUse the window that is already open.")
                                  : name + QStringLiteral(" est déjà ouvert depuis ce dossier :\n") + folder +
                                        QStringLiteral("\n\nUtilisez la fenêtre déjà ouverte."));
        return false;
    // Also ends without a question, as the other copy may still be writing. The machine text goes
    // into both the log line and the prompt, and is empty when the holder gives no host.
    case core::LockStatus::HeldElsewhere:
        log_warning(kLogUnit, "[START] A copy on another machine" + machine.toStdString() +
                            " holds this data folder; this one ends");
        prompts().show_warning(
            nullptr, name,
            en ? name + QStringLiteral(" is open from this folder on another computer") + machine +
                     QStringLiteral(":\n") + folder +
                     QStringLiteral("\n\nClose it there first. If it is no longer open there, start ") + name +
                     QStringLiteral(" here again in a few minutes.")
               : name + QStringLiteral(" est ouvert depuis ce dossier sur un autre ordinateur") + machine +
                     QStringLiteral(" :\n") + folder +
                     QStringLiteral("\n\nFermez-le d'abord sur cet ordinateur. S'il n'y est plus ouvert, "
                                    "relancez ") + name + QStringLiteral(" ici dans quelques minutes."));
        return false;
    // The one status that leaves the switch; everything below deals with it alone.
    case core::LockStatus::LeftElsewhere:
        break;
    }

    log_warning(kLogUnit, "[START] The data folder's lock was left by another machine" + machine.toStdString());
    const QString seen = last_seen(attempt, en);
    // The && keeps the order: the takeover is tried only after a Yes, and its own result then
    // decides. A Yes followed by a failed takeover therefore gives false, exactly like a No.
    const bool take =
        prompts().ask_yes_no(
            nullptr, name,
            en ? QStringLiteral("This folder was last used by ") + name + QStringLiteral(" on another computer") +
                     machine + QStringLiteral(", last seen ") + seen + QStringLiteral(":\n") + folder +
                     QStringLiteral("\n\nIf ") + name +
                     QStringLiteral(" is no longer open there (it may have stopped without closing properly), you "
                                    "can use the folder here. If it is still open there, the two copies would "
                                    "overwrite each other's changes.\n\nUse the folder on this computer?")
               : QStringLiteral("Ce dossier a été utilisé en dernier par ") + name +
                     QStringLiteral(" sur un autre ordinateur") + machine +
                     QStringLiteral(", vu pour la dernière fois ") + seen + QStringLiteral(" :\n") + folder +
                     QStringLiteral("\n\nSi ") + name +
                     QStringLiteral(" n'y est plus ouvert (il a pu s'arrêter sans se fermer correctement), vous "
                                    "pouvez utiliser ce dossier ici. S'il y est encore ouvert, les deux copies "
                                    "écraseraient leurs modifications l'une l'autre.\n\nUtiliser le dossier sur "
                                    "cet ordinateur ?")) &&
        core::take_over_program_lock();
    // Covers both a refusal and a failed takeover. The release comes before returning false, so
    // this start gives up its side of the lock before it ends.
    if (!take) {
        core::release_program_lock();
        log_warning(kLogUnit, "[START] The other machine's lock is kept; this one ends");
        return false;
    }
    log_info(kLogUnit, "[START] The other machine's lock was taken over at the user's choice");
    return true;
}

}  // namespace qf::app
