/*
 * Shows vault entries as a scrolling grid with rows of equal height, and creates each card only
 * when its row comes near the viewport. A new list or column count destroys the whole frame and
 * goes back through build_ui(), which resets the per-entry slots and builds the first rows.
 * Scrolling, resizing and showing then reach build_card() through build_visible() and
 * build_rows(). The slots in cards_ and tried_ follow the order of entries_, so the three must
 * change together.
 */
#include "components/vault_cards_view.h"

#include "app/actions.h"
#include "app/log.h"
#include "app/palette.h"
#include "app/text.h"
#include "common/json_wipe.h"

#include <QGridLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <string>

namespace qf::components {
namespace {

constexpr std::string_view kUnit = "components.vault_cards_view";

// Margin of the grid frame (each card keeps VaultCard::MARGIN around itself).
constexpr int GRID_MARGIN = 15;
// Height of the viewport assumed before the view is shown.
constexpr int FIRST_VIEW_HEIGHT = 800;

// Height of a card with every optional line (star, badges, user name, date,
// warning): the height of every row.
int full_card_height()
{
    // The score of 0 lies below CARD_WEAK_SCORE, so the warning line is part of the measured
    // height.
    const Json sample = {{"service", "Service"}, {"favorite", true},   {"totp_secret", "A"},
                         {"security_score", 0}, {"username", "user"}, {"category", "Other"},
                         {"updated", "2025-01-31T14:05:09"}};
    VaultCard probe(nullptr, sample);
    // The style sheet's fonts and paddings count in the size hint only once the widget is
    // polished.
    probe.ensurePolished();
    return probe.sizeHint().height();
}

}  // namespace

VaultCardsView::VaultCardsView(QWidget* parent, const Json& entries, CardCallbacks callbacks)
    : QScrollArea(parent), callbacks_(std::move(callbacks))
{
    setObjectName("vaultCardsView");
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setStyleSheet(QStringLiteral("QScrollArea#vaultCardsView { background: transparent; border: none; }"));
    viewport()->setAutoFillBackground(false);
    if (entries.is_array()) entries_.assign(entries.begin(), entries.end());
    // Connected before the first build; until grid_ is set, build_visible() returns at once.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { build_visible(); });
    build_ui();
}

VaultCardsView::~VaultCardsView()
{
    // Wiped while the strings are still held; freeing the vector alone would leave their text in
    // memory. Each card wipes its own copy.
    for (Json& entry : entries_) wipe_json_strings(entry);
}

int VaultCardsView::row_count() const
{
    // Rounds up: 7 entries in 3 columns give (7 + 2) / 3 = 3 rows, and no entries give 0.
    return static_cast<int>((entries_.size() + static_cast<std::size_t>(columns_) - 1) /
                            static_cast<std::size_t>(columns_));
}

void VaultCardsView::build_ui()
{
    app::log_debug(kUnit, "[DEBUG VaultCardsView] Building UI with " + std::to_string(entries_.size()) + " entries, " +
                              std::to_string(columns_) + " columns");
    cards_.assign(entries_.size(), nullptr);
    tried_.assign(entries_.size(), false);
    // On a rebuild the old layout has gone with its frame, so this pointer must not outlive it. It
    // stays null in the empty state, which turns build_visible() and build_all() into no-ops.
    grid_ = nullptr;

    auto* frame = new QWidget();
    frame->setObjectName(CARD_FRAME_NAME);
    // Transparent: the frame paints no background, the page's shows through.
    frame->setAutoFillBackground(false);
    if (entries_.empty()) {
        auto* col = new QVBoxLayout(frame);
        col->setContentsMargins(0, 100, 0, 100);
        empty_ =
            new QLabel(app::trq("vault.cards.empty", "No entries yet\nAdd your first password to get started!"), frame);
        empty_->setObjectName("vaultCardsEmpty");
        empty_->setTextFormat(Qt::PlainText);
        empty_->setAlignment(Qt::AlignCenter);
        empty_->setStyleSheet(app::css("font: 16pt 'Arial'; color: @SLATE_500; background: transparent;"));
        col->addWidget(empty_);
        col->addStretch(1);
        setWidget(frame);
        app::log_debug(kUnit, "[DEBUG VaultCardsView] UI built with 0 cards");
        return;
    }

    container_ = frame;
    frame->setStyleSheet(vault_card_style());
    // Measured once and kept across rebuilds. build_visible() divides by it, so it must be set
    // before the grid exists.
    if (card_height_ == 0) card_height_ = full_card_height();
    grid_ = new QGridLayout(frame);
    grid_->setContentsMargins(GRID_MARGIN, GRID_MARGIN, GRID_MARGIN, GRID_MARGIN);
    // No spacing: the cards' own margins make it, in rows with and without
    // cards alike.
    grid_->setSpacing(0);
    for (int c = 0; c < columns_; ++c) {
        grid_->setColumnStretch(c, 1);
        grid_->setColumnMinimumWidth(c, COLUMN_MIN_WIDTH);
    }
    // Every row has its height from the start, so the scroll range is that
    // of the whole grid while its cards are still to be built.
    const int rows = row_count();
    for (int r = 0; r < rows; ++r) grid_->setRowMinimumHeight(r, card_height_);
    // The rows keep the cards' height; the view's spare height stays below
    // the last row.
    grid_->setRowStretch(rows, 1);
    setWidget(frame);
    // With cards 200 pixels high this asks for rows 0 to 800 / 200 + 1 = 5; build_rows() cuts off
    // rows that do not exist.
    build_rows(0, FIRST_VIEW_HEIGHT / card_height_ + 1);
    app::log_debug(kUnit, "[DEBUG VaultCardsView] UI built with " + std::to_string(cards().size()) + " cards");
}

void VaultCardsView::build_visible()
{
    if (!grid_ || entries_.empty()) return;
    const int pitch = card_height_;
    // Example with a pitch of 200, scroll value 1015 and height 600: top is 1000, so rows 1000 /
    // 200 - 1 = 4 to 1600 / 200 + 1 = 9 are built.
    const int top = verticalScrollBar()->value() - GRID_MARGIN;
    const int height = std::max(viewport()->height(), 1);
    // The rows on screen and one more on each side.
    build_rows(std::max(0, top / pitch - 1), (top + height) / pitch + 1);
}

void VaultCardsView::build_rows(int first_row, int last_row)
{
    const int n = static_cast<int>(entries_.size());
    // Rows become a range of positions cut to the list: rows 1 to 5 of 7 entries in 3 columns give
    // positions 3 to 6. Callers may therefore pass rows past the end.
    const int first = std::max(0, first_row * columns_);
    const int last = std::min(n - 1, (last_row + 1) * columns_ - 1);
    for (int i = first; i <= last; ++i) {
        if (!tried_[static_cast<std::size_t>(i)]) build_card(i);
    }
}

void VaultCardsView::build_card(int position)
{
    // Marked before the attempt, so a card that fails is not tried and logged again at every
    // scroll step. Only build_ui() clears the mark.
    tried_[static_cast<std::size_t>(position)] = true;
    const auto [row, col] = cell_of(position);
    const std::string i = std::to_string(position);
    app::log_debug(kUnit, "[DEBUG VaultCardsView] Creating card " + i + " at row=" + std::to_string(row) +
                              ", col=" + std::to_string(col));
    app::run_action({.tag = "VaultCardsView",
                     .unit = "components.vault_cards_view",
                     .lead = "Failed to create card " + i + ": ",
                     .text = app::FailureText::text},
                    [&] {
                        auto* card =
                            new VaultCard(container_, entries_[static_cast<std::size_t>(position)], callbacks_);
                        grid_->addWidget(card, row, col);
                        // A child added to a parent that is already visible stays hidden until it
                        // is shown explicitly.
                        card->show();
                        cards_[static_cast<std::size_t>(position)] = card;
                        app::log_debug(kUnit, "[DEBUG VaultCardsView] Card " + i + " created successfully");
                    });
}

std::vector<VaultCard*> VaultCardsView::cards() const
{
    std::vector<VaultCard*> out;
    for (const auto& card : cards_) {
        // Gaps are left out, so an index into this result is not an entry position; card() looks
        // up by position.
        if (card) out.push_back(card);
    }
    return out;
}

VaultCard* VaultCardsView::card(int position) const
{
    if (position < 0 || position >= static_cast<int>(cards_.size())) return nullptr;
    return cards_[static_cast<std::size_t>(position)];
}

void VaultCardsView::build_all()
{
    if (grid_) build_rows(0, row_count());
}

void VaultCardsView::update_entries(const Json& entries)
{
    for (Json& entry : entries_) wipe_json_strings(entry);
    entries_.clear();
    if (entries.is_array()) entries_.assign(entries.begin(), entries.end());
    // takeWidget() passes ownership to the caller; deleting the frame destroys its layout and
    // cards too.
    delete takeWidget();
    container_ = nullptr;
    empty_ = nullptr;
    build_ui();
}

void VaultCardsView::set_columns(int columns)
{
    // The request is kept apart from columns_, so a view that was too narrow returns to it when
    // widened.
    wanted_columns_ = std::max(columns, 1);
    lay_out(fitting_columns());
}

int VaultCardsView::fitting_columns() const
{
    // The width beside a vertical scroll bar, whether it shows or not, so
    // the count does not change with the bar.
    const int width = this->width() - 2 * frameWidth() - verticalScrollBar()->sizeHint().width() - 2 * GRID_MARGIN;
    if (!isVisible() || width <= 0) return wanted_columns_;
    // Example with 3 columns wanted: a width of 700 gives 700 / 280 = 2, a width of 900 gives 3.
    return std::clamp(width / COLUMN_MIN_WIDTH, 1, wanted_columns_);
}

void VaultCardsView::lay_out(int columns)
{
    // Without this check every resize step would destroy and rebuild all cards.
    if (columns == columns_) return;
    columns_ = columns;
    delete takeWidget();
    container_ = nullptr;
    empty_ = nullptr;
    build_ui();
}

void VaultCardsView::resizeEvent(QResizeEvent* event)
{
    // The base class goes first so the viewport has its new size. build_visible() is still needed
    // after lay_out(), because a taller view can expose rows without any scrolling.
    QScrollArea::resizeEvent(event);
    lay_out(fitting_columns());
    build_visible();
}

void VaultCardsView::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    // Before the view was visible, fitting_columns() returned the wanted count unchecked; here it
    // can measure the real width.
    lay_out(fitting_columns());
    build_visible();
}

}  // namespace qf::components
