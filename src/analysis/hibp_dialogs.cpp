/*
 * Checks one entry or the whole vault against the breach service and shows the outcome in a
 * dialog. Both public dialog functions work alike: they copy what they need out of the JSON, build
 * the dialog, start a worker thread and open the dialog without waiting. The worker makes the
 * network calls and leaves the widgets alone; it sends results to the main thread through post,
 * where small functions fill the labels and rows. The views hold QPointers, so an update arriving
 * after the dialog is destroyed finds null and does nothing.
 */
#include "analysis/hibp_dialogs.h"

#include "analysis/hibp.h"
#include "app/log.h"
#include "app/ui_kit.h"
#include "core/pytext.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace qf::analysis {

namespace {

constexpr std::string_view kUnit = "analysis.hibp";

std::atomic<int>& workers()
{
    static std::atomic<int> n{0};
    return n;
}

constexpr const char* NOT_CHECKED_COLOUR = app::palette::ACCENT_WARNING;
constexpr const char* PWNED_COLOUR = app::palette::ACCENT_ERROR;
constexpr const char* CLEAN_COLOUR = app::palette::TOAST_SUCCESS;
constexpr const char* GREY = app::palette::SLATE_500;

QString group(long long n) { return QString::fromStdString(core::py_group(n)); }

// Hands `fn` to the event loop (applied in the order handed over).
template <typename Fn>
void post(Fn fn)
{
    // The application object lives in the main thread, so a call queued to it runs there, where
    // widgets may be touched. Without an application object the update is dropped.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app,
        [fn = std::move(fn)]() mutable {
            // An exception must not escape into Qt's event loop, so it is logged and ends here.
            try {
                fn();
            } catch (const std::exception& e) {
                app::log_error(kUnit, std::string("[HIBP] UI update failed: ") + e.what());
            } catch (...) {
                app::log_error(kUnit, "[HIBP] UI update failed");
            }
        },
        Qt::QueuedConnection);
}

// Runs `work` on a worker thread of its own.
template <typename Fn>
void start_worker(Fn work)
{
    // Counted before the thread starts, so a started worker is never missing from the count.
    ++workers();
    QThread* thread = QThread::create([work = std::move(work)]() mutable {
        try {
            work();
        } catch (const std::exception& e) {
            app::log_error(kUnit, std::string("[HIBP] Worker failed: ") + e.what());
        } catch (...) {
            app::log_error(kUnit, "[HIBP] Worker failed");
        }
        // Reached after a failure too, since the handlers above fall through to it. Updates the
        // worker posted may still be waiting in the event loop when the count reaches zero.
        --workers();
    });
    // The thread has no parent, so this connection is what frees it.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

// Can be called from a worker: `over` is read only when the posted function runs, and is null by
// then if that window has gone.
void warning_toast(const QPointer<QWidget>& over, const QString& text, int ms)
{
    post([over, text, ms] { app::toast(over.data(), text, "warning", ms); });
}

void set_label(QLabel* label, const QString& text, const QString& colour)
{
    label->setText(text);
    app::set_label_colour(label, colour);
}

QDialog* make_dialog(QWidget* parent, const QString& title, const QString& name)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(name);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    dialog->setStyleSheet(app::css("QDialog { background: @NIGHT_PANEL; }"));
    return dialog;
}

// Raised, focused and on top for its first 100 ms, then modal.
void open_modal(QDialog* dialog)
{
    dialog->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Set before show(), because a modality change has no effect on a window that is already
    // visible. Using show() and not exec() lets the caller return at once.
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    // The dialog is the timer's context, so the callback is dropped if the dialog is destroyed
    // within the 100 ms. Changing a window flag hides a visible window, which is why show() is
    // called again.
    QTimer::singleShot(100, dialog, [dialog] {
        dialog->setWindowFlag(Qt::WindowStaysOnTopHint, false);
        dialog->show();
    });
}

// Installs the dialog's own layout, so it may be called once per dialog; the caller puts a second
// layout on the returned card.
QFrame* make_card(QDialog* dialog)
{
    auto* outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(10, 10, 10, 10);
    auto* card = new QFrame(dialog);
    card->setObjectName("hibp_card");
    card->setStyleSheet(app::css("QFrame#hibp_card { background: @GLASS_COLOR; border-radius: 16px; }"));
    outer->addWidget(card);
    return card;
}

