/*
 * Lays out the first page as a heading and introduction over a stretch that keeps them at the top;
 * activation runs the base handler, then sets the buttons.
 */
#include "app/qt/WelcomePage.h"

#include "app/qt/PageLayouts.h"
#include "app/qt/WizardSheet.h"

#include <QVBoxLayout>

namespace app {

WelcomePage_t::WelcomePage_t() : PropertyPage_t(WelcomePageTemplate) {}

void WelcomePage_t::BuildLayout()
{
    auto* layout = new QVBoxLayout(this);
    AddHeading(*this, *layout, WelcomeHeadingString);
    AddText(*this, *layout, Text(WelcomeTextString));
    layout->addStretch(1);
}

bool WelcomePage_t::OnSetActive()
{
    PropertyPage_t::OnSetActive();
    GetSheet().SetWizardButtons(WizardSheet_t::WizNext);
    return true;
}

} // namespace app
