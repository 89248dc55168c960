// Main window: secure clipboard and activity recorder.
#include "app/shell/quillforge_app.h"

#include "app/actions.h"
#include "app/clipboard_access.h"
#include "app/history_io.h"
#include "app/log.h"
#include "app/page.h"
#include "app/page_services.h"
#include "app/palette.h"
#include "app/text.h"
#include "app/ui_helpers.h"
#include "app/ui_kit.h"
#include "common/json_wipe.h"
#include "core/crypto_basics.h"
#include "core/dates.h"
#include "core/i18n.h"
#include "core/secret.h"
#include "core/settings_core.h"
#include "core/settings_keys.h"
#include "core/settings_manager.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>

#include <algorithm>

namespace qf::app {

namespace {

// Puts text on the system clipboard, clears it again after a delay, and keeps a masked, capped
// history of such actions. A recorded copy goes through put_on_clipboard, then the history record,
// then the clear timer, then the notice; the unrecorded path leaves out the record and the notice.
// put_on_clipboard keeps a digest of the text in _clipboard_sig, and when the timer fires
// _clipboard_clear_step clears the clipboard only if its text still matches that digest. Text
// copied from elsewhere in the meantime is therefore left alone.
constexpr std::size_t HISTORY_CAP = 500;

std::string sha256_hex(const QString& text)
{
    // The text is the copied password: its working copy is wiped.
    std::string bytes = core::secret_utf8(text);
    std::string digest = core::sha256_hex(bytes);
    // The wipe must follow the digest, which reads these bytes; it covers this buffer only, not
    // the caller's QString.
    qf::wipe_bytes(bytes);
    return digest;
}

std::string to_lower(std::string s)
{
    // The detour through QString also lowers letters beyond ASCII, which a byte-wise conversion of
    // UTF-8 would miss.
    return QString::fromStdString(s).toLower().toStdString();
}

bool starts_with(const std::string& s, const std::string& prefix)
{
    // With start position 0, rfind can match only at the very beginning, so the rest of the string
    // is not searched.
    return s.rfind(prefix, 0) == 0;
}

bool contains(const std::string& s, const std::string& part)
{
    return s.find(part) != std::string::npos;
}

bool paranoid_text(const qf::Json& value)
{
    // The setting is judged by its text form in lower case, so "ON" and "on" count alike; a value
    // outside the four words below means off.
    std::string text = core::json_text_form(value);
    text = to_lower(text);
    return text == "1" || text == "on" || text == "yes" || text == "true";
}

}  // namespace

std::string QuillforgeApp::_mask_pwd_for_history(const std::string& origin, const std::string& password,
                                                 const std::string& tag)
{
    // The first matching rule wins. Origin "clipboard:x" with tag "clipboard" gives "***
    // (clipboard)", while a tag containing "vault" gives the ten stars whatever the origin.
    // Otherwise only the length is kept, counted in code points: "abcdé" becomes "**** (5 car.)",
    // although it takes six bytes in UTF-8.
    if (password.empty()) return "";
    const std::string o = to_lower(origin);
    if (starts_with(o, "coffre") || contains(to_lower(tag), "vault")) return "**********";
    if (starts_with(o, "clipboard")) return "*** (clipboard)";
    return "**** (" + std::to_string(QString::fromStdString(password).toUcs4().size()) + " car.)";
}

std::string QuillforgeApp::mask_password(const std::string& password)
{
    // Working on code points keeps a multi-byte character from being cut in half. Seven characters
    // such as "abcdefg" show as "ab•••fg"; up to four are hidden completely, since the two shown
    // at each end would give them all away.
    const QList<uint> cps = QString::fromStdString(password).toUcs4();
    const auto n = cps.size();
    if (n == 0) return "";
    const QString bullet = QString::fromUtf8("•");
    if (n <= 4) return bullet.repeated(n).toStdString();
    auto part = [&](qsizetype from, qsizetype count) {
        // uint and char32_t have the same width here, so the list's storage can be read in place
        // as UTF-32.
        return QString::fromUcs4(reinterpret_cast<const char32_t*>(cps.constData() + from), count);
    };
    return (part(0, 2) + bullet.repeated(n - 4) + part(n - 2, 2)).toStdString();
}

void QuillforgeApp::add_history_entry(const std::string& origin, const std::string& password,
                                      const std::string& details, const std::string& tag)
{
    append_history_record(origin, password, details, tag);
    // The whole list is saved for each call, so several records at once belong in
    // add_history_entries.
    save_history_list(history_);
    if (Page* his = page("his")) his->refresh();
}

void QuillforgeApp::add_history_entries(const std::vector<HistoryRecord>& records)
{
    // An empty batch neither writes nor refreshes; otherwise one save and one refresh cover all
    // the records.
    if (records.empty()) return;
    for (const HistoryRecord& r : records) append_history_record(r.origin, r.password, r.details, r.tag);
    save_history_list(history_);
    if (Page* his = page("his")) his->refresh();
}

void QuillforgeApp::append_history_record(const std::string& origin, const std::string& password,
                                          const std::string& details, const std::string& tag)
{
    // Changes the list in memory and the vault timeline only; the two callers save history_ and
    // refresh the page afterwards.
    const core::DateTime now = core::now_local();
    qf::Json record = qf::Json::object();
    record["id"] = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    record["time"] = now.strftime("%H:%M:%S");
    record["ts"] = now.isoformat_seconds();
    record["origin"] = origin;
    // Masking happens before the value enters the record, so the plain password never reaches
    // history_ or its saved form.
    record["pwd"] = _mask_pwd_for_history(origin, password, tag);
    record["details"] = details;
    record["tag"] = tag;
    record["flagged"] = false;
    record["important"] = false;
    history_.push_back(record);
    // One record is added per call, so dropping one from the front is enough to hold a list within
    // the cap at 500: the 501st pushes out the oldest.
    if (history_.size() > HISTORY_CAP) history_.erase(history_.begin());

    // Timeline mirror in the open vault document.
    try {
        // The timeline receives neither the password nor its mask. A failure here is only logged,
        // and the record added above stays.
        if (auto* vault = vault_page_services()) vault->mirror_history_record(origin, details, now.isoformat());
    } catch (...) {
        log_debug("app", "[DEBUG] Could not log to timeline: " + current_error());
    }
}

void QuillforgeApp::put_on_clipboard(const std::string& text)
{
    // 1. Cancel a pending clear.
    if (_clipboard_after_id) {
        // A timer left running would cut the new copy short: with a 20 second delay, a second copy
        // made at 15 seconds would be cleared after only 5.
        _clipboard_after_id->stop();
        _clipboard_after_id->deleteLater();
    }
    _clipboard_after_id = nullptr;
    const QString qtext = QString::fromStdString(text);
    // 2. Clipboard.
    run_action(this, {.tag = "app.operation", .text = FailureText::text}, [&] {
        // The old content goes first, so an empty text simply leaves the clipboard cleared.
        clipboard_access().clear();
        if (!text.empty()) clipboard_access().set_text(qtext);
    });
    // 3. Digest.
    _clipboard_sig = sha256_hex(qtext);
}

std::int64_t QuillforgeApp::clipboard_delay_for_copy()
{
    // The result is in seconds, and 0 means that no automatic clear is scheduled.
    std::int64_t delay = std::max<std::int64_t>(0, _clipboard_clear_delay);
    // Paranoid cap.
    bool paranoid = false;
    try {
        paranoid = paranoid_text(settings_manager().value(core::setting::PARANO_MODE));
    } catch (...) {
        paranoid = false;
    }
    // Paranoid mode turns 30 into 5 and also 0 into 5, while a shorter delay such as 3 stays as it
    // is.
    if (paranoid && (delay == 0 || delay > 5)) delay = 5;
    best_effort("app.clipboard_auto_clear", [&] {
        // This comes after the cap, so switching automatic clearing off wins even over paranoid
        // mode.
        if (!core::setting_bool(core::setting::CLIPBOARD_AUTO_CLEAR)) delay = 0;
    });
    return delay;
}

void QuillforgeApp::schedule_clipboard_clear(std::int64_t delay)
{
    // Expects put_on_clipboard to have cancelled the previous timer, because the field is
    // overwritten below without a check.
    if (delay <= 0) return;
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, timer] {
        timer->deleteLater();
        // The field is emptied only if it still holds this timer, so that a newer one is not
        // forgotten.
        if (_clipboard_after_id == timer) _clipboard_after_id = nullptr;
        _clipboard_clear_step();
    });
    timer->start(static_cast<int>(delay * 1000));
    _clipboard_after_id = timer;
}

