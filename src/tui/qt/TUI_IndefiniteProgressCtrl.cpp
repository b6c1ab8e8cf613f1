#include "tui/qt/TUI_IndefiniteProgressCtrl.h"

#include "afx/qt/AFX_Guard.h"
#include "gdi/GDI_Exception.h"
#include "gdi/qt/GDI_ObjectSelector.h"
#include "gdi/qt/GDI_SmartBrush.h"
#include "glo/GLO_Exception.h"

#include <QPainter>
#include <QTimerEvent>

namespace tui {

IndefiniteProgressCtrl_t::IndefiniteProgressCtrl_t(QWidget* parent) : QProgressBar(parent)
{
    setRange(0, 100);
    setTextVisible(false);
    // The bands cover the whole control: nothing is erased beneath them.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_timerId = startTimer(TickMs, Qt::PreciseTimer);
}

void IndefiniteProgressCtrl_t::OnTimer(int id)
{
    if (!m_running || id != m_timerId)
        return;
    m_offset = (m_offset + 1) % Period;
    repaint();
}

void IndefiniteProgressCtrl_t::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timerId) {
        QProgressBar::timerEvent(event);
        return;
    }
    afx::Guard([this, id = event->timerId()] { OnTimer(id); });
}

QImage IndefiniteProgressCtrl_t::RenderBands() const
{
    const QRect client = rect();
    QImage image(client.size(), QImage::Format_RGB32);
    if (image.isNull())
        throw gdi::RenderFailed_t(GLO_HERE);
    QPainter painter(&image);
    if (!painter.isActive())
        throw gdi::RenderFailed_t(GLO_HERE);
    {
        gdi::SmartBrush_t brush(painter, palette().color(QPalette::Button));
        painter.fillRect(client, painter.brush());
    }
    gdi::ObjectSelector_t selector(painter);
    selector.Select(QPen(palette().color(QPalette::Highlight), 1));
    // Band lines i = 1 to 13 run from (x + i, top) down to (x + height + i, bottom), one pixel to
    // the right each row; they are drawn a row at a time, which clips exactly at the edges. The
    // first band starts at offset - 26; in a bar taller than a band is wide, bands further left
    // reach into the lower left corner too, so they are drawn as well.
    const int height = client.height();
    int first = client.left() + m_offset - Period;
    while (first + BandLines + height > client.left())
        first -= Period;
    const int last = client.left() + m_offset - Period + (client.width() / Period + 1) * Period;
    for (int x = first; x <= last; x += Period)
        for (int row = 0; row < height; ++row)
            painter.drawLine(x + 1 + row, client.top() + row, x + BandLines + row, client.top() + row);
    return image;
}

void IndefiniteProgressCtrl_t::paintEvent(QPaintEvent*)
{
    afx::Guard([this] {
        const QImage bands = RenderBands();
        QPainter painter(this);
        if (!painter.isActive())
            throw gdi::RenderFailed_t(GLO_HERE);
        painter.drawImage(0, 0, bands);
    });
}

} // namespace tui
