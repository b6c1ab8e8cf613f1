/*
 * Selects at most one font into a painter and keeps the font it replaced in an optional. The
 * destructor restores that font while the painter is still painting.
 */
#include "gdi/qt/GDI_SmartFont.h"

#include "gdi/GDI_Exception.h"
#include "glo/GLO_Exception.h"

#include <QPainter>

namespace gdi {

SmartFont_t::SmartFont_t(QPainter& painter, const QFont* font) : m_painter(&painter)
{
    if (font != nullptr)
        Select(*font);
}

SmartFont_t::~SmartFont_t()
{
    try {
        if (m_replaced && m_painter->isActive())
            m_painter->setFont(*m_replaced);
    } catch (...) {
    }
}

void SmartFont_t::Select(const QFont& font)
{
    // A second selection would overwrite the saved font.
    if (m_replaced)
        throw glo::Exception_t(GLO_UNIT("GDI_SmartFont", 71));
    if (!m_painter->isActive())
        throw RenderFailed_t(GLO_HERE);
    m_replaced = m_painter->font();
    m_painter->setFont(font);
}

} // namespace gdi