void QuillforgeApp::secure_copy_to_clipboard(const std::string& text, const std::string& source)
{
    // An empty text makes this a "clear now" call, as the locks use it: the pending timer, the
    // clipboard content and the notice go, and nothing is recorded.
    put_on_clipboard(text);
    // 4. Close the open notice.
    run_action(this, {.tag = "app.operation", .text = FailureText::text}, [&] {
        if (clipboard_popup) clipboard_popup->deleteLater();
    });
    clipboard_popup = nullptr;
    // 5.
    if (text.empty()) return;
    // 6-7.
    const std::string label = source.empty() ? "clipboard" : source;
    // 8. Record (the configured delay, before the paranoid cap).
    try {
        // The record has its own guard, so a failed history write does not keep the clear below
        // from being scheduled.
        const std::int64_t configured = std::max<std::int64_t>(0, _clipboard_clear_delay);
        const std::string details =
            configured > 0 ? "Copié dans le presse-papiers (effacement dans " + std::to_string(configured) + "s)"
                           : "Copié dans le presse-papiers";
        add_history_entry("clipboard:" + label, text, details, "clipboard");
    } catch (...) {
        log_debug("app", "[DEBUG] clipboard record skipped: " + current_error());
    }
    // 9-11.
    const std::int64_t delay = clipboard_delay_for_copy();
    schedule_clipboard_clear(delay);
    // 12.
    show_clipboard_notice(label, delay);
}

