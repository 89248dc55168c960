/*
 * Shows the vault's backups as a list and lets the user filter, restore, delete, inspect and
 * compare them. refresh_list() rebuilds the catalogue, filters its rows and fills the model; the
 * delegate paints each row, and a mouse release or key press on a row comes back as an action on a
 * backup's name. Only the current row carries real buttons, put there by show_row_actions() and
 * placed by the same geometry helpers that draw the others. The comparison switch changes what a
 * row shows and does: a tick box takes the place of the buttons. Actions on backups need the
 * catalogue that refresh_list() stores, and restoring also needs an unlocked, writable session,
 * looked up again after the confirmation.
 */
#include "pages/page_backup_browser.h"

#include "app/accessibility.h"
#include "app/log.h"
#include "app/page_host.h"
#include "app/palette.h"
#include "app/prompts.h"
#include "app/text.h"
#include "app/ui_helpers.h"
#include "app/ui_kit.h"
#include "common/errors.h"
#include "core/dates.h"
#include "core/i18n.h"
#include "core/paths.h"
#include "pages/vault_access.h"
#include "vault/backup_list_model.h"
#include "vault/backup_windows.h"
#include "vault/vault_session.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <functional>

namespace qf::pages {
namespace {

constexpr const char* kUnit = "pages.page_backup_browser";

// ---- One row of the list: texts on the left, the actions on the right -------
enum class RowAction { Restore, Details, Delete, Tick };

// One action as a row offers it. The painted buttons and the real ones both take their text and
// colour from here, so a row looks alike in either form.
struct RowButton {
    RowAction action;
    QString text;
    QColor colour;
};

// Built at the first call and then kept, so the texts are looked up once. The order is a contract:
// entry i is drawn in button_rects()[i] and gets kObjectNames[i] in show_row_actions(), so
// reordering one list means reordering all three.
const std::array<RowButton, 3>& row_buttons()
{
    static const std::array<RowButton, 3> buttons = {
        RowButton{RowAction::Restore, app::trq("backup.restore", "↩️ Restaurer"),
                  QColor(app::palette::ACCENT_SUCCESS)},
        RowButton{RowAction::Details, app::trq("backup.details", "ℹ️ Détails"),
                  QColor(app::palette::ACCENT_PRIMARY)},
        RowButton{RowAction::Delete, app::trq("backup.delete", "🗑️ Supprimer"),
                  QColor(app::palette::ACCENT_ERROR)},
    };
    return buttons;
}

// Painting, hit testing and the real buttons all compute from these sizes. The three buttons with
// their gaps take 3 * 118 + 2 * 8 = 370 pixels, which in a row of 640 leaves 220 for the title.
constexpr int kRowHeight = 72;
constexpr int kButtonWidth = 118;
constexpr int kButtonHeight = 32;
constexpr int kGap = 8;
constexpr int kMinRowWidth = 640;

// The visible card inside a row, leaving a margin around it. A row of 640 by 72 at the origin
// gives a card of 628 by 64, from x 6 to 633 and y 4 to 67.
QRect card_rect(const QRect& row) { return row.adjusted(6, 4, -6, -4); }

// The three buttons' places, left to right, inside a row.
std::array<QRect, 3> button_rects(const QRect& row)
{
    // Works from the right edge inwards, so the buttons stay against the right side at whatever
    // width the row has. With a row 640 wide, right starts at 633 - 12 = 621 and the buttons cover
    // x 504 to 621, 378 to 495 and 252 to 369.
    const QRect card = card_rect(row);
    std::array<QRect, 3> out;
    int right = card.right() - 12;
    for (int i = 2; i >= 0; --i) {
        // QRect counts its right edge as left + width - 1, hence the + 1: 621 - 118 + 1 = 504
        // makes the last button end exactly on 621.
        out[static_cast<std::size_t>(i)] =
            QRect(right - kButtonWidth + 1, card.center().y() - kButtonHeight / 2, kButtonWidth, kButtonHeight);
        right -= kButtonWidth + kGap;
    }
    return out;
}

// Where the three buttons stand together: the current row's real buttons
// are laid over it.
QRect actions_rect(const QRect& row)
{
    // The union of the first and last rectangles also spans the middle one. It is 370 pixels wide,
    // exactly what the bar's layout needs for three fixed buttons with kGap between them, so real
    // and drawn buttons coincide.
    const auto rects = button_rects(row);
    return rects[0].united(rects[2]);
}

// The tick box of comparison mode, 22 pixels square, with the same 12 pixel inset from the card's
// right edge as the buttons. In a row 640 wide it covers x 599 to 620.
QRect tick_rect(const QRect& row)
{
    const QRect card = card_rect(row);
    return QRect(card.right() - 12 - 22, card.center().y() - 11, 22, 22);
}

// Paints the rows and turns mouse releases into actions. It holds no state about the backups: what
// it shows comes from the index's roles, and what a click means goes to the handler given by the
// page.
class BackupRowDelegate : public QStyledItemDelegate {
public:
    using Handler = std::function<void(const QModelIndex&, RowAction)>;
    BackupRowDelegate(QObject* parent, Handler handler) : QStyledItemDelegate(parent), handler_(std::move(handler)) {}

