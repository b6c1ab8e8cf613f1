#pragma once
// Widens a combo box's drop-down list so that its longest item fits.

class QComboBox;

namespace afx {

void SetDroppedWidthToFit(QComboBox& combo);
// What SetDroppedWidthToFit gives the list.
int FittingDroppedWidth(const QComboBox& combo);

} // namespace afx
