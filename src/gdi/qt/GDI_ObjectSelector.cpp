#include "gdi/qt/GDI_ObjectSelector.h"

#include "gdi/GDI_Exception.h"

#include <QPainter>

namespace gdi {

ObjectSelector_t::~ObjectSelector_t()
{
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

void ObjectSelector_t::Check(bool first) const
{
    if (!m_painter->isActive())
        throw RenderFailed_t("GDI_ObjectSelector", first ? 96 : 103);
}

void ObjectSelector_t::Select(const QPen& pen)
{
    const bool first = std::holds_alternative<std::monostate>(m_replaced);
    Check(first);
    if (first)
        m_replaced = m_painter->pen();
    m_painter->setPen(pen);
}

void ObjectSelector_t::Select(const QBrush& brush)
{
    const bool first = std::holds_alternative<std::monostate>(m_replaced);
    Check(first);
    if (first)
        m_replaced = m_painter->brush();
    m_painter->setBrush(brush);
}

void ObjectSelector_t::Select(const QFont& font)
{
    const bool first = std::holds_alternative<std::monostate>(m_replaced);
    Check(first);
    if (first)
        m_replaced = m_painter->font();
    m_painter->setFont(font);
}

} // namespace gdi
