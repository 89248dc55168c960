/*
 * Builds the frame once and leaves its body empty. The constructor is protected: a derived window
 * passes in its texts and size, then fills the column it gets from body(), and present() brings
 * the result to the front.
 */
#include "widgets/report_window.h"

#include "app/palette.h"
#include "app/ui_helpers.h"
#include "widgets/widget_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qf::widgets {

ReportWindow::ReportWindow(QWidget* parent, const char* object_name, const QString& title, QSize size,
                           const QString& header, const char* header_colour)
    : QDialog(parent, Qt::Window)
{
    setObjectName(object_name);
    setWindowTitle(title);
    setWindowModality(Qt::NonModal);
    // The window must be created with new, and pointers to it are invalid once it has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(size);
    // object_name is both the object name and the selector, so it has to be a plain identifier.
    setStyleSheet(QStringLiteral("QDialog#%1 { background-color: %2; }")
                      .arg(QString::fromLatin1(object_name), app::palette::dashboard::CARD2));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(0);
    auto* band = make_card(this, "report_header_band", app::palette::dashboard::CARD, 0);
    auto* band_line = new QHBoxLayout(band);
    band_line->setContentsMargins(20, 14, 20, 14);
    auto* heading = app::styled_label(band, header, 18, true, header_colour);
    heading->setObjectName("report_header");
    band_line->addWidget(heading);
    column->addWidget(band);

    // Sets body_, which is null until here. The stretch of 1 gives the body the spare height and
    // keeps the button at the bottom.
    auto* area = make_scroll_area(this, &body_);
    body_widget_ = area->widget();
    body_->setContentsMargins(20, 20, 20, 20);
    column->addWidget(area, 1);

    close_ = make_button(this, app::trq("dashboard.close", "Fermer"), app::palette::dashboard::CARD,
                         app::palette::dashboard::BORDER, 12, 40, 11, true);
    close_->setObjectName("report_close");
    close_->setAutoDefault(true);  // Return presses it while it has the focus
    connect(close_, &QPushButton::clicked, this, &QDialog::close);
    auto* below = new QHBoxLayout;
    below->setContentsMargins(20, 0, 20, 0);
    below->addWidget(close_);
    column->addLayout(below);
    close_->setFocus();
}

// Can be called again on an open window: show() alone would not lift it above others, and the
// focus may have moved off the button since.
void ReportWindow::present()
{
    show();
    raise();
    activateWindow();
    close_->setFocus();
}

}  // namespace qf::widgets
