/*
 * Default behaviour for the wizard's pages. A page builds its widgets once, when the sheet first
 * shows it, and finds its sheet by walking up its parents. Cancel and Help go to the enclosing
 * dialog and to the help window.
 */
#include "app/qt/PropertyPage.h"

#include "afx/AFX_MessageBoxTypes.h"
#include "afx/qt/AFX_InitControlMember.h"
#include "app/qt/HelpWindow.h"
#include "app/qt/WizardSheet.h"
#include "glo/GLO_Exception.h"

#include <QDialog>

#include <typeinfo>

namespace app {

PropertyPage_t::PropertyPage_t(std::uint32_t templateId) : m_templateId(templateId) {}

PropertyPage_t::~PropertyPage_t() = default;

WizardSheet_t& PropertyPage_t::GetSheet() const
{
    QWidget* parent = parentWidget();
    glo::Verify(parent != nullptr, GLO_UNIT("PropertyPage", 32));
    // The sheet keeps its pages in a stack of its own.
    for (QWidget* window = parent; window != nullptr; window = window->parentWidget()) {
        if (auto* sheet = dynamic_cast<WizardSheet_t*>(window))
            return *sheet;
        // The walk stops at the first top-level window, so a sheet outside the page's own window
        // is never found.
        if (window->isWindow())
            break;
    }
    throw std::bad_cast();
}

void PropertyPage_t::Create(QWidget* parent)
{
    glo::Verify(!m_created, GLO_HERE);
    setParent(parent);
    // The layout and the template id come before OnInitDialog, because overrides look up their
    // controls by id there.
    BuildLayout();
    afx::SetTemplateId(*this, m_templateId);
    m_created = true;
    OnInitDialog();
}

void PropertyPage_t::OnCancel()
{
    auto* dialog = qobject_cast<QDialog*>(window());
    glo::Verify(dialog != nullptr, GLO_UNIT("PropertyPage", 73));
    dialog->done(afx::IdCancel);
}

void PropertyPage_t::OnHelp()
{
    ShowHelp(*this, m_templateId);
}

} // namespace app
