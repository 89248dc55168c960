/*
 * Fills a frame with one coloured card per pending rotation and lets each card's button open a
 * dialog that changes that entry's schedule. The constructor builds the fixed header and an empty
 * content area, then calls refresh(), which reads a new store, turns its answer into rows_ and
 * draws one card per row. A click goes from the card to _on_rotate_click() with the entry's id,
 * which looks the entry up again in the current document. The dialog's callback writes the choice,
 * toasts the answer and calls refresh(), so the list is rebuilt from what was stored.
 */
#include "widgets/rotation_widget.h"

#include "app/log.h"
#include "app/palette.h"
#include "app/ui_helpers.h"
#include "common/errors.h"
#include "vault/rotation_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace qf::widgets {
namespace {

constexpr std::string_view kUnit = "widgets.rotation";

}  // namespace

// refresh() draws into content_, so it has to stay the last step, after that layout exists.
RotationWidget::RotationWidget(QWidget* parent, RotationSources sources)
    : QFrame(parent), sources_(std::move(sources))
{
    setObjectName("rotation_widget");
    // The rule is tied to the object name set above. A bare QFrame selector would also paint the
    // labels inside, as QLabel derives from QFrame.
    setStyleSheet(app::css("QFrame#rotation_widget { background-color: @BG_SECONDARY; border-radius: 12px; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = app::styled_label(this, QString::fromUtf8("🔄 Auto-Rotation"), 14, true, app::palette::BLUE_400);
    header->setWordWrap(true);
    header->setObjectName("rotation_header");
    header->setContentsMargins(15, 12, 15, 8);
    column->addWidget(header);
    auto* content = new QWidget(this);
    content->setObjectName("rotation_content");
    content_ = new QVBoxLayout(content);
    content_->setContentsMargins(15, 0, 15, 12);
    content_->setSpacing(0);
    column->addWidget(content);
    column->addStretch(1);
    refresh();
}

// Calling an empty std::function throws, so a missing source is reported as nullptr, the same as
// having no vault.
const Json* RotationWidget::document() const { return sources_.document ? sources_.document() : nullptr; }

void RotationWidget::refresh()
{
    // The layout and rows_ are emptied together, so that rows() matches the cards on screen on
    // each path below.
    clear_layout(content_);
    rows_.clear();
    QWidget* content = content_->parentWidget();
    try {
        const vault::PasswordRotation store(sources_.store_dir);
        rows_ = rotation_rows(store.check_pending_rotations(), document());
        if (rows_.empty()) {
            auto* none = app::styled_label(content, "No rotations scheduled", 11, false, app::palette::SLATE_500);
            none->setWordWrap(true);
            none->setObjectName("rotation_none");
            content_->addWidget(none);
            return;
        }
        for (const RotationRow& row : rows_) _create_rotation_card(row);
    } catch (...) {
        app::log_debug(kUnit, "[RotationWidget] Error: " + current_error_text());
        // The failure may come after some cards were added, so both are emptied again before the
        // error line goes in.
        clear_layout(content_);
        rows_.clear();
        auto* failed = app::styled_label(content, "Error loading rotations", 11, false, app::palette::ACCENT_ERROR);
        failed->setWordWrap(true);
        failed->setObjectName("rotation_error");
        content_->addWidget(failed);
    }
}

void RotationWidget::_create_rotation_card(const RotationRow& row)
{
    const RotationRowStyle style = rotation_row_style(row.due_now);
    QWidget* content = content_->parentWidget();
    auto* card = make_card(content, row.due_now ? "rotation_due_now" : "rotation_due_soon", qs(style.card), 8);
    auto* line = new QHBoxLayout(card);
    line->setContentsMargins(10, 8, 10, 8);
    auto* left = new QVBoxLayout;
    left->setSpacing(2);
    auto* name = app::styled_label(card, qs(style.icon) + " " + qs(row.name), 11, true, app::palette::TEXT_MAIN);
    name->setWordWrap(true);
    name->setObjectName("rotation_name");
    auto* status = app::styled_label(card, qs(row.status), 9, false, app::palette::TEXT_TERTIARY);
    status->setWordWrap(true);
    status->setObjectName("rotation_status");
    left->addWidget(name);
    left->addWidget(status);
    line->addLayout(left, 1);
    auto* config = make_button(card, QString::fromUtf8("⚙️ Config"), qs(style.button), qs(style.button), 6, 24, 10);
    config->setObjectName("rotation_config");
    // 80 px, wider when its label needs more.
    config->setMinimumWidth(80);
    config->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The handler keeps its own copy of the id, because row refers into rows_, which refresh()
    // clears.
    const QString id = qs(row.entry_id);
    connect(config, &QPushButton::clicked, this, [this, id] { _on_rotate_click(id); });
    line->addWidget(config, 0, Qt::AlignVCenter);
    content_->addSpacing(4);
    content_->addWidget(card);
    content_->addSpacing(4);
}

// The document is fetched at click time, since the vault may have been closed or the entry removed
// after the card was drawn. Either case ends in a toast without a dialog.
void RotationWidget::_on_rotate_click(const QString& entry_id)
{
    try {
        const Json* doc = document();
        if (doc == nullptr) {
            show_toast(sources_.toast, this, "[X] Vault not available", "error");
            return;
        }
        const std::string id = utf8(entry_id);
        const Json* entry = find_entry_by_id(doc, id);
        if (entry == nullptr) {
            show_toast(sources_.toast, this, "[X] Entry not found", "error");
            return;
        }
        const QString name = qs(rotation_display_name(*entry));
        // Shared with the save callback, which may run after this method has returned. The name is
        // captured as text as well, so the callback does not touch doc or entry.
        auto store = std::make_shared<vault::PasswordRotation>(sources_.store_dir);
        const std::optional<Json> current = store->get_rotation_status(id);
        dialog_ = vault::RotationDialog::show(
            this, entry_id, name, current,
            [this, store, name](const QString& saved_id, bool enabled, int interval_days, int notify_days_before,
                                bool /*auto_generate: the store always records true*/) {
                const vault::RotationToast answer =
                    rotation_save_toast(*store, utf8(saved_id), name, enabled, interval_days, notify_days_before);
                show_toast(sources_.toast, this, answer.message, answer.kind);
                // This comes after the save because refresh() opens its own store on the same
                // folder and would otherwise list the old schedule.
                refresh();
            });
    } catch (...) {
        app::log_debug(kUnit, "[Rotation] Error opening dialog: " + current_error_text());
        print_current_trace();
        show_toast(sources_.toast, this, qs("[X] Error: " + current_error_text()), "error");
    }
}

}  // namespace qf::widgets
