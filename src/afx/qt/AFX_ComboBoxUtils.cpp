/*
 * Measures the widest item text of a combo box and sets the width it needs as the drop-down list's
 * minimum width, so the list may still grow wider.
 */
#include "afx/qt/AFX_ComboBoxUtils.h"

#include "glo/GLO_Exception.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetrics>
#include <QStyle>

#include <algorithm>

namespace afx {

int FittingDroppedWidth(const QComboBox& combo)
{
    const QFontMetrics metrics(combo.font());
    int widest = 0;
    for (int i = 0; i < combo.count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(combo.itemText(i)));
    // One average character of padding goes past the widest text, and with no items only the
    // scroll bar and frames count. Say widest 120, average 7, scroll bar 16, frame 1: 120 + 7 + 16
    // + 2 = 145.
    const int width = combo.count() == 0 ? 0 : widest + metrics.averageCharWidth();
    const QStyle* style = combo.style();
    return width + style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &combo) +
           2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &combo);
}

void SetDroppedWidthToFit(QComboBox& combo)
{
    QAbstractItemView* list = combo.view();
    glo::Verify(list != nullptr, GLO_UNIT("AFX_ComboBoxUtils", 54));
    list->setMinimumWidth(FittingDroppedWidth(combo));
}

} // namespace afx