void QuillforgeApp::copy_to_clipboard_unrecorded(const std::string& text)
{
    put_on_clipboard(text);
    if (text.empty()) return;
    schedule_clipboard_clear(clipboard_delay_for_copy());
}

std::optional<int> QuillforgeApp::clipboard_clear_pending_ms() const
{
    // Empty when no clear is pending. Otherwise the value is the timer's full interval, not the
    // time that remains.
    if (!_clipboard_after_id || !_clipboard_after_id->isActive()) return std::nullopt;
    return _clipboard_after_id->interval();
}

void QuillforgeApp::_clipboard_clear_step()
{
    run_action(this, {.tag = "app.operation", .text = FailureText::text}, [&] {
        // The timer's own handler has already emptied the field; a direct call may still find a
        // timer waiting.
        if (_clipboard_after_id) {
            _clipboard_after_id->stop();
            _clipboard_after_id->deleteLater();
            _clipboard_after_id = nullptr;
        }
        const std::optional<QString> current = clipboard_access().text();
        if (!current) return;
        if (!_clipboard_sig || sha256_hex(*current) != *_clipboard_sig) return;
        clipboard_access().clear();
    });
}

void QuillforgeApp::show_clipboard_notice(const std::string& label, std::int64_t delay)
{
    try {
        auto* popup = new QWidget(this, Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                                            Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
        popup->setObjectName("qf_clipboard_popup");
        // Closing also frees the widget, so the OK button and the timer below need only call
        // close.
        popup->setAttribute(Qt::WA_DeleteOnClose);
        popup->setWindowTitle("Presse-papiers");
        popup->setStyleSheet(app::css("#qf_clipboard_popup { background-color: @DARK_BG; }"));
        popup->setFixedSize(320, 90);
        auto* column = new QVBoxLayout(popup);
        column->setContentsMargins(12, 10, 12, 8);
        column->setSpacing(6);
        auto* text = new QLabel(QString::fromStdString("Mot de passe copié depuis : " + label + "\n" +
                                                       "Effacement automatique dans " + std::to_string(delay) +
                                                       " s."),
                                popup);
        text->setObjectName("qf_clipboard_text");
        text->setFont(QFont("Arial", 11));
        text->setStyleSheet(app::css("color: @TEXT_MAIN; background: transparent;"));
        text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        column->addWidget(text);
        auto* ok = new QPushButton(app::trq("OK"), popup);
        ok->setFixedWidth(70);
        ok->setStyleSheet(button_style(app::palette::LINE, app::palette::BTN_NEUTRAL_HOVER));
        connect(ok, &QPushButton::clicked, popup, &QWidget::close);
        column->addWidget(ok, 0, Qt::AlignHCenter);
        const QRect g = frameGeometry();
        if (g.width() > 1 && g.height() > 1) {
            // For a window at (0, 0) sized 1200 by 800 this gives (860, 670), which leaves 20
            // pixels free at the right and 40 at the bottom.
            QPoint at(g.x() + g.width() - 340, g.y() + g.height() - 130);
            // A text the page keeps in view (the vault's note box) is not
            // covered: the notice then sits at the same height at the left
            // of the content, beside the sidebar.
            const QRect there(at, popup->size());
            for (const QWidget* keep : findChildren<QWidget*>()) {
                if (!keep->property(KEEP_UNCOVERED).toBool() || !keep->isVisible()) continue;
                if (!QRect(keep->mapToGlobal(QPoint(0, 0)), keep->size()).intersects(there)) continue;
                const int left = sidebar_ != nullptr && sidebar_->isVisible()
                                     ? sidebar_->mapToGlobal(QPoint(sidebar_->width(), 0)).x()
                                     : g.x();
                at.setX(left + 20);
                break;
            }
            popup->move(at);
        } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect s = screen->geometry();
            popup->move(s.x() + (s.width() - 320) / 2, s.y() + (s.height() - 90) / 2);
        }
        // The notice stays for the clear delay but at most 10 seconds: 30 gives 10000 ms and 5
        // gives 5000 ms. With delay 0 it is discarded before it is shown.
        const int close_after = static_cast<int>(std::min<std::int64_t>(delay, 10) * 1000);
        if (close_after <= 0) {
            popup->deleteLater();
            return;
        }
        clipboard_popup = popup;
        // In a first launch the main window may be fully transparent, and the notice then stays
        // hidden too.
        if (!_is_first_launch || windowOpacity() > 0.0) {
            popup->show();
            popup->raise();
        }
        QPointer<QWidget> guard(popup);
        // The OK button or the next copy may remove the notice earlier; the guard is then null and
        // nothing is closed.
        QTimer::singleShot(close_after, popup, [guard] {
            if (guard) guard->close();
        });
    } catch (...) {
        clipboard_popup = nullptr;
    }
}

}  // namespace qf::app
