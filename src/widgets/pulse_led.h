// The dashboard's status light: a small round dot that steps through four
// greens every 800 ms once started. Its colours never depend on the vault.
// The step timer belongs to the light, so it dies with it.
#pragma once

#include "app/palette.h"

#include <QColor>
#include <QTimer>
#include <QWidget>

#include <array>

namespace qf::widgets {

class PulseLED : public QWidget {
    Q_OBJECT
public:
    static constexpr std::array<const char*, 4> COLOURS = {app::palette::ACCENT_SUCCESS, app::palette::TOAST_SUCCESS,
                                                           app::palette::EMERALD_400, app::palette::TOAST_SUCCESS};
    static constexpr int STEP_MS = 800;

    explicit PulseLED(QWidget* parent = nullptr, int size = 12);

    // Redraws the dot in the current colour.
    void draw();
    // Advances one colour, draws, and steps again STEP_MS later.
    void start();
    // Cancels the pending step.
    void stop();

    int index() const { return index_; }
    QColor colour() const;
    bool running() const { return timer_.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int size_;
    int index_ = 0;
    QTimer timer_;
};

}  // namespace qf::widgets