    // Rows take the list's width (the view stretches them); below this width
    // the list scrolls sideways rather than hiding the buttons. A hint of the
    // view's width at one moment would stay cached when the window shrinks.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // Each row gets the same fixed hint, which is also what setUniformItemSizes(true) on the
        // view relies on.
        return {kMinRowWidth, kRowHeight};
    }

    // Draws the card, then the title, then the line of facts, then either the tick box or the
    // three buttons. The painter is shared with the view's other rows, so its state is saved first
    // and restored at the end.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect card = card_rect(option.rect);
        // The keyboard is on this row: on the list, or on one of its buttons.
        const bool current = (option.state & QStyle::State_HasFocus) || has_focused_buttons(option, index);
        QPainterPath path;
        path.addRoundedRect(card, 10, 10);
        p->fillPath(path, QColor(current ? app::palette::NAVY : app::palette::GLASS_COLOR));
        if (current) {
            p->setPen(QPen(QColor(app::palette::ACCENT_PRIMARY), 1));
            p->drawPath(path);
        }

        // The model signals comparison mode by giving a valid CheckStateRole. Painting and
        // editorEvent() both go by this, so a row never shows buttons while answering as a tick
        // box.
        const bool comparison = index.data(Qt::CheckStateRole).isValid();
        // Text stops 12 pixels before whatever stands on the right. In a row 640 wide that is x
        // 587 beside the tick box and x 240 beside the buttons, so titles are cut later in
        // comparison mode.
        const int text_right = comparison ? tick_rect(option.rect).left() - 12 : button_rects(option.rect)[0].left() - 12;
        QFont title_font("Arial", 13, QFont::Bold);
        p->setFont(title_font);
        p->setPen(QColor(app::palette::TEXT_MAIN));
        const QRect title_rect(card.left() + 14, card.top() + 8, text_right - card.left() - 14, 24);
        p->drawText(title_rect, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(title_font).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                        title_rect.width()));
        QFont info_font("Arial", 11);
        p->setFont(info_font);
        const QFontMetrics fm(info_font);
        int x = card.left() + 14;
        const int y = card.top() + 36;
        const QString entries = index.data(vault::BackupListModel::EntriesRole).toString();
        const QString size = index.data(vault::BackupListModel::SizeRole).toString();
        const QString ratio = index.data(vault::BackupListModel::RatioRole).toString();
        p->setPen(QColor(app::palette::TEXT_TERTIARY));
        // Each part is placed after the measured width of the one before it plus 18 pixels, so x
        // ends up where the ratio goes. The 2 extra pixels in the rectangle give the text a little
        // room.
        for (const QString& part : {entries, size}) {
            p->drawText(QRect(x, y, fm.horizontalAdvance(part) + 2, 22), Qt::AlignLeft | Qt::AlignVCenter, part);
            x += fm.horizontalAdvance(part) + 18;
        }
        // An empty ratio draws nothing; as the last part of the line it leaves no gap behind.
        if (!ratio.isEmpty()) {
            p->setPen(QColor(app::palette::ACCENT_SUCCESS));
            p->drawText(QRect(x, y, fm.horizontalAdvance(ratio) + 2, 22), Qt::AlignLeft | Qt::AlignVCenter, ratio);
        }

