// The frame the dashboard's alerts and audit windows share: a header band,
// a scrollable body with 20 px margins and a "Fermer" button below it.
// Top-level, not modal, transient for its parent, deleted when closed;
// Return presses the close button while it has the focus (it has it when
// the window opens) and Escape closes the window.
#pragma once

#include <QDialog>
#include <QSize>
#include <QString>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace qf::widgets {

class ReportWindow : public QDialog {
    Q_OBJECT
public:
    QPushButton* close_button() const { return close_; }
    // Shows, raises and focuses the window.
    void present();

protected:
    ReportWindow(QWidget* parent, const char* object_name, const QString& title, QSize size,
                 const QString& header, const char* header_colour);
    // The scrollable body's content and its column.
    QWidget* body_widget() const { return body_widget_; }
    QVBoxLayout* body() const { return body_; }

private:
    QWidget* body_widget_ = nullptr;
    QVBoxLayout* body_ = nullptr;
    QPushButton* close_ = nullptr;
};

}  // namespace qf::widgets
