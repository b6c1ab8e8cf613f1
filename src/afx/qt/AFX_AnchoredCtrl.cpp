/*
 * Computes a control's new rectangle one axis at a time. With both gaps the control stretches,
 * with one gap it keeps its extent against that side, and with none it is centred.
 */
#include "afx/qt/AFX_AnchoredCtrl.h"

namespace afx {

namespace {

// One axis: [begin, end) for a parent of `size`.
void Place(int begin, int end, int size, const glo::Optional_t<int>& nearGap, const glo::Optional_t<int>& farGap,
           int& newBegin, int& newEnd)
{
    const int extent = end - begin;
    if (nearGap && farGap) {
        newBegin = nearGap.Get();
        newEnd = size - farGap.Get();
    } else if (nearGap) {
        newBegin = nearGap.Get();
        newEnd = newBegin + extent;
    } else if (farGap) {
        newEnd = size - farGap.Get();
        newBegin = newEnd - extent;
    } else {
        // Integer halving drops one unit of an odd extent: extent 5 in size 100 gives 48 to 52.
        const int half = extent / 2;
        newBegin = size / 2 - half;
        newEnd = size / 2 + half;
    }
}

} // namespace

QRect AnchoredRect(const QRect& current, int width, int height, const glo::Optional_t<int>& left,
                   const glo::Optional_t<int>& right, const glo::Optional_t<int>& top,
                   const glo::Optional_t<int>& bottom)
{
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    Place(current.x(), current.x() + current.width(), width, left, right, x0, x1);
    Place(current.y(), current.y() + current.height(), height, top, bottom, y0, y1);
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

} // namespace afx
