#pragma once
// Selects pens, brushes and fonts into a painter and, when it goes, puts back the one its first
// selection replaced. Selecting into a painter that is not painting is gdi::RenderFailed_t.

#include "glo/GLO_NonCopyable.h"

#include <QBrush>
#include <QFont>
#include <QPen>

#include <QPainter>

#include <variant>

namespace gdi {

class ObjectSelector_t : glo::NonCopyable_t {
public:
    explicit ObjectSelector_t(QPainter& painter) : m_painter(&painter) {}
    // Never raises.
    ~ObjectSelector_t();

    void Select(const QPen& pen);
    void Select(const QBrush& brush);
    void Select(const QFont& font);

private:
    // Remembers what the first selection replaces (read by `current`), then puts `object` in.
    template <class T>
    void Put(const T& object, const T& (QPainter::*current)() const, void (QPainter::*put)(const T&));

    QPainter* m_painter;
    std::variant<std::monostate, QPen, QBrush, QFont> m_replaced;
};

} // namespace gdi
