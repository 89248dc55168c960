/*
 * Builds three read-only dialogs from values that were computed beforehand. The show_backup_*
 * functions all go through show_window, which creates the dialog, marks it for deletion on close
 * and brings it to the front. Each constructor calls prepare for the title, size and style, stacks
 * its labels in a column and ends with the shared close button. The data is copied into labels
 * during construction, so the caller's arguments need not outlive the call.
 */
#include "vault/backup_windows.h"

#include "app/palette.h"
#include "app/text.h"
#include "core/i18n.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace qf::vault {
namespace {

// Set on the window, this sheet also reaches its child widgets. The panel rule goes by object name
// because QLabel and QScrollArea are QFrames too, and a bare QFrame rule would paint them as well.
QString window_css()
{
    return app::css(
        "QDialog { background: @GLASS_COLOR; } QLabel { color: @TEXT_MAIN; font: 12pt 'Arial'; }"
        "QFrame#panel { background: @BG_SECONDARY; border-radius: 12px; }"
        "QScrollArea { border: none; background: transparent; }");
}

// The size is a starting size, not a fixed one: the user can resize the window, and the details
// window may widen itself afterwards.
void prepare(QDialog* window, const QString& title, int width, int height)
{
    window->setWindowTitle(title);
    window->setWindowModality(Qt::NonModal);
    window->resize(width, height);
    window->setStyleSheet(window_css());
}

// The label's own sheet wins over the window's 12pt rule for the font, while the text colour still
// comes from the window's sheet. Wrapping keeps a long file name from forcing the window wider.
QLabel* header(QWidget* parent, const QString& text, int size)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName("header");
    label->setStyleSheet(QString("font: bold %1pt 'Arial';").arg(size));
    label->setWordWrap(true);
    return label;
}

// Called last in each constructor. The focus is set before the window is shown; Qt remembers it
// and gives it to the button once the window is active, so Return closes the window straight away.
QPushButton* make_close_button(QDialog* window)
{
    auto* button = new QPushButton(app::trq("common.close", "Fermer"), window);
    button->setObjectName("closeButton");
    button->setMinimumSize(140, 36);
    button->setStyleSheet(
        app::css("QPushButton { background: @BTN_NEUTRAL_HOVER; color: white; border-radius: 8px; }"
                 "QPushButton:hover { background: @GRAY_600; }"
                 "QPushButton:focus { border: 2px solid @NEON_BLUE; }"));
    QObject::connect(button, &QPushButton::clicked, window, &QDialog::close);
    button->setFocus();
    return button;
}

// The object name is what ties the frame to the QFrame#panel rule in window_css; without it the
// frame has no background or rounded corners.
QFrame* panel(QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName("panel");
    return frame;
}

// W's constructor must take the parent first, then `args`. show() returns at once instead of
// waiting for the dialog, and the window deletes itself on close, so a caller must not use the
// returned pointer after that.
template <typename W, typename... Args>
W* show_window(QWidget* parent, Args&&... args)
{
    auto* window = new W(parent, std::forward<Args>(args)...);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    window->raise();
    window->activateWindow();  // the keyboard goes to it (Escape closes it)
    return window;
}

}  // namespace

BackupDetailsWindow::BackupDetailsWindow(QWidget* parent, const QString& file_name,
                                         const std::vector<std::pair<QString, QString>>& fields)
    : QDialog(parent)
{
    setObjectName("backupDetailsWindow");
    prepare(this, app::trq("backup.popup.details_title", "Détails de la sauvegarde"), 500, 600);
    auto* column = new QVBoxLayout(this);
    column->addWidget(header(this, QString::fromUtf8("📦 ") + file_name, 16));
    auto* scroll = new QScrollArea(this);
    // The body follows the width of the view, so wrapped labels reflow when the window is resized.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = panel(scroll);
    // Each field's name over its value, so a long value (the content hash)
    // has the window's whole width.
    auto* list = new QVBoxLayout(body);
    list->setSpacing(2);
    // Width in pixels of the widest unbreakable word among the values; it decides the window's
    // final width below.
    int widest = 0;
    for (const auto& [label, value] : fields) {
        auto* name = new QLabel(label, body);
        name->setStyleSheet(app::css("font: bold 12pt 'Arial'; color: @TEXT_TERTIARY;"));
        name->setWordWrap(true);
        auto* text = new QLabel(value, body);
        text->setObjectName("value");
        text->setWordWrap(true);
        // Lets the user select a value, such as a hash, and copy it.
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        list->addWidget(name);
        list->addWidget(text);
        list->addSpacing(6);
        // Applies the style sheet's font now. Before polishing, font() could still be the default
        // one and the widths measured below would be wrong.
        text->ensurePolished();
        const QFontMetrics metrics(text->font());
        // Wrapping can break a line at spaces, so the longest single word, not the whole value,
        // sets the width needed.
        for (const QString& word : value.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            widest = std::max(widest, metrics.horizontalAdvance(word));
    }
    list->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);
    close_ = make_close_button(this);
    column->addWidget(close_, 0, Qt::AlignHCenter);
    // 500 px wide, wider when a value that cannot wrap (a hash) needs it.
    const QMargins outer = column->contentsMargins(), inner = list->contentsMargins();
    // Adds what surrounds the text: both layouts' side margins, the vertical scroll bar and 4 px.
    // With a widest word of 480, four margins of 10 and a bar of 15, this gives 480 + 40 + 15 + 4
    // = 539, so the window grows from 500 to 539. A widest word of 400 gives 459 and the window
    // stays at 500. The horizontal scroll bar is off, so a narrower window would cut the word.
    const int wanted = widest + outer.left() + outer.right() + inner.left() + inner.right() +
                       scroll->verticalScrollBar()->sizeHint().width() + 4;
    if (wanted > width()) resize(wanted, height());
}

