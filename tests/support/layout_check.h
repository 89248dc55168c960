// Checks that a shown window is readable at its present size: every visible
// label, button, check box, field and list box shows its whole text (per line,
// wrapped where the widget wraps), every heading of a table or list shows whole
// in its section, no widget is cut by a parent that is
// smaller than it, no two widgets laid out side by side overlap (and no two
// buttons touch), no widget is given less height than its rows need, and no
// scroll area scrolls sideways.
//
// Each fault is a line naming the widget (its object name, else its class
// and the first words of its text) and what is wrong, so a failing test says
// where to look.
#pragma once

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTextDocument>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace qf::testing {

// Widgets left out of the check, by object name, each with the reason the
// window gives them on purpose.
struct LayoutExceptions {
    std::set<QString> names;
    bool skips(const QWidget* w) const
    {
        for (const QWidget* p = w; p; p = p->parentWidget()) {
            if (!p->objectName().isEmpty() && names.count(p->objectName())) return true;
            if (p->isWindow()) break;
        }
        return false;
    }
};

namespace layout_detail {

inline QString plain_text_of(const QLabel* label)
{
    const QString text = label->text();
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    if (!rich) return text;
    QTextDocument doc;
    doc.setHtml(text);
    return doc.toPlainText();
}

inline QString describe(const QWidget* w)
{
    QString text;
    if (auto* l = qobject_cast<const QLabel*>(w)) text = l->text();
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) text = b->text();
    if (auto* e = qobject_cast<const QLineEdit*>(w)) text = e->text().isEmpty() ? e->placeholderText() : e->text();
    if (auto* c = qobject_cast<const QComboBox*>(w)) text = c->currentText();
    text = text.simplified().left(40);
    const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                   : w->objectName();
    QString where;
    for (const QWidget* p = w->parentWidget(); p && where.isEmpty(); p = p->parentWidget()) {
        if (!p->objectName().isEmpty() && !p->objectName().startsWith("qt_")) where = p->objectName();
        if (p->isWindow()) break;
    }
    return QStringLiteral("%1 \"%2\" (in %3, %4x%5)")
        .arg(name, text, where.isEmpty() ? QStringLiteral("?") : where)
        .arg(w->width())
        .arg(w->height());
}

// Width and height the text needs in `font` with the label's wrapping.
inline QSize text_needs(const QFont& font, const QString& text, int width, bool wrap, int align)
{
    const QFontMetrics fm(font);
    if (wrap) {
        const QRect br = fm.boundingRect(QRect(0, 0, qMax(width, 1), 1000000), Qt::TextWordWrap | align, text);
        // A word longer than the width runs past it (the label breaks only
        // between words).
        int widest_word = 0;
        for (const QString& word : text.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
            widest_word = qMax(widest_word, fm.horizontalAdvance(word));
        return {qMax(br.width(), widest_word), br.height()};
    }
    const QRect br = fm.boundingRect(QRect(0, 0, 1000000, 1000000), align, text);
    return br.size();
}

inline QString strip_mnemonic(QString text)
{
    text.replace("&&", QString(QChar(0x1)));
    text.remove('&');
    text.replace(QChar(0x1), "&");
    return text;
}

inline int widest_line(const QFontMetrics& fm, const QString& text)
{
    int widest = 0;
    for (const QString& line : text.split('\n')) widest = qMax(widest, fm.horizontalAdvance(line));
    return widest;
}

inline void check_label(const QLabel* label, std::vector<std::string>& faults)
{
    if (label->text().trimmed().isEmpty()) return;
    if (!label->pixmap().isNull()) return;
    const QString text = plain_text_of(label);
    const int m = label->margin();
    const QRect cr = label->contentsRect().adjusted(m, m, -m, -m);
    const QSize need = text_needs(label->font(), text, cr.width(), label->wordWrap(), int(label->alignment()));
    if (need.width() > cr.width() + 1)
        faults.push_back((describe(label) + QStringLiteral(": text needs %1 px, has %2").arg(need.width()).arg(cr.width()))
                             .toStdString());
    // One line's leading is the tolerance: a label is cut when a whole line
    // (or more than its descent) does not show.
    const int slack = QFontMetrics(label->font()).descent();
    if (need.height() > cr.height() + slack)
        faults.push_back(
            (describe(label) + QStringLiteral(": text needs %1 px high, has %2").arg(need.height()).arg(cr.height()))
                .toStdString());
}

inline void check_button(const QAbstractButton* button, std::vector<std::string>& faults)
{
    const QString text = strip_mnemonic(button->text());
    if (text.trimmed().isEmpty()) return;
    QStyleOptionButton opt;
    opt.initFrom(button);
    opt.text = button->text();
    opt.icon = button->icon();
    opt.iconSize = button->iconSize();
    QRect contents;
    int icon = opt.icon.isNull() ? 0 : opt.iconSize.width() + 4;
    if (qobject_cast<const QCheckBox*>(button)) {
        contents = button->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, button);
    } else if (qobject_cast<const QRadioButton*>(button)) {
        contents = button->style()->subElementRect(QStyle::SE_RadioButtonContents, &opt, button);
    } else if (auto* push = qobject_cast<const QPushButton*>(button)) {
        if (push->isFlat()) opt.features |= QStyleOptionButton::Flat;
        contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, button);
    } else if (auto* tool = qobject_cast<const QToolButton*>(button)) {
        if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly) return;
        contents = button->contentsRect();
    } else {
        contents = button->contentsRect();
    }
    const QFontMetrics fm(button->font());
    const int need = widest_line(fm, text) + icon;
    if (need > contents.width())
        faults.push_back((describe(button) + QStringLiteral(": text needs %1 px, has %2").arg(need).arg(contents.width()))
                             .toStdString());
    const int lines = int(text.count('\n')) + 1;
    const int high = fm.height() * lines;
    if (high > contents.height() + fm.descent())
        faults.push_back(
            (describe(button) + QStringLiteral(": text needs %1 px high, has %2").arg(high).arg(contents.height()))
                .toStdString());
}