        if (comparison) {
            QStyleOptionButton box;
            box.rect = tick_rect(option.rect);
            box.state = QStyle::State_Enabled |
                        (index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked ? QStyle::State_On
                                                                                                : QStyle::State_Off);
            // drawPrimitive paints only the look of a check box. There is no widget here, so the
            // click is handled in editorEvent() and Space in the page's eventFilter().
            QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, p, option.widget);
        } else if (!has_real_buttons(option, index)) {
            // Drawn only where no index widget stands, since the current row's real buttons cover
            // the same place.
            QFont button_font("Arial", 10, QFont::Bold);
            p->setFont(button_font);
            const auto rects = button_rects(option.rect);
            for (std::size_t i = 0; i < rects.size(); ++i) {
                QPainterPath b;
                b.addRoundedRect(rects[i], 8, 8);
                p->fillPath(b, row_buttons()[i].colour);
                p->setPen(QColor(app::palette::WHITE));
                p->drawText(rects[i], Qt::AlignCenter, row_buttons()[i].text);
            }
        }
        p->restore();
    }

    // The current row's button bar (an index widget of the view).
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // The view calls this when it lays its rows out again, for instance after a resize or a
        // scroll. Without it the bar would not follow the right edge of its row.
        editor->setGeometry(actions_rect(option.rect));
    }

    // Returns true when the release has been dealt with and false to leave it to the view. A press
    // on another row makes that row current and lays real buttons over the drawn ones, but Qt
    // delivers the release to the widget that took the press, so that first click still arrives
    // here.
    bool editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        if (event->type() != QEvent::MouseButtonRelease) return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) return false;
        const QPoint at = mouse->position().toPoint();
        if (index.data(Qt::CheckStateRole).isValid()) {
            // The whole row ticks in comparison mode.
            handler_(index, RowAction::Tick);
            return true;
        }
        // The same rectangles as in paint(), so the area that answers is the area that is drawn.
        // With a row 640 wide, a release at x 400 within the button's height means Details, and
        // one at x 373 falls in the gap and does nothing.
        const auto rects = button_rects(option.rect);
        for (std::size_t i = 0; i < rects.size(); ++i) {
            if (rects[i].contains(at)) {
                handler_(index, row_buttons()[i].action);
                return true;
            }
        }
        return false;
    }

private:
    // True when the view holds an index widget for this row. A null or different option.widget
    // gives a null view and so false, and the buttons are then drawn.
    static bool has_real_buttons(const QStyleOptionViewItem& option, const QModelIndex& index)
    {
        const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
        return view && view->indexWidget(index);
    }

    // isAncestorOf() accepts a null focus widget and answers false, so no separate check is
    // needed. The active window test keeps the row from staying highlighted while another window
    // is in use.
    static bool has_focused_buttons(const QStyleOptionViewItem& option, const QModelIndex& index)
    {
        const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
        const QWidget* bar = view ? view->indexWidget(index) : nullptr;
        return bar && view->isActiveWindow() && bar->isAncestorOf(QApplication::focusWidget());
    }

    // Called synchronously from editorEvent(), so an action that opens a question runs within the
    // mouse event.
    Handler handler_;
};

// The common end of both routes, the drawn buttons through the delegate's handler and the real
// buttons through clicked. Tick does nothing here because the handler set in build() deals with it
// on the model before coming this far.
void run_row_action(PageBackupBrowser* page, const std::string& name, RowAction action)
{
    switch (action) {
    case RowAction::Restore: page->restore_backup(name); break;
    case RowAction::Details: page->show_details(name); break;
    case RowAction::Delete: page->delete_backup(name); break;
    case RowAction::Tick: break;
    }
}

}  // namespace

PageBackupBrowser::PageBackupBrowser(QWidget* content_area, app::PageHost* host) : app::Page(content_area, host)
{
    setObjectName("pageBackupBrowser");
    setStyleSheet(app::css("#pageBackupBrowser { background: @GLASS_COLOR; }"));
    build();
}

// The child widgets are destroyed by the base class after this body, and a focus change on the way
// can make the application emit focusChanged. The lambda connected in build() would then use a
// list that is going away, so its connection is cut first.
PageBackupBrowser::~PageBackupBrowser()
{
    // The list goes before the connection to the application would.
    disconnect(qApp, nullptr, this, nullptr);
}

