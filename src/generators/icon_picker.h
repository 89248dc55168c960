// The icon picker: a popup offering a fixed table of short text labels, one
// of which the user puts before a coherent preset's name.
//
// `ICONS` holds 150 labels in 17 categories (five places hold the empty
// label; some labels stand in more than one category). The popup is not
// modal and keeps nothing between calls: each `show` builds a new window,
// several may be open at once, each with its own selection and callback.
//
// Keyboard: arrow keys move among the icon buttons, Space picks the focused
// icon, Return confirms (on a focused icon: picks it and confirms; on Cancel:
// cancels), Escape cancels.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;

namespace qf::generators {

// Category name to its labels, in display order.
extern const std::vector<std::pair<std::string, std::vector<std::string>>> ICONS;

class IconPicker : public QDialog {
    Q_OBJECT
public:
    using Callback = std::function<void(const QString&)>;

    // Opens a picker over `parent` with `current_icon` selected and returns
    // at once. Confirming calls `callback` once with the selection (possibly
    // empty); cancelling or closing does not call it.
    static IconPicker* show(QWidget* parent, const QString& current_icon = {}, Callback callback = {});

    QString selected_icon() const { return selected_; }
    // Makes `label` the selection and shows it in the preview box.
    void select_icon(const QString& label);
    // "OK Select": calls back with the selection, then closes.
    void confirm();

    // The icon buttons, category by category, in table order.
    const std::vector<QPushButton*>& icon_buttons() const { return buttons_; }
    QLabel* preview_label() const { return preview_; }
    QPushButton* select_button() const { return btn_select_; }
    QPushButton* cancel_button() const { return btn_cancel_; }

private:
    IconPicker(QWidget* parent, const QString& current_icon, Callback callback);

    QString selected_;
    Callback callback_;
    std::vector<QPushButton*> buttons_;
    QLabel* preview_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QPushButton* btn_select_ = nullptr;
    QPushButton* btn_cancel_ = nullptr;
};

}  // namespace qf::generators