// Closing deletes the dialog, since make_dialog sets WA_DeleteOnClose. It does not stop a running
// worker, whose later updates then find null pointers.
QPushButton* make_close(QDialog* dialog, QWidget* parent)
{
    auto* button = new QPushButton("Close", parent);
    button->setObjectName("hibp_close");
    button->setFixedWidth(100);
    QObject::connect(button, &QPushButton::clicked, dialog, &QDialog::close);
    return button;
}

// ---- single entry ---------------------------------------------------------

struct CheckView {
    // A worker may carry these handles but must not follow them; the posted functions do that on
    // the main thread. Widgets are destroyed on that same thread, so a handle that tests non-null
    // stays valid while the function uses it.
    QPointer<QDialog> dialog;
    QPointer<QLabel> status;
};

void apply_check_result(const CheckView& view, const HIBPResult& result)
{
    if (!view.dialog || !view.status) return;
    // `checked` comes first: a failed check also has pwned false and would otherwise land in the
    // last branch. The reason in result.error is not displayed.
    if (!result.checked) {
        set_label(view.status, "Could not check — network unavailable", NOT_CHECKED_COLOUR);
    } else if (result.pwned) {
        set_label(view.status, "COMPROMISED — found " + group(result.count) + "x in breaches", PWNED_COLOUR);
    } else {
        set_label(view.status, "Safe — not found in any known breach", CLEAN_COLOUR);
    }
}

// ---- vault scan -------------------------------------------------------------

struct ScanItem {
    // Copies of the two fields a scan needs, so the worker does not depend on the caller's JSON
    // still existing.
    std::string service;
    std::string password;
};

// The scan's counterpart of CheckView. `rows` is the widget inside the scroll area, and its layout
// must end in a stretch.
struct ScanView {
    QPointer<QDialog> dialog;
    QPointer<QProgressBar> progress;
    QPointer<QLabel> progress_text;
    QPointer<QWidget> rows;
    QPointer<QLabel> summary;
};

void add_result_row(const ScanView& view, const QString& service, const HIBPResult& result)
{
    if (!view.dialog || !view.rows) return;
    QString tag, colour, detail, background;
    if (!result.checked) {
        tag = "SKIP", colour = GREY, detail = "Could not check (network unavailable)",
        background = app::palette::NIGHT_ROW;
    } else if (result.pwned) {
        tag = "BREACH", colour = PWNED_COLOUR, background = app::palette::EXPIRED_ROW;
        detail = "Found " + group(result.count) + "x in breaches — change immediately";
    } else {
        tag = "SAFE", colour = CLEAN_COLOUR, detail = "Not found in any known breach",
        background = app::palette::NIGHT_ROW;
    }
    auto* row = new QFrame(view.rows);
    row->setObjectName("hibp_row");
    row->setStyleSheet(
        app::css("QFrame#hibp_row { background: %1; border: 1px solid @BG_SECONDARY; border-radius: 6px; }")
            .arg(background));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(8, 6, 8, 6);
    QLabel* tag_label = app::styled_label(row, tag, 9, true, colour);
    tag_label->setObjectName("hibp_row_tag");
    tag_label->setMinimumWidth(52);
    h->addWidget(tag_label);
    auto* texts = new QVBoxLayout();
    QLabel* service_label = app::styled_label(row, service, 12, true, app::palette::TEXT_MAIN);
    service_label->setObjectName("hibp_row_service");
    QLabel* detail_label = app::styled_label(row, detail, 10, false, colour);
    detail_label->setObjectName("hibp_row_detail");
    texts->addWidget(service_label);
    texts->addWidget(detail_label);
    h->addLayout(texts, 1);
    // The cast relies on show_vault_breach_scan having given `rows` a QVBoxLayout. With only the
    // stretch present count() is 1 and the first row goes in at 0; the next finds count() 2 and
    // goes in at 1, so rows keep the scan order.
    auto* layout = static_cast<QVBoxLayout*>(view.rows->layout());
    layout->insertWidget(layout->count() - 1, row);  // above the closing stretch
}

// `rows` counts every finished entry, including unchecked ones and repeats of a password. `pwned`
// and `not_checked` do not overlap, because an unchecked result is not marked pwned.
struct ScanCounts {
    int rows = 0;
    int pwned = 0;
    int not_checked = 0;
};

