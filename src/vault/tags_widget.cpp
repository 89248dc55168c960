/*
 * Edits a list of tags shown as a row of removable chips above an input field. The list tags_ is
 * the single state: confirming, removing or replacing tags changes it first, then the row is
 * rebuilt from it. Text is confirmed by Return through a signal, or by a comma or semicolon
 * through an event filter on the field.
 */
#include "vault/tags_widget.h"

#include "app/palette.h"
#include "vault/tags.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qf::vault {

TagsWidget::TagsWidget(QWidget* parent, const QStringList& tags) : QFrame(parent), tags_(tags)
{
    setStyleSheet("background: transparent;");
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    chips_area_ = new QFrame(this);
    chips_area_->setObjectName("tagsChips");
    chips_area_->setStyleSheet(
        app::css("#tagsChips { background: @GLASS_COLOR; border: 1px solid @BG_SECONDARY; border-radius: 8px; }"));
    chips_layout_ = new QHBoxLayout(chips_area_);
    chips_layout_->setContentsMargins(6, 4, 6, 4);
    chips_layout_->setSpacing(4);
    col->addWidget(chips_area_);
    input_ = new QLineEdit(this);
    input_->setFixedHeight(30);
    input_->setStyleSheet("font: 11pt 'Arial';");
    input_->setPlaceholderText("Add tag (Enter or comma to confirm)...");
    input_->installEventFilter(this);
    col->addWidget(input_);
    connect(input_, &QLineEdit::returnPressed, this, [this] { confirm(input_->text()); });
    redraw_chips();
}

// Takes the list as given. Callers should pass cleaned tags, because confirm compares cleaned text
// with these items to find repeats.
void TagsWidget::set_tags(const QStringList& tags)
{
    tags_ = tags;
    redraw_chips();
}

bool TagsWidget::eventFilter(QObject* watched, QEvent* event)
{
    // On key release the field already contains the typed character, so "work," is seen whole and
    // confirmed as "work". The event is still passed on afterwards.
    if (watched == input_ && event->type() == QEvent::KeyRelease) {
        const QString text = input_->text();
        if (text.endsWith(',') || text.endsWith(';')) confirm(text.left(text.size() - 1));
    }
    return QFrame::eventFilter(watched, event);
}

void TagsWidget::confirm(const QString& text)
{
    const QString tag = clean_tag(text);
    if (!tag.isEmpty() && !tags_.contains(tag)) {
        tags_ << tag;
        redraw_chips();
    }
    // Also runs for an empty or repeated tag, so a lone comma does not stay in the field.
    input_->clear();
}

void TagsWidget::remove_tag(const QString& tag)
{
    tags_.removeAll(tag);
    redraw_chips();
}

void TagsWidget::redraw_chips()
{
    while (QLayoutItem* item = chips_layout_->takeAt(0)) {
        // Removal starts in the clicked signal of a button inside one of these chips. Deleting the
        // chip at once would destroy the button while it is still emitting, so deletion waits for
        // the event loop.
        if (QWidget* w = item->widget()) w->deleteLater();
        // takeAt hands over the layout item, which is separate from its widget; the stretch at the
        // end has an item but no widget.
        delete item;
    }
    if (tags_.isEmpty()) {
        auto* empty = new QLabel("No tags yet", chips_area_);
        empty->setStyleSheet(app::css("color: @BTN_NEUTRAL_HOVER; font: 10pt 'Arial'; border: none;"));
        chips_layout_->addWidget(empty);
    } else {
        for (const QString& tag : tags_) {
            auto* chip = new QFrame(chips_area_);
            chip->setObjectName("tagChip");
            chip->setStyleSheet(app::css(
                "#tagChip { background: @NAVY; border: 1px solid @BUTTON_PRIMARY_HOVER; border-radius: 12px; }"));
            auto* row = new QHBoxLayout(chip);
            row->setContentsMargins(8, 1, 4, 1);
            row->setSpacing(2);
            auto* label = new QLabel("#" + tag, chip);
            label->setStyleSheet(app::css("color: @BLUE_300; font: bold 10pt 'Arial'; border: none;"));
            auto* close = new QPushButton("x", chip);
            close->setFixedSize(18, 18);
            // In a dialog, an auto-default button could be pressed by Return, which here is meant
            // to confirm the typed tag.
            close->setAutoDefault(false);
            close->setStyleSheet(
                app::css("QPushButton { background: transparent; color: @SLATE_500; font: 9pt 'Arial'; border: none; }"
                         "QPushButton:hover { color: @BTN_DANGER_HOVER; }"));
            // The tag is captured by value, since the click comes long after the loop and the list
            // may have changed by then.
            connect(close, &QPushButton::clicked, this, [this, tag] { remove_tag(tag); });
            row->addWidget(label);
            row->addWidget(close);
            chips_layout_->addWidget(chip);
        }
    }
    // Keeps the chips packed to the left; it is added again each time because the loop above
    // removes it as well.
    chips_layout_->addStretch(1);
}

}  // namespace qf::vault