// Creates the widgets and connects them, without loading anything: the list is filled by
// refresh_list() from on_show(). The filter, switch and button signals are connected last, once
// each widget their slots use exists.
void PageBackupBrowser::build()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 20, 20, 20);
    root->setSpacing(12);

    auto* header = new QFrame(this);
    header->setObjectName("backupHeader");
    header->setStyleSheet(app::css("#backupHeader { background: @BG_SECONDARY; border-radius: 12px; }"));
    auto* hl = new QHBoxLayout(header);
    hl->setContentsMargins(18, 14, 18, 14);
    auto* titles = new QVBoxLayout();
    auto* title = new QLabel(app::trq("backup.title", "📦 Navigateur de sauvegardes"), header);
    title->setStyleSheet(app::css("font: bold 24pt 'Arial'; color: @SLATE_50; background: transparent;"));
    auto* subtitle =
        new QLabel(app::trq("backup.subtitle", "Visualiser, restaurer et gérer les sauvegardes du coffre"), header);
    subtitle->setStyleSheet(app::css("font: 12pt 'Arial'; color: @TEXT_TERTIARY; background: transparent;"));
    // On a narrow window the titles wrap beside the buttons.
    title->setWordWrap(true);
    subtitle->setWordWrap(true);
    titles->addWidget(title);
    titles->addWidget(subtitle);
    hl->addLayout(titles, 1);
    btn_refresh = new QPushButton(app::trq("backup.refresh", "🔄 Actualiser"), header);
    btn_statistics = new QPushButton(app::trq("backup.statistics", "📊 Statistiques"), header);
    for (QPushButton* b : {btn_refresh, btn_statistics}) {
        b->setFixedHeight(36);
        b->setMinimumWidth(140);
        b->setAutoDefault(true);  // Return presses the focused button (a page has no default button)
        b->setStyleSheet(app::button_sheet(
            {.fill = app::palette::BG_TERTIARY, .hover = app::palette::BORDER, .radius = 8, .padding = "0 12px"}));
        hl->addWidget(b);
    }
    root->addWidget(header);

    auto* filters = new QHBoxLayout();
    auto* filter_label = new QLabel(app::trq("backup.filters", "🔍 Filtres :"), this);
    filter_label->setStyleSheet(app::css("font: 12pt 'Arial'; color: @TEXT_MAIN;"));
    reason_filter = new QComboBox(this);
    // Adding the first item to an empty combo box changes its current index. The signal is
    // connected only further down, so filling the filters does not start a refresh on a half-built
    // page.
    reason_filter->addItems(vault::reason_filter_values());
    period_filter = new QComboBox(this);
    period_filter->addItems(vault::period_filter_values());
    app::set_accessible_name(reason_filter, "a11y.backup.reason_filter", "Filtre par raison");
    app::set_accessible_name(period_filter, "a11y.backup.period_filter", "Filtre par période");
    for (QComboBox* c : {reason_filter, period_filter}) {
        c->setMinimumWidth(170);
        c->setStyleSheet(app::css("QComboBox { background: @BG_SECONDARY; color: @TEXT_MAIN; padding: 4px 8px; }"));
    }
    compare_switch = new QCheckBox(app::trq("backup.compare_mode", "Mode comparaison"), this);
    // Its box shows unticked on the dark page, as the other pages' do.
    compare_switch->setStyleSheet(app::check_box_sheet(app::palette::TEXT_MAIN) + " QCheckBox { font: 12pt 'Arial'; }");
    filters->addWidget(filter_label);
    filters->addWidget(reason_filter);
    filters->addWidget(period_filter);
    filters->addStretch(1);
    filters->addWidget(compare_switch);
    root->addLayout(filters);

    // Two pages share this place: the list, and a label for an empty result or an error.
    // refresh_list() and show_message() decide which one is in front.
    list_stack = new QStackedWidget(this);
    list_stack->setObjectName("backupList");
    list_stack->setStyleSheet(app::css("#backupList { background: @BG_SECONDARY; border-radius: 12px; }"));
    list_view = new QListView(list_stack);
    model_ = new vault::BackupListModel(list_view);
    list_view->setModel(model_);
    list_view->setSelectionMode(QAbstractItemView::SingleSelection);
    // No cell editor ever opens from a click or key. The delegate's editorEvent() is still called,
    // as the view offers it mouse events before looking at the edit triggers.
    list_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_view->setUniformItemSizes(true);
    list_view->setResizeMode(QListView::Adjust);
    list_view->setStyleSheet(app::css("QListView { background: @BG_SECONDARY; border: none; outline: none; }"));
    list_view->setAccessibleName(app::trq("backup.title", "📦 Navigateur de sauvegardes"));
    list_view->setItemDelegate(new BackupRowDelegate(list_view, [this](const QModelIndex& index, RowAction action) {
        // Ticking writes the opposite state back through the model, the same way Space does in
        // eventFilter(). The model then reports the pair to compare through compare_requested.
        if (action == RowAction::Tick) {
            const bool ticked = index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
            model_->setData(index, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            return;
        }
        // The name is copied out of the index before the action runs. Deleting rebuilds the model,
        // after which the index could no longer be used to find the backup.
        run_row_action(this, index.data(vault::BackupListModel::NameRole).toString().toStdString(), action);
    }));
    // Must come after setModel(), which gives the view a new selection model; a connection made
    // earlier would listen to the old one.
    connect(list_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) { show_row_actions(current, previous); });
    // The current row is drawn highlighted while the keyboard is on its
    // buttons too: redraw when the focus enters or leaves the list.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old_widget, QWidget* new_widget) {
        for (QWidget* w : {old_widget, new_widget})
            if (w && list_view->isAncestorOf(w)) {
                list_view->viewport()->update();
                return;
            }
    });
    // Lets eventFilter() see the list's keys before the list does. Each row button gets the same
    // filter in show_row_actions().
    list_view->installEventFilter(this);
    message_label = new QLabel(list_stack);
    message_label->setAlignment(Qt::AlignCenter);
    message_label->setWordWrap(true);
    list_stack->addWidget(list_view);
    list_stack->addWidget(message_label);
    root->addWidget(list_stack, 1);

    connect(btn_refresh, &QPushButton::clicked, this, [this] { refresh_list(); });
    connect(btn_statistics, &QPushButton::clicked, this, [this] { show_statistics(); });
    connect(reason_filter, &QComboBox::currentIndexChanged, this, [this] { refresh_list(); });
    connect(period_filter, &QComboBox::currentIndexChanged, this, [this] { refresh_list(); });
    connect(compare_switch, &QCheckBox::toggled, this, [this](bool on) { set_comparison_mode(on); });
    connect(model_, &vault::BackupListModel::compare_requested, this,
            [this](const QString& left, const QString& right) { compare(left.toStdString(), right.toStdString()); });
}

