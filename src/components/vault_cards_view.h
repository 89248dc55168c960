// The vault's entries as a scrollable grid of cards, three to a row: the
// alternative to the vault page's table. The entry at position i (from 0,
// in list order) sits at row i / columns, column i % columns.
//
// The view copies the list it is given and never follows later changes of
// the vault; every change goes through the callbacks, which each card calls
// with its own copy of its entry.
//
// Cards are built as their rows come into view (and one row beyond): a
// vault of thousands of entries opens at once, and every row has its cell
// from the start, so the grid's order and contents are those of a view
// built whole. A card that fails to build is logged ("[ERROR
// VaultCardsView] Failed to create card {i}: ...") and leaves its cell
// empty; the other cards keep their cells. Without entries the view shows
// the empty text instead of a grid.
#pragma once

#include "common/json_text.h"
#include "components/vault_card.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>

#include <vector>

class QGridLayout;

namespace qf::components {

class VaultCardsView : public QScrollArea {
    Q_OBJECT
public:
    // `entries`: the list of entries (anything but a list counts as empty).
    VaultCardsView(QWidget* parent, const Json& entries, CardCallbacks callbacks = {});
    // The view's copy of the entries is wiped (so is a list update_entries()
    // replaces).
    ~VaultCardsView() override;

    const std::vector<Json>& entries() const { return entries_; }
    int columns() const { return columns_; }
    // The grid frame; null in the empty state.
    QWidget* cards_container() const { return container_; }
    // The empty-state text; null when there are entries.
    QLabel* empty_label() const { return empty_; }

    // The cards built so far, in entry order.
    std::vector<VaultCard*> cards() const;
    // The card of the entry at `position`, or null (not built yet, or its
    // build failed).
    VaultCard* card(int position) const;
    // Builds every card not built yet.
    void build_all();
    // Row and column of the entry at `position`.
    std::pair<int, int> cell_of(int position) const { return {position / columns_, position % columns_}; }

    // A new list: the grid is destroyed and built again.
    void update_entries(const Json& entries);
    // A new column count (at least 1): when it differs, the grid is rebuilt.
    // It is the most the view lays out: a view too narrow for that many
    // columns of COLUMN_MIN_WIDTH lays out as many as fit (at least one), so
    // the cards never scroll sideways.
    void set_columns(int columns);

    // Minimum width of a column, its padding included.
    static constexpr int COLUMN_MIN_WIDTH = 280;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build_ui();
    void build_visible();
    void build_rows(int first_row, int last_row);
    void build_card(int position);
    int row_count() const;
    // Columns of COLUMN_MIN_WIDTH the view's width holds, at most the
    // columns asked for (all of them while the view has no width yet).
    int fitting_columns() const;
    void lay_out(int columns);

    std::vector<Json> entries_;
    CardCallbacks callbacks_;
    int columns_ = 3;
    int wanted_columns_ = 3;
    QPointer<QWidget> container_;
    QPointer<QLabel> empty_;
    QGridLayout* grid_ = nullptr;
    // One slot per entry: the built card, or null.
    std::vector<QPointer<VaultCard>> cards_;
    std::vector<bool> tried_;
    int card_height_ = 0;
};

}  // namespace qf::components