inline void check_line_edit(const QLineEdit* edit, std::vector<std::string>& faults)
{
    // The placeholder of an empty field, and the value of a read-only one,
    // are texts to read; what a user types may scroll.
    const QString text = edit->text().isEmpty() ? edit->placeholderText() : edit->isReadOnly() ? edit->text() : QString();
    if (text.trimmed().isEmpty() || edit->echoMode() != QLineEdit::Normal) return;
    QStyleOptionFrame opt;
    opt.initFrom(edit);
    opt.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit) : 0;
    QRect r = edit->style()->subElementRect(QStyle::SE_LineEditContents, &opt, edit);
    const QMargins tm = edit->textMargins();
    r = r.marginsRemoved(tm);
    const int avail = r.width() - 2 * 2;  // the field's own side margins
    const int need = QFontMetrics(edit->font()).horizontalAdvance(text);
    if (need > avail)
        faults.push_back((describe(edit) + QStringLiteral(": text needs %1 px, has %2").arg(need).arg(avail)).toStdString());
}

inline void check_combo(const QComboBox* combo, std::vector<std::string>& faults)
{
    if (combo->isEditable() || combo->currentText().isEmpty()) return;
    QStyleOptionComboBox opt;
    opt.initFrom(combo);
    opt.editable = false;
    opt.currentText = combo->currentText();
    opt.frame = combo->hasFrame();
    const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo);
    const int need = QFontMetrics(combo->font()).horizontalAdvance(combo->currentText());
    if (need > field.width())
        faults.push_back(
            (describe(combo) + QStringLiteral(": text needs %1 px, has %2").arg(need).arg(field.width())).toStdString());
}

// Each heading of a table's or list's header shows whole in its section: the
// section is at least as wide (or, for a vertical header, as high) as the
// style says its heading needs, the header's own font and margins included.
inline void check_header_sections(const QHeaderView* header, std::vector<std::string>& faults)
{
    if (!header->model()) return;
    const Qt::Orientation o = header->orientation();
    for (int logical = 0; logical < header->count(); ++logical) {
        if (header->isSectionHidden(logical)) continue;
        const QString text = header->model()->headerData(logical, o, Qt::DisplayRole).toString();
        if (text.trimmed().isEmpty()) continue;
        const int has = header->sectionSize(logical);
        const int needs = header->sectionSizeHint(logical);
        if (needs > has + 1)
            faults.push_back((describe(header) + QStringLiteral(": heading \"%1\" needs %2 px, its section has %3")
                                                     .arg(text.simplified().left(40))
                                                     .arg(needs)
                                                     .arg(has))
                                 .toStdString());
    }
}

// The widget lies inside each of its parents (up to the window, or up to the
// content of a scroll area, which may be taller than its view).
inline void check_inside_parents(const QWidget* w, std::vector<std::string>& faults)
{
    QRect r(QPoint(0, 0), w->size());
    const QWidget* child = w;
    for (const QWidget* p = w->parentWidget(); p; child = p, p = p->parentWidget()) {
        r.translate(child->pos());
        if (auto* area = qobject_cast<const QScrollArea*>(p->parentWidget()); area && area->viewport() == p) {
            // In a scroll area: sideways it must fit the view, downwards it may scroll.
            if (r.left() < -1 || r.right() > p->width())
                faults.push_back((describe(w) + QStringLiteral(": runs %1 px past the side of its scroll view")
                                                    .arg(qMax(-r.left(), r.right() - p->width())))
                                     .toStdString());
            return;
        }
        if (r.left() < -1 || r.top() < -1 || r.right() > p->width() || r.bottom() > p->height()) {
            faults.push_back((describe(w) + QStringLiteral(": cut by %1 (%2x%3)")
                                                .arg(p->objectName().isEmpty() ? p->metaObject()->className()
                                                                               : p->objectName())
                                                .arg(p->width())
                                                .arg(p->height()))
                                 .toStdString());
            return;
        }
        if (p->isWindow()) return;
    }
}