BackupCompareWindow::BackupCompareWindow(QWidget* parent, const BackupComparison& comparison) : QDialog(parent)
{
    setObjectName("backupCompareWindow");
    prepare(this, app::trq("backup.popup.compare_title", "Comparer des sauvegardes"), 700, 600);
    auto* column = new QVBoxLayout(this);
    column->addWidget(header(this, app::trq("backup.popup.compare_header", "Comparaison des sauvegardes"), 18));
    auto* panels = new QHBoxLayout();
    // Builds one side of the comparison. Both frames keep the name "panel" for the style rule, so
    // the "side" property is what tells left from right.
    const auto side = [this](const QString& name, const QStringList& lines, const char* object_name) {
        auto* frame = panel(this);
        frame->setObjectName("panel");
        frame->setProperty("side", object_name);
        auto* col = new QVBoxLayout(frame);
        auto* title = new QLabel(name, frame);
        title->setStyleSheet("font: bold 14pt 'Arial';");
        col->addWidget(title);
        for (const QString& line : lines) col->addWidget(new QLabel(line, frame));
        // Takes up the spare height, so both lists start at the top even when they differ in
        // length.
        col->addStretch(1);
        return frame;
    };
    // Equal stretch factors share the width evenly between the two sides.
    panels->addWidget(side(comparison.left_name, comparison.left_lines, "left"), 1);
    panels->addWidget(side(comparison.right_name, comparison.right_lines, "right"), 1);
    column->addLayout(panels, 1);
    difference_ = new QLabel(comparison.difference, this);
    difference_->setObjectName("difference");
    // The colour follows the comparison's flag, not the text; a difference not flagged negative
    // gets the success colour.
    difference_->setStyleSheet(
        QString("font: bold 14pt 'Arial'; color: %1;")
            .arg(comparison.difference_negative ? app::palette::ACCENT_ERROR : app::palette::ACCENT_SUCCESS));
    column->addWidget(difference_, 0, Qt::AlignHCenter);
    close_ = make_close_button(this);
    column->addWidget(close_, 0, Qt::AlignHCenter);
}

BackupStatsWindow::BackupStatsWindow(QWidget* parent, const BackupStatisticsView& view) : QDialog(parent)
{
    setObjectName("backupStatsWindow");
    prepare(this, app::trq("backup.popup.stats_title", "Statistiques des sauvegardes"), 500, 600);
    auto* column = new QVBoxLayout(this);
    column->addWidget(header(this, app::trq("backup.popup.stats_header", "Statistiques des sauvegardes"), 18));
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto* body = new QWidget(scroll);
    auto* items = new QVBoxLayout(body);
    for (const auto& [label, value] : view.items) {
        auto* name = new QLabel(label, body);
        name->setStyleSheet(app::css("color: @TEXT_TERTIARY; font: 11pt 'Arial';"));
        auto* text = new QLabel(value, body);
        text->setObjectName("value");
        text->setStyleSheet("font: bold 14pt 'Arial';");
        items->addWidget(name);
        items->addWidget(text);
    }
    // The panel belongs to the scrolled body, so the counts by reason scroll together with the
    // items above them.
    auto* reasons = panel(body);
    auto* reason_col = new QVBoxLayout(reasons);
    auto* reason_title = new QLabel(app::trq("backup.stats.by_reason", "Sauvegardes par raison"), reasons);
    reason_title->setStyleSheet("font: bold 13pt 'Arial';");
    reason_col->addWidget(reason_title);
    // With no reasons the loop below adds nothing, and this line keeps the panel from showing a
    // bare title.
    if (view.reasons.isEmpty()) {
        reason_col->addWidget(new QLabel(app::trq("common.no_data", "Aucune donnée"), reasons));
    }
    for (const QString& line : view.reasons) reason_col->addWidget(new QLabel(line, reasons));
    items->addWidget(reasons);
    items->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);
    close_ = make_close_button(this);
    column->addWidget(close_, 0, Qt::AlignHCenter);
}

BackupDetailsWindow* show_backup_details(QWidget* parent, const QString& file_name,
                                         const std::vector<std::pair<QString, QString>>& fields)
{
    return show_window<BackupDetailsWindow>(parent, file_name, fields);
}

BackupCompareWindow* show_backup_comparison(QWidget* parent, const BackupComparison& comparison)
{
    return show_window<BackupCompareWindow>(parent, comparison);
}

BackupStatsWindow* show_backup_statistics(QWidget* parent, const BackupStatisticsView& view)
{
    return show_window<BackupStatsWindow>(parent, view);
}

}  // namespace qf::vault
