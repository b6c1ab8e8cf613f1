/*
 * Puts pens, brushes and fonts into a painter through one template and keeps, in a variant, only
 * what the first selection replaced. The destructor puts that one object back while the painter is
 * still painting, so selecting a pen and then a brush restores only the pen.
 */
#include "gdi/qt/GDI_ObjectSelector.h"

#include "gdi/GDI_Exception.h"

#include <QPainter>

namespace gdi {

ObjectSelector_t::~ObjectSelector_t()
{
    // Everything is caught so the destructor never raises, even during unwinding.
    try {
        if (!m_painter->isActive())
            return;
        if (const QPen* pen = std::get_if<QPen>(&m_replaced))
            m_painter->setPen(*pen);
        else if (const QBrush* brush = std::get_if<QBrush>(&m_replaced))
            m_painter->setBrush(*brush);
        else if (const QFont* font = std::get_if<QFont>(&m_replaced))
            m_painter->setFont(*font);
    } catch (...) {
    }
}

template <class T>
void ObjectSelector_t::Put(const T& object, const T& (QPainter::*current)() const, void (QPainter::*put)(const T&))
{
    const bool first = std::holds_alternative<std::monostate>(m_replaced);
    if (!m_painter->isActive()) {
        if (first)
            throw RenderFailed_t(GLO_UNIT("GDI_ObjectSelector", 96));
        throw RenderFailed_t(GLO_UNIT("GDI_ObjectSelector", 103));
    }
    // Later selections keep the object saved first, so the restore returns the painter to its
    // state before this selector.
    if (first)
        m_replaced = (m_painter->*current)();
    (m_painter->*put)(object);
}

void ObjectSelector_t::Select(const QPen& pen)
{
    Put<QPen>(pen, &QPainter::pen, &QPainter::setPen);
}

void ObjectSelector_t::Select(const QBrush& brush)
{
    Put<QBrush>(brush, &QPainter::brush, &QPainter::setBrush);
}

void ObjectSelector_t::Select(const QFont& font)
{
    Put<QFont>(font, &QPainter::font, &QPainter::setFont);
}

} // namespace gdi