void show_summary(const ScanView& view, const ScanCounts& counts)
{
    if (!view.dialog || !view.summary) return;
    // Breaches outrank unchecked entries: 10 rows with 1 pwned and 3 unchecked give the breach
    // warning with the 3 appended. With no breach, the same 3 give "3 password(s) could not be
    // checked" and 10 - 3 = 7 checked.
    if (counts.pwned > 0) {
        QString text = "WARNING: " + QString::number(counts.pwned) + " compromised password(s) found — change them now";
        if (counts.not_checked > 0)
            text += "; " + QString::number(counts.not_checked) + " password(s) could not be checked";
        set_label(view.summary, text, PWNED_COLOUR);
    } else if (counts.not_checked > 0) {
        // A check that did not happen is never counted clean.
        set_label(view.summary,
                  "WARNING: " + QString::number(counts.not_checked) + " password(s) could not be checked — " +
                      QString::number(counts.rows - counts.not_checked) + " checked, 0 breaches found",
                  NOT_CHECKED_COLOUR);
    } else {
        set_label(view.summary,
                  "All clear — " + QString::number(counts.rows) + " passwords checked, 0 breaches found", CLEAN_COLOUR);
    }
}

}  // namespace

int active_breach_workers() { return workers().load(); }

// Builds widgets, so it must be called on the main thread; the same holds for the vault scan
// below.
void show_hibp_check_dialog(QWidget* parent, const Json& entry, app::PageHost* /*host*/)
{
    const std::string password = entry_password(entry);
    const QString service = QString::fromStdString(entry_service_name(entry));

    QDialog* dialog = make_dialog(parent, "Breach Check — " + service, "hibp_check_dialog");
    dialog->setFixedSize(420, 260);
    QFrame* card = make_card(dialog);
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(16, 14, 16, 14);
    v->setSpacing(6);
    QLabel* heading = app::styled_label(card, "Have I Been Pwned", 15, true, app::palette::SKY_400);
    heading->setAlignment(Qt::AlignCenter);
    v->addWidget(heading);
    QLabel* target = app::styled_label(card, "Checking password for: " + service, 11, false, GREY);
    target->setAlignment(Qt::AlignCenter);
    target->setWordWrap(true);
    v->addWidget(target);
    QLabel* note = app::styled_label(
        card, "Only the first 5 chars of the SHA1 hash are sent.\nYour password never leaves this machine.", 10, false,
        app::palette::BORDER);
    note->setAlignment(Qt::AlignCenter);
    v->addWidget(note);
    QLabel* status = app::styled_label(card, "Checking...", 13, true, app::palette::AMBER_400);
    status->setObjectName("hibp_status");
    status->setAlignment(Qt::AlignCenter);
    status->setWordWrap(true);
    v->addWidget(status);
    v->addStretch(1);
    v->addWidget(make_close(dialog, card), 0, Qt::AlignHCenter);

    const CheckView view{dialog, status};
    const QPointer<QWidget> over(parent);
    // Starting before the dialog is shown does no harm: updates are queued and wait until control
    // is back in the event loop.
    start_worker([password, view, over] {
        // An empty password ends here, before the pre-check, so it causes no network activity and
        // no toast.
        if (password.empty()) {
            post([view] {
                if (view.dialog && view.status) set_label(view.status, "No password set", GREY);
            });
            return;
        }
        HIBPResult result;
        if (!_is_network_available(2.0)) {
            result.error = HIBP_PRECHECK_FAILED;
        } else {
            result = check_password(password, 5.0);
        }
        post([view, result] { apply_check_result(view, result); });
        // Aimed at the parent window, so the failure can still be seen after the dialog was
        // closed.
        if (!result.checked) warning_toast(over, "HIBP: connexion réseau indisponible.", 3000);
    });
    open_modal(dialog);
}

