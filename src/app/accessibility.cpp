#include "app/accessibility.h"

#include "app/text.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QButtonGroup>
#include <QGridLayout>
#include <QLabel>
#include <QTextDocumentFragment>

namespace qf::app {
namespace {

// A choice button as a screen reader sees it: a radio button named by its
// text, checked or not, that a press selects.
class ChoiceButtonAccessible : public QAccessibleWidget {
public:
    explicit ChoiceButtonAccessible(ChoiceButton* button) : QAccessibleWidget(button, QAccessible::RadioButton) {}

    ChoiceButton* button() const { return static_cast<ChoiceButton*>(object()); }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            const QString name = button()->accessibleName();
            return name.isEmpty() ? QString(button()->text()).remove('&') : name;
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = button()->isChecked();
        return s;
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        names.prepend(QAccessibleActionInterface::pressAction());
        return names;
    }

    void doAction(const QString& action) override
    {
        if (action == QAccessibleActionInterface::pressAction()) {
            if (button()->isEnabled()) button()->click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }
};

// Asked with each class name of an object, most derived first: a choice
// button is claimed under its own name, before the push button's interface.
QAccessibleInterface* choice_factory(const QString& class_name, QObject* object)
{
    if (class_name != QLatin1String(ChoiceButton::staticMetaObject.className())) return nullptr;
    auto* button = qobject_cast<ChoiceButton*>(object);
    return button ? new ChoiceButtonAccessible(button) : nullptr;
}

}  // namespace

void set_accessible_name(QWidget* widget, std::string_view key, std::string_view fallback)
{
    if (widget) widget->setAccessibleName(trq(key, fallback));
}

QString name_from_label(const QString& text)
{
    QString plain = Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
    // "&&" is a written "&"; a lone "&" marks the mnemonic.
    plain.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    plain.remove('&');
    plain.replace(QChar(0x01), '&');
    plain = plain.simplified();
    while (!plain.isEmpty() && (plain.endsWith(':') || plain.endsWith(QChar(0xA0)) || plain.endsWith(' ')))
        plain.chop(1);
    // A leading pictograph ("🔍 Filtres") is decoration, not a word.
    qsizetype start = 0;
    while (start < plain.size() && !plain.at(start).isLetterOrNumber()) ++start;
    return plain.mid(start);
}

void label_widget(QLabel* label, QWidget* field)
{
    if (!label || !field) return;
    label->setBuddy(field);
    // The buddy names a field only for readers that follow the relation of
    // a sibling label; the name itself reaches every reader.
    if (field->accessibleName().isEmpty()) field->setAccessibleName(name_from_label(label->text()));
}

namespace {

QWidget* first_field(QLayout* layout);

// The field in `item`: its widget unless that is a label, or the first such
// widget of a nested layout.
QWidget* first_field(QLayoutItem* item)
{
    if (!item) return nullptr;
    if (QWidget* w = item->widget()) {
        if (qobject_cast<QLabel*>(w)) return nullptr;
        // A plain box holding a field and its buttons: the field.
        if (w->focusPolicy() == Qt::NoFocus && w->layout()) return first_field(w->layout());
        return w;
    }
    if (QLayout* layout = item->layout()) {
        for (int i = 0; i < layout->count(); ++i)
            if (QWidget* w = first_field(layout->itemAt(i))) return w;
    }
    return nullptr;
}

QWidget* first_field(QLayout* layout)
{
    for (int i = 0; layout && i < layout->count(); ++i)
        if (QWidget* w = first_field(layout->itemAt(i))) return w;
    return nullptr;
}

}  // namespace

void label_grid_rows(QGridLayout* grid)
{
    if (!grid) return;
    for (int row = 0; row < grid->rowCount(); ++row) {
        QLayoutItem* first = grid->itemAtPosition(row, 0);
        QLayoutItem* second = grid->itemAtPosition(row, 1);
        if (!first || !second || first == second) continue;
        auto* label = qobject_cast<QLabel*>(first->widget());
        if (label) label_widget(label, first_field(second));
    }
}

ChoiceButton::ChoiceButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    // Installed before the first choice button exists: an interface made
    // for it once (a state change may ask for one) is kept for its life.
    static const bool installed = [] {
        QAccessible::installFactory(choice_factory);
        return true;
    }();
    (void)installed;
}

QButtonGroup* exclusive_choice(QObject* owner, const QList<ChoiceButton*>& buttons)
{
    auto* group = new QButtonGroup(owner);
    group->setExclusive(true);
    for (ChoiceButton* button : buttons) {
        button->setCheckable(true);
        group->addButton(button);
    }
    return group;
}

bool is_spoken_name(const QString& text)
{
    for (const QChar c : text)
        if (c.isLetterOrNumber()) return true;
    return false;
}

}  // namespace qf::app
