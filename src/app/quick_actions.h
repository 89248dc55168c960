// A searchable palette of quick actions over the main window: type to
// filter, Up/Down to move, Return to run, Escape to close.
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

class QPushButton;
class QVBoxLayout;
class QWidget;

namespace qf::app {

class QuickActionsDialog : public QObject {
    Q_OBJECT
public:
    using Action = std::function<void()>;

    QuickActionsDialog(QWidget* root, std::vector<std::pair<QString, Action>> actions, QObject* owner = nullptr);
    ~QuickActionsDialog() override;

    // Opens the palette, or raises it when it is still open.
    void show();

    // Filters again from the search text and puts the selection on the
    // first label.
    void filter_actions();
    void select_next();
    void select_previous();
    // Runs the selected action (nothing when the list is empty).
    void execute_selected();
    // Closes the palette first when `label` is one of its actions, then runs
    // it; failures are logged.
    void execute_action(const QString& label);
    void close();

    QPointer<QWidget> root;
    std::vector<std::pair<QString, Action>> actions;
    QPointer<QDialog> dialog;
    QString search_var;
    QStringList filtered_actions;
    int selected_index = 0;

    QLineEdit* search_field() const { return search_entry_; }
    // The label buttons shown, in order.
    std::vector<QPushButton*> buttons() const { return buttons_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild_list();
    QPointer<QLineEdit> search_entry_;
    QPointer<QWidget> list_inner_;
    QVBoxLayout* list_layout_ = nullptr;
    std::vector<QPushButton*> buttons_;
};

using QuickActions = QuickActionsDialog;

}  // namespace qf::app
