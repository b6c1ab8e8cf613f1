#pragma once
// A solid brush of one colour in a painter for as long as the holder lives.

#include "gdi/qt/GDI_SmartGdiObj.h"

#include <QBrush>
#include <QColor>

class QPainter;

namespace gdi {

class SmartBrush_t : public SmartGdiObj_t {
public:
    // A painter that is not painting: gdi::RenderFailed_t.
    SmartBrush_t(QPainter& painter, const QColor& colour);
    ~SmartBrush_t() override;

private:
    QPainter* m_painter;
    QBrush m_replaced;
};

} // namespace gdi
