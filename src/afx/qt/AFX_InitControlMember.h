#pragma once
// Our layouts give each control the item id the dialog templates numbered it with (IDOK 1,
// IDCANCEL 2, ...), so that dialogs, workers and tests find controls by their ids.

#include "afx/AFX_MessageBoxTypes.h"
#include "afx/qt/AFX_Ctrl.h"
#include "glo/GLO_Exception.h"
#include "glo/GLO_Optional.h"

#include <cstdint>

class QWidget;

namespace afx {

// The control's item id; its object name becomes the id in decimal.
void SetControlId(QWidget& control, unsigned id);
glo::Optional_t<unsigned> GetControlId(const QWidget& control);
// A layout's id: set on the dialog (or panel) whose controls it numbers.
void SetTemplateId(QWidget& dialog, std::uint32_t templateId);
glo::Optional_t<std::uint32_t> GetTemplateId(const QWidget& dialog);

// The dialog's control with the id, or null. Panels with a layout of their own inside the
// dialog keep their controls to themselves.
QWidget* FindControl(const QWidget& dialog, unsigned id);
// The same, a missing control being a glo::Assert_t.
QWidget& GetDlgItem(const QWidget& dialog, unsigned id);

// Attaches the dialog's control with the id to the member. Each condition is verified: the
// member has no control yet, the id is neither 0 nor -1, the dialog has that control, and the
// control is of the member's kind.
template <class T>
void InitControlMember(const QWidget& dialog, unsigned id, Ctrl_t<T>& member)
{
    glo::Verify(!member.HasWindow(), GLO_UNIT("AFX_InitControlMember", 20));
    glo::Verify(id != 0, GLO_UNIT("AFX_InitControlMember", 21));
    glo::Verify(id != static_cast<unsigned>(-1), GLO_UNIT("AFX_InitControlMember", 22));
    QWidget* control = FindControl(dialog, id);
    glo::Verify(control != nullptr, GLO_UNIT("AFX_InitControlMember", 27));
    T* typed = dynamic_cast<T*>(control);
    glo::Verify(typed != nullptr, GLO_UNIT("AFX_InitControlMember", 29));
    member.Attach(*typed);
}

} // namespace afx