// Returning true swallows the key, so neither the list nor the button acts on it as well. Anything
// not handled here goes on to the base class.
bool PageBackupBrowser::eventFilter(QObject* watched, QEvent* event)
{
    // Keys on the list: Space ticks in comparison mode, Return shows the
    // details, Delete asks to delete; Tab goes on to the current row's
    // buttons (Restore, Details, Delete). On a row's button, Up and Down go
    // to the same button of the row above or below.
    if (event->type() == QEvent::KeyPress && watched->parent() &&
        watched->parent()->objectName() == QLatin1String("row_actions")) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Both keys are consumed even when there is nowhere to go. On row 0, Up gives row -1,
        // which fails the range test, and the focus simply stays on the button.
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            const QModelIndex current = list_view->currentIndex();
            const int row = current.row() + (key == Qt::Key_Down ? 1 : -1);
            if (current.isValid() && row >= 0 && row < model_->rowCount()) {
                // Taken before the current row changes, because that change removes the bar to
                // which the watched button belongs.
                const QString button_name = watched->objectName();
                list_view->setCurrentIndex(model_->index(row));
                list_view->scrollTo(model_->index(row));
                // setCurrentIndex() has already run show_row_actions() through currentChanged, so
                // the new row's bar exists by now. The button is found by its object name, which
                // keeps the keyboard on the same action from row to row.
                if (QWidget* bar = list_view->indexWidget(model_->index(row)))
                    if (auto* b = bar->findChild<QPushButton*>(button_name)) b->setFocus(Qt::TabFocusReason);
            }
            return true;
        }
    }
    if (watched == list_view && event->type() == QEvent::KeyPress) {
        const QModelIndex index = list_view->currentIndex();
        if (index.isValid()) {
            const std::string name = index.data(vault::BackupListModel::NameRole).toString().toStdString();
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Outside comparison mode Space is not taken here and reaches the list as usual.
            if (key == Qt::Key_Space && model_->comparison_mode()) {
                const bool ticked = index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
                model_->setData(index, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
                return true;
            }
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                show_details(name);
                return true;
            }
            if (key == Qt::Key_Delete) {
                delete_backup(name);
                return true;
            }
        }
    }
    return app::Page::eventFilter(watched, event);
}

