#pragma once
// The bar of moving bands for work that cannot measure its own length: slanted bands 26 pixels
// apart that move one pixel every 25 ms, so that the pattern moves continuously.

#include "glo/GLO_NonCopyable.h"

#include <QImage>
#include <QProgressBar>

namespace tui {

class IndefiniteProgressCtrl_t : public QProgressBar, glo::NonCopyable_t {
public:
    static constexpr int Period = 26;
    static constexpr int BandLines = 13;
    static constexpr int TickMs = 25;

    explicit IndefiniteProgressCtrl_t(QWidget* parent = nullptr);

    // Bands on or off; while off the timer keeps firing and is ignored, so the bands resume at
    // the next tick.
    void SetRunning(bool running) noexcept { m_running = running; }
    bool IsRunning() const noexcept { return m_running; }
    int Offset() const noexcept { return m_offset; }
    int TimerId() const noexcept { return m_timerId; }

    // One tick of the timer with the id: the bands move on one pixel and are drawn at once.
    void OnTimer(int id);
    // The bands as they are drawn now, client-sized; a null image is gdi::RenderFailed_t.
    QImage RenderBands() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    int m_timerId = 0;
    int m_offset = 0;
    bool m_running = true;
};

} // namespace tui