inline void layout_widgets(const QLayout* layout, std::vector<QWidget*>& out)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* w = item->widget()) {
            if (w->isVisible()) out.push_back(w);
        } else if (QLayout* nested = item->layout()) {
            layout_widgets(nested, out);
        }
    }
}

inline void check_siblings(const QWidget* parent, const LayoutExceptions& except, std::vector<std::string>& faults)
{
    const QLayout* layout = parent->layout();
    if (!layout || qobject_cast<const QStackedLayout*>(layout)) return;
    std::vector<QWidget*> kids;
    layout_widgets(layout, kids);
    for (std::size_t i = 0; i < kids.size(); ++i) {
        for (std::size_t j = i + 1; j < kids.size(); ++j) {
            if (except.skips(kids[i]) || except.skips(kids[j])) continue;
            const QRect a = kids[i]->geometry(), b = kids[j]->geometry();
            if (a.isEmpty() || b.isEmpty()) continue;
            if (a.intersects(b)) {
                faults.push_back((describe(kids[i]) + " overlaps " + describe(kids[j])).toStdString());
            } else if (auto *bi = qobject_cast<QAbstractButton*>(kids[i]), *bj = qobject_cast<QAbstractButton*>(kids[j]);
                       bi && bj && !(bi->isCheckable() && bj->isCheckable()) && a.adjusted(-1, -1, 1, 1).intersects(b)) {
                // (Checkable buttons side by side are the segments of one
                // choice, drawn as one control.)
                faults.push_back((describe(kids[i]) + " touches " + describe(kids[j])).toStdString());
            }
        }
    }
}

// A widget given less height than its layout needs at its width draws its
// rows over one another (the layout squeezes them below their least size).
inline void check_not_squeezed(const QWidget* w, std::vector<std::string>& faults)
{
    const QLayout* layout = w->layout();
    if (!layout || qobject_cast<const QStackedLayout*>(layout)) return;
    // (The least height of its rows at any width: rows that wrap are checked
    // through their texts.)
    const int need = layout->totalMinimumSize().height();
    if (need <= w->height() + 1) return;
    // The tallest of its parts, to say where to look.
    QString tallest;
    int most = 0;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        const int h = item->minimumSize().height();
        if (h <= most) continue;
        most = h;
        tallest = item->widget() ? describe(item->widget()) : QStringLiteral("a nested layout");
    }
    faults.push_back((describe(w) + QStringLiteral(": its rows need %1 px high, it has %2 (tallest part: %3, %4 px)")
                                        .arg(need)
                                        .arg(w->height())
                                        .arg(tallest)
                                        .arg(most))
                         .toStdString());
}

}  // namespace layout_detail

// Every fault of the shown window `root` (its visible widgets only).
inline std::vector<std::string> layout_faults(QWidget* root, const LayoutExceptions& except = {})
{
    using namespace layout_detail;
    std::vector<std::string> faults;
    QList<QWidget*> all = root->findChildren<QWidget*>();
    all.prepend(root);
    for (QWidget* w : all) {
        if (!w->isVisible() || except.skips(w)) continue;
        if (w != root && w->isWindow()) continue;
        // Widgets of another top-level window (a menu, a dialog) are its own.
        if (w->window() != root->window()) continue;
        check_siblings(w, except, faults);
        check_not_squeezed(w, faults);
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
            if (area->horizontalScrollBar()->maximum() > 0 || area->horizontalScrollBar()->isVisible())
                faults.push_back((describe(w) + QStringLiteral(": scrolls sideways by %1 px")
                                                    .arg(area->horizontalScrollBar()->maximum()))
                                     .toStdString());
        }
        if (auto* header = qobject_cast<QHeaderView*>(w)) check_header_sections(header, faults);
        bool texty = true;
        if (auto* l = qobject_cast<QLabel*>(w)) {
            check_label(l, faults);
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            if (qobject_cast<QAbstractScrollArea*>(b->parentWidget())) continue;  // scroll area corner
            check_button(b, faults);
        } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
            if (qobject_cast<QComboBox*>(e->parentWidget())) continue;
            check_line_edit(e, faults);
        } else if (auto* c = qobject_cast<QComboBox*>(w)) {
            check_combo(c, faults);
        } else {
            texty = false;
        }
        if (texty && w != root) check_inside_parents(w, faults);
    }
    return faults;
}

// The faults as one text for a test message.
inline std::string join_faults(const std::vector<std::string>& faults)
{
    std::string out;
    for (const std::string& f : faults) out += "\n  " + f;
    return out;
}

}  // namespace qf::testing
