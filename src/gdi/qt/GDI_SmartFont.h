#pragma once
// A font in a painter for as long as the holder lives; the holder selects at most one.

#include "gdi/qt/GDI_SmartGdiObj.h"

#include <QFont>

#include <optional>

class QPainter;

namespace gdi {

class SmartFont_t : public SmartGdiObj_t {
public:
    // Selects the font when one is given.
    SmartFont_t(QPainter& painter, const QFont* font);
    ~SmartFont_t() override;

    // A second selection by the same holder is a glo::Exception_t; a painter that is not
    // painting is gdi::RenderFailed_t.
    void Select(const QFont& font);

private:
    QPainter* m_painter;
    std::optional<QFont> m_replaced;
};

} // namespace gdi
