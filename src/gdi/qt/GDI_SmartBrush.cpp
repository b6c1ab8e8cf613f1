/*
 * Saves the painter's brush and selects a solid brush of the given colour. The destructor puts the
 * saved brush back while the painter is still painting, and never raises.
 */
#include "gdi/qt/GDI_SmartBrush.h"

#include "gdi/GDI_Exception.h"
#include "glo/GLO_Exception.h"

#include <QPainter>

namespace gdi {

SmartBrush_t::SmartBrush_t(QPainter& painter, const QColor& colour) : m_painter(&painter)
{
    if (!painter.isActive())
        throw RenderFailed_t(GLO_HERE);
    m_replaced = painter.brush();
    painter.setBrush(QBrush(colour, Qt::SolidPattern));
}

SmartBrush_t::~SmartBrush_t()
{
    try {
        if (m_painter->isActive())
            m_painter->setBrush(m_replaced);
    } catch (...) {
    }
}

} // namespace gdi