// Runs on each change of the current row: removes the bar of the row being left, then builds one
// for the new row. In comparison mode it stops after the removal, since the tick box stands there.
void PageBackupBrowser::show_row_actions(const QModelIndex& current, const QModelIndex& previous)
{
    // Only the current row holds real buttons (the others are drawn alike
    // and answer the mouse): the list stays one view however many backups
    // there are, and Tab always leads from the list to the actions of the
    // backup the keyboard is on.
    if (previous.isValid() && list_view->indexWidget(previous)) list_view->closePersistentEditor(previous);
    if (!current.isValid() || model_->comparison_mode()) return;
    const std::string name = current.data(vault::BackupListModel::NameRole).toString().toStdString();
    // Created without a parent; setIndexWidget() below hands it over to the view, which then owns
    // it.
    auto* bar = new QWidget();
    // eventFilter() recognises a row's button by this name on its parent. If it changes here, it
    // has to change there too, or Up and Down stop moving between rows.
    bar->setObjectName("row_actions");
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kGap);
    // Same order as row_buttons(). Each bar uses the same three names, which is what lets
    // eventFilter() find the matching button on another row.
    static constexpr const char* kObjectNames[] = {"btn_row_restore", "btn_row_details", "btn_row_delete"};
    std::array<QPushButton*, 3> buttons{};
    for (std::size_t i = 0; i < row_buttons().size(); ++i) {
        const RowButton& spec = row_buttons()[i];
        auto* b = new QPushButton(spec.text, bar);
        b->setObjectName(kObjectNames[i]);
        b->setFixedSize(kButtonWidth, kButtonHeight);
        b->setAutoDefault(true);  // Return presses it, as Space does
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(app::css("QPushButton { background: %1; color: white; border: none; border-radius: 8px;"
                                  " font: bold 10pt 'Arial'; }"
                                  "QPushButton:focus { border: 2px solid @SLATE_50; }")
                             .arg(spec.colour.name()));
        // Named for assistive technology: the action, then the backup.
        b->setAccessibleName(spec.text);
        b->setAccessibleDescription(current.data(Qt::AccessibleTextRole).toString() + " — " +
                                    QString::fromStdString(name));
        const RowAction action = spec.action;
        // The name and action are captured by value, so the button keeps meaning the same backup
        // and does not depend on the index it was built from.
        connect(b, &QPushButton::clicked, this, [this, name, action] { run_row_action(this, name, action); });
        b->installEventFilter(this);
        layout->addWidget(b);
        buttons[i] = b;
    }
    list_view->setIndexWidget(current, bar);
    // setIndexWidget() gives the bar the whole row's rectangle, so it is narrowed afterwards. In
    // the other order the bar would cover the row's text.
    bar->setGeometry(actions_rect(list_view->visualRect(current)));
    // Chains list, Restore, Details, Delete. It is set again for each new bar, since its buttons
    // are created last and would otherwise come at the end of the tab order.
    QWidget::setTabOrder(list_view, buttons[0]);
    QWidget::setTabOrder(buttons[0], buttons[1]);
    QWidget::setTabOrder(buttons[1], buttons[2]);
}

void PageBackupBrowser::set_vault_page(app::Page* vault_page) { vault_page_ = vault_page; }

// May return null when neither source has a session, so callers test the result. They also ask
// again after a question instead of keeping the pointer across it.
vault::VaultSession* PageBackupBrowser::session() const
{
    if (vault::VaultSession* handed = session_of(vault_page_.data())) return handed;
    // Built before the main window handed the vault page over: take it from
    // the host when it exists (it is never created from here).
    return vault_session(*host_);
}

void PageBackupBrowser::on_show() { refresh_list(); }

// Puts the label in front of the list. The %1 is filled after app::css() has replaced the palette
// names, so the colour is passed as a ready value.
void PageBackupBrowser::show_message(const QString& text, const QString& colour)
{
    message_label->setText(text);
    message_label->setStyleSheet(app::css("font: 13pt 'Arial'; color: %1; background: @BG_SECONDARY;").arg(colour));
    list_stack->setCurrentWidget(message_label);
}

// Rebuilds everything from the backup folder: empties the model, loads a new catalogue, applies
// both filters, then shows the rows or a message. The filters, the comparison switch, the refresh
// button, on_show() and deletions all come through here.
void PageBackupBrowser::refresh_list()
{
    // The keyboard stays on the list, at the same place, when the list is
    // rebuilt under it (after a delete from a row's button or the Delete key).
    // The window's focus widget is the one it gives the focus back to when
    // the confirmation closes.
    QWidget* focus = window()->focusWidget();
    // Read before the model is emptied, because that drops the current index and the row's buttons
    // with it. The focus counts when it is on the list itself or on something inside it, such as a
    // row button.
    const bool had_focus = focus && (focus == list_view || list_view->isAncestorOf(focus));
    // With no current row, row() is -1, which max() turns into 0 so that the first backup is
    // chosen.
    const int row = had_focus ? std::max(list_view->currentIndex().row(), 0) : 0;
    // Emptied first, so that the early returns and the catch below leave no rows of the former
    // listing behind the message. It also passes the comparison mode on to the model.
    model_->set_rows({}, compare_switch->isChecked());
    try {
        // If loading throws, the assignment does not take place and the pointer keeps its earlier
        // value, which may still be null. That is why the actions test it before use.
        backup_mgr_ = std::make_unique<vault::BackupCatalog>(core::get_vault_backup_dir(), core::get_vault_profile());
        if (backup_mgr_->all().empty()) {
            show_message("No backups found\nCreate a backup from the Dashboard or Vault page",
                         app::palette::TEXT_TERTIARY);
            return;
        }
        // The reason is matched by its displayed text, but the period by its position in the combo
        // box, so the order given by period_filter_values() carries meaning.
        const vault::BackupFilter filter{reason_filter->currentText(), period_filter->currentIndex()};
        std::vector<vault::BackupRow> rows = backup_mgr_->rows(filter, core::now_local());
        if (rows.empty()) {
            show_message(app::trq("backup.empty.filtered", "Aucune sauvegarde ne correspond aux filtres actuels"),
                         app::palette::TEXT_TERTIARY);
            return;
        }
        model_->set_rows(std::move(rows), compare_switch->isChecked());
        list_stack->setCurrentWidget(list_view);
        // Keeps the same place, held within the new list. After deleting the last of five rows,
        // row is 4 and four rows remain, so min(4, 3) selects row 3. This also builds the row's
        // buttons through currentChanged.
        list_view->setCurrentIndex(model_->index(std::min(row, model_->rowCount() - 1)));
        if (had_focus) list_view->setFocus(Qt::OtherFocusReason);
    } catch (const std::exception& e) {
        app::log_debug(kUnit, QString("[BackupBrowser] Error loading backups: ") + e.what());
        show_message("Error loading backups:\n" + QString::fromUtf8(e.what()), app::palette::ACCENT_ERROR);
    }
}