void show_vault_breach_scan(QWidget* parent, const Json& vault_data, app::PageHost* /*host*/)
{
    // Shared ownership keeps the list alive for the worker after this function has returned.
    auto items = std::make_shared<std::vector<ScanItem>>();
    if (vault_data.is_object()) {
        const auto it = vault_data.find("entries");
        if (it != vault_data.end() && it->is_array()) {
            for (const Json& entry : *it) {
                std::string password = entry_password(entry);
                // Entries without a password are left out, so `total` and the final counts cover
                // only entries that have one.
                if (password.empty()) continue;
                items->push_back({entry_service_name(entry), std::move(password)});
            }
        }
    }
    const int total = static_cast<int>(items->size());

    QDialog* dialog = make_dialog(parent, "Vault Breach Scan — Have I Been Pwned", "hibp_scan_dialog");
    dialog->setFixedWidth(540);
    dialog->resize(540, 520);
    QFrame* card = make_card(dialog);
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(16, 14, 16, 14);
    v->setSpacing(8);
    v->addWidget(app::styled_label(card, "Vault Breach Scan", 16, true, app::palette::SKY_400), 0, Qt::AlignHCenter);
    v->addWidget(app::styled_label(card, "k-anonymity: only 5 chars of SHA1 sent — your passwords stay local", 10,
                                   false, app::palette::BORDER),
                 0, Qt::AlignHCenter);
    auto* progress = new QProgressBar(card);
    progress->setObjectName("hibp_progress");
    progress->setFixedWidth(460);
    progress->setRange(0, 1000);
    progress->setValue(0);
    progress->setTextVisible(false);
    v->addWidget(progress, 0, Qt::AlignHCenter);
    QLabel* progress_text = app::styled_label(card, "0 / " + QString::number(total) + " checked", 10, false, GREY);
    progress_text->setObjectName("hibp_progress_text");
    v->addWidget(progress_text, 0, Qt::AlignHCenter);

    auto* scroll = new QScrollArea(card);
    scroll->setObjectName("hibp_scroll");
    scroll->setMinimumHeight(160);  // 280 at the opening size; shrinks before the summary is squeezed
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(
        app::css("QScrollArea#hibp_scroll { background: @NIGHT_LIST; border-radius: 10px; border: none; }"));
    // Made without a parent: setWidget() below hands it to the scroll area, which then owns it.
    auto* rows = new QWidget();
    rows->setObjectName("hibp_rows");
    rows->setStyleSheet(app::css("QWidget#hibp_rows { background: @NIGHT_LIST; }"));
    auto* rows_layout = new QVBoxLayout(rows);
    rows_layout->setContentsMargins(6, 6, 6, 6);
    rows_layout->setSpacing(4);
    // Keeps a short list at the top, and add_result_row counts on it being the last item.
    rows_layout->addStretch(1);
    scroll->setWidget(rows);
    v->addWidget(scroll, 1);

    QLabel* summary = app::styled_label(card, "", 12, true, app::palette::TEXT_MAIN);
    summary->setObjectName("hibp_summary");
    summary->setWordWrap(true);
    summary->setAlignment(Qt::AlignCenter);
    v->addWidget(summary);
    v->addWidget(make_close(dialog, card), 0, Qt::AlignHCenter);

    const ScanView view{dialog, progress, progress_text, rows, summary};
    const QPointer<QWidget> over(parent);
    start_worker([items, total, view, over] {
        // Offline, the scan is given up before the first entry: no rows are added and the summary
        // stays empty.
        if (!_is_network_available(2.0)) {
            warning_toast(over, "HIBP : réseau indisponible — Breach Scan annulé. Vérifiez votre connexion.", 5000);
            post([view] {
                if (view.dialog && view.progress_text)
                    view.progress_text->setText("Réseau indisponible — scan annulé.");
            });
            return;
        }
        // Outcomes by password, failures included: a repeat reuses the first outcome without
        // another request, but still gets its own row and is counted again.
        std::map<std::string, HIBPResult> seen;
        ScanCounts counts;
        for (const ScanItem& item : *items) {
            HIBPResult result;
            if (const auto it = seen.find(item.password); it != seen.end()) {
                result = it->second;
            } else {
                result = check_password(item.password, 5.0);
                seen.emplace(item.password, result);
            }
            ++counts.rows;
            if (result.pwned) ++counts.pwned;
            if (!result.checked) ++counts.not_checked;
            const int i = counts.rows;
            const QString service = QString::fromStdString(item.service);
            post([view, i, total, service, result] {
                if (!view.dialog) return;
                // The bar's range is 0 to 1000, so 3 of 8 entries give 3 * 1000 / 8 = 375.
                if (view.progress) view.progress->setValue(total > 0 ? i * 1000 / total : 1000);
                if (view.progress_text)
                    view.progress_text->setText(QString::number(i) + " / " + QString::number(total) + " checked");
                add_result_row(view, service, result);
            });
        }
        // Posted last and handled in order, so the summary appears once the rows are in place.
        post([view, counts] { show_summary(view, counts); });
    });
    open_modal(dialog);
}

}  // namespace qf::analysis
