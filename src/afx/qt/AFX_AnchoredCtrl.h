#pragma once
// A control that keeps its distances to chosen sides of its parent when the parent changes
// size: a side anchored on both ends stretches, one anchored on one end moves with that end,
// and one anchored on neither stays centred.

#include "afx/qt/AFX_Ctrl.h"
#include "glo/GLO_Optional.h"

#include <QRect>
#include <QWidget>

namespace afx {

enum AnchorMode_t : int { AnchorNear = 0, AnchorFar = 1, AnchorBoth = 2 };

// The rectangle the rules give a control at `current` (parent coordinates, right and bottom
// exclusive) in a parent of the new size.
QRect AnchoredRect(const QRect& current, int width, int height, const glo::Optional_t<int>& left,
                   const glo::Optional_t<int>& right, const glo::Optional_t<int>& top,
                   const glo::Optional_t<int>& bottom);

template <class T>
class AnchoredCtrl_t : public Ctrl_t<T> {
public:
    // Records the distances of the control to the parent's client rectangle.
    void Anchor(int horizontal, int vertical, const QRect& parentClient)
    {
        glo::Verify(this->HasWindow(), GLO_HERE);
        m_parent = this->Get()->parentWidget();
        const QRect r = this->Get()->geometry();
        const int rRight = r.x() + r.width(), rBottom = r.y() + r.height();
        const int pRight = parentClient.x() + parentClient.width(), pBottom = parentClient.y() + parentClient.height();
        m_left.Reset();
        m_right.Reset();
        m_top.Reset();
        m_bottom.Reset();
        if (horizontal == AnchorNear || horizontal == AnchorBoth)
            m_left = r.x();
        if (horizontal == AnchorFar || horizontal == AnchorBoth)
            m_right = pRight - rRight;
        if (vertical == AnchorNear || vertical == AnchorBoth)
            m_top = r.y();
        if (vertical == AnchorFar || vertical == AnchorBoth)
            m_bottom = pBottom - rBottom;
    }

    // Moves the control for the parent's new client size; an unchanged place is left alone.
    void Reposition(int width, int height)
    {
        glo::Verify(this->HasWindow(), GLO_HERE);
        const QRect current = this->Get()->geometry();
        const QRect next = AnchoredRect(current, width, height, m_left, m_right, m_top, m_bottom);
        if (next == current)
            return;
        this->Get()->setGeometry(next);
        this->Get()->update();
    }

    QWidget* Parent() const noexcept { return m_parent; }

private:
    QWidget* m_parent = nullptr;
    glo::Optional_t<int> m_left, m_right, m_top, m_bottom;
};

} // namespace afx