// Works the same for a click on the switch and for a call from code. A call that changes the state
// only sets the switch, and the nested call made by toggled does the refresh and the toast, so
// they happen once.
void PageBackupBrowser::set_comparison_mode(bool on)
{
    if (compare_switch->isChecked() != on) {
        compare_switch->setChecked(on);  // comes back here through toggled
        return;
    }
    refresh_list();
    if (on) app::toast(this, app::trq("backup.toast.select_two", "Sélectionne 2 sauvegardes à comparer"), "info");
}

// Asks, checks the session again, saves the present state, opens the backup, and only then
// replaces the document in the session and saves it. A failure at any of these steps ends in one
// toast, with the session on the document it had before.
void PageBackupBrowser::restore_backup(const std::string& name)
{
    vault::VaultSession* s = session();
    // Like the vault page's own restore, refused in read-only mode.
    if (s && s->read_only) {
        app::prompts().show_warning(this, app::trq("vault.restore.readonly_title", "Read-only mode"),
                                    app::trq("vault.restore.readonly_error",
                                      "Restauration de backup interdite en mode lecture seule."));
        return;
    }
    // Remembered so the answer can be tied to the vault that was open when the question was asked.
    // If it was 7 then and is 8 afterwards, the restore stops.
    const quint64 generation = s ? s->vault_generation : 0;
    const QString question = app::trq("backup.dialog.restore_confirm", "Restaurer la sauvegarde du {name} ?",
                               {{"name", vault::short_backup_name(name).toStdString()}}) +
                             "\n\nCela remplacera ton coffre actuel.\nUne sauvegarde de l’état courant sera créée avant.";
    if (!app::prompts().ask_yes_no(this, app::trq("backup.dialog.restore_title", "Restaurer une sauvegarde"), question,
                                   QMessageBox::Warning))
        return;
    // The question runs an event loop in which the session may have been locked or have gone, so
    // the pointer from before it is not reused. The null test must come first in the condition
    // below.
    s = session();
    if (!s || !s->unlocked || !s->master_password || s->master_password->empty()) {
        app::toast(this, app::trq("backup.toast.unlock_first", "Déverrouille d’abord le coffre"), "error");
        return;
    }
    // The vault may have been locked and opened again, or switched, while
    // the question was open: the backup was chosen for another document.
    if (s->vault_generation != generation || s->read_only || !backup_mgr_) {
        app::toast(this,
                          app::tr_lang("backup.toast.restore_stopped",
                                       "Restauration annulée : le coffre a changé pendant la question. Rien n'a été "
                                       "modifié.",
                                       "Restore cancelled: the vault changed while the question was open. Nothing "
                                       "was changed."),
                          "warning");
        return;
    }

    try {
        app::log_debug(kUnit, "[BackupBrowser] Creating safety backup...");
        // Comes before the backup is opened, so the current state is on disk before anything is
        // replaced. If this save throws, nothing has been adopted yet.
        s->save("pre_restore");
        app::log_debug(kUnit, "[BackupBrowser] Restoring " + QString::fromStdString(name) + "...");
        // Decrypts with the session's current master password. If that fails, the exception leaves
        // before adopt(), and the document in memory is untouched.
        Json document = backup_mgr_->open_backup(name, s->master_password->view());
        // Must be taken before adopt(), which replaces the state it copies; the inner catch needs
        // it to go back.
        vault::VaultSession::Snapshot before = s->snapshot();
        // adopt() takes over a password of its own, so it gets a clone rather than the one the
        // session still holds.
        core::Secret password = s->master_password->clone();
        s->adopt(std::move(document), std::move(password));
        try {
            s->save("post_restore");
        } catch (...) {
            // The vault file still holds the "pre_restore" state: the page
            // goes back to it, so both say the same.
            s->restore(std::move(before));
            // Passed on to the outer catch, which logs it and tells the user; the success toast is
            // then not reached.
            throw;
        }
    } catch (const std::exception& e) {
        app::log_debug(kUnit, "[BackupBrowser] Error restoring backup: " + QString::fromUtf8(error_kind(e)) + ": " +
                                    e.what());
        app::toast(this,
                          app::trq("backup.toast.restore_failed", "Échec de la restauration : {error}",
                            {{"error", std::string(e.what())}}),
                          "error");
        return;
    }
    app::toast(this, app::trq("backup.toast.restore_ok", "Sauvegarde restaurée avec succès !"), "success");
}

// Refused in read-only mode only when there is a session to say so; without one, deletion goes
// ahead after the question, as it does not need the vault to be open.
void PageBackupBrowser::delete_backup(const std::string& name)
{
    if (vault::VaultSession* s = session(); s && s->read_only) {
        app::prompts().show_warning(this, app::trq("vault.restore.readonly_title", "Read-only mode"),
                                    app::tr_lang("backup.delete_readonly",
                                                 "Suppression de backup interdite en mode lecture seule.",
                                                 "Deleting a backup is not allowed in read-only mode."));
        return;
    }
    const QString question = app::trq("backup.dialog.delete_confirm", "Supprimer définitivement la sauvegarde {name} ?",
                               {{"name", name}}) +
                             "\n\nCette action est irréversible.";
    if (!app::prompts().ask_yes_no(this, app::trq("backup.dialog.delete_title", "Supprimer une sauvegarde"), question,
                                   QMessageBox::Warning))
        return;
    try {
        // Thrown inside the try so that a listing that was never loaded is reported through the
        // same toast as a failed deletion.
        if (!backup_mgr_) throw qf::ValueError("no listing yet");
        backup_mgr_->delete_backup(name);
    } catch (const std::exception& e) {
        app::log_debug(kUnit, "[BackupBrowser] Error deleting backup: " + QString::fromUtf8(e.what()));
        app::toast(this,
                          app::trq("backup.toast.delete_failed", "Échec de la suppression : {error}",
                            {{"error", std::string(e.what())}}),
                          "error");
        // The list is read again after a failure too, so it shows what the folder holds now, for
        // instance when the backup had already gone.
        refresh_list();
        return;
    }
    app::toast(this, app::trq("backup.toast.delete_ok", "Sauvegarde supprimée"), "success");
    refresh_list();
}

// Called for Return on the list as well as from the row's button. The window opened is kept in
// last_window, which the comparison and the statistics also use, so it refers to the latest one of
// the three.
void PageBackupBrowser::show_details(const std::string& name)
{
    try {
        if (!backup_mgr_) throw qf::ValueError("no listing yet");
        last_window = vault::show_backup_details(this, QString::fromStdString(name), backup_mgr_->details(name));
    } catch (const std::exception& e) {
        app::log_debug(kUnit, QString("[BackupBrowser] Error showing details: ") + e.what());
        app::toast(this, app::tr_lang("backup.toast.details_failed", "Échec des détails : ", "Details failed: ") +
                                    QString::fromUtf8(e.what()),
                          "error");
    }
}

// Reached through the model's compare_requested signal, with the names of the two backups. It
// works from the catalogue of the last successful load, like the details.
void PageBackupBrowser::compare(const std::string& left, const std::string& right)
{
    try {
        if (!backup_mgr_) throw qf::ValueError("no listing yet");
        last_window = vault::show_backup_comparison(this, backup_mgr_->compare(left, right));
    } catch (const std::exception& e) {
        app::log_debug(kUnit, QString("[BackupBrowser] Error comparing: ") + e.what());
        app::toast(this,
                          app::trq("backup.toast.compare_failed", "Échec de la comparaison : {error}",
                            {{"error", std::string(e.what())}}),
                          "error");
    }
}

// Takes its figures from the whole catalogue; the reason and period filters are not passed on, so
// they do not narrow the statistics.
void PageBackupBrowser::show_statistics()
{
    try {
        if (!backup_mgr_) throw qf::ValueError("no listing yet");
        last_window = vault::show_backup_statistics(this, vault::statistics_view(backup_mgr_->statistics()));
    } catch (const std::exception& e) {
        app::log_debug(kUnit, QString("[BackupBrowser] Error loading stats: ") + e.what());
        app::toast(this,
                          app::trq("backup.toast.stats_failed", "Échec des statistiques : {error}",
                            {{"error", std::string(e.what())}}),
                          "error");
    }
}

}  // namespace qf::pages
