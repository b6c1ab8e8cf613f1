/*
 * Hosts the device selection dialog inside the page: BuildLayout leaves a one-pixel placeholder,
 * OnInitDialog creates the dialog, stacks it under the placeholder and moves it onto the
 * placeholder's position, and resizeEvent moves it again. The page listens to the dialog, so
 * changes of selection reach OnDeviceChanged, which sets the wizard buttons; OnSetActive calls it
 * too. Next reads the image list through the sheet, shows a message box and stays on each failure,
 * and saves the dialog's selection only when the page is really left.
 */
#include "app/qt/UnitSelectionPage.h"

#include "afx/AFX_MessageBoxTypes.h"
#include "afx/AFX_WaitCursor.h"
#include "afx/qt/AFX_InitControlMember.h"
#include "afx/qt/AFX_MessageBox.h"
#include "app/qt/PageLayouts.h"
#include "app/qt/WizardSheet.h"
#include "bio/BIO_Exception.h"
#include "glo/GLO_ApplicationInfo.h"
#include "glo/GLO_StringResource.h"

#include <QVBoxLayout>

namespace app {

namespace {

constexpr int ImageTransferType = 11;
constexpr int ScreenCaptureType = 12;

void Show(const std::string& text)
{
    afx::ShowMessageBox(text, afx::MbOk, 0);
}

} // namespace

UnitSelectionPage_t::UnitSelectionPage_t()
    : PropertyPage_t(UnitSelectionPageTemplate), m_dialog({ImageTransferType, ScreenCaptureType})
{
}

UnitSelectionPage_t::~UnitSelectionPage_t()
{
    // The listener added in OnInitDialog is removed; any exception is swallowed because one
    // leaving a destructor would end the program.
    try {
        m_dialog.RemoveListener(this);
    } catch (...) {
    }
}

void UnitSelectionPage_t::BuildLayout()
{
    auto* layout = new QVBoxLayout(this);
    AddHeading(*this, *layout, UnitSelectionHeadingString);
    AddText(*this, *layout, Text(UnitSelectionTextString));
    layout->addSpacing(8);
    // The placeholder only marks where the dialog goes; the dialog itself is not in the layout, so
    // PlaceDialog must move it by hand.
    auto* placeholder = new QWidget(this);
    afx::SetControlId(*placeholder, ItemDevicePlaceholder);
    placeholder->setFixedHeight(1);
    layout->addWidget(placeholder);
    layout->addStretch(1);
}

bool UnitSelectionPage_t::OnInitDialog()
{
    m_dialog.SetHost(this);
    m_dialog.Create();
    m_dialog.stackUnder(&afx::GetDlgItem(*this, ItemDevicePlaceholder));
    PlaceDialog();
    m_dialog.show();
    m_dialog.AddListener(this);
    return PropertyPage_t::OnInitDialog();
}

void UnitSelectionPage_t::PlaceDialog()
{
    // Activating the layout first gives the placeholder its current position before the dialog is
    // moved onto it.
    if (layout() != nullptr)
        layout()->activate();
    m_dialog.move(afx::GetDlgItem(*this, ItemDevicePlaceholder).pos());
}

void UnitSelectionPage_t::resizeEvent(QResizeEvent* event)
{
    PropertyPage_t::resizeEvent(event);
    // Before the page's window exists there is no placeholder to follow.
    if (HasWindow())
        PlaceDialog();
}

bool UnitSelectionPage_t::OnSetActive()
{
    PropertyPage_t::OnSetActive();
    // The buttons follow the selection as it stands each time the page is shown.
    OnDeviceChanged();
    return true;
}

void UnitSelectionPage_t::OnDeviceChanged()
{
    if (m_dialog.GetSelectedDevice() != nullptr) {
        GetSheet().SetWizardButtons(WizardSheet_t::WizBack | WizardSheet_t::WizNext);
        // The focus given to the dialog while it had nothing to offer goes on to its list.
        if (window()->focusWidget() == &m_dialog)
            afx::GetDlgItem(m_dialog, gdx::ItemDeviceList).setFocus(Qt::OtherFocusReason);
        return;
    }
    GetSheet().SetWizardButtons(WizardSheet_t::WizBack);
    m_dialog.setFocus(Qt::OtherFocusReason);
}

int UnitSelectionPage_t::OnWizardNext()
{
    WizardSheet_t& sheet = GetSheet();
    gdx::Device_t* device = sheet.GetDevice();
    // Without a device the page stays.
    if (device == nullptr)
        return Stay;
    if (device->GetDataTypes().count(ImageTransferType) == 0) {
        m_dialog.SaveSelection();
        return PropertyPage_t::OnWizardNext();
    }
    try {
        // The wait cursor lives only inside the try block, so it is gone before any message box
        // appears.
        const afx::WaitCursor_t waitCursor;
        sheet.LoadImageList();
    } catch (const bio::UnsupportedImage_t&) {
        Show(glo::StringResource_t(8610, GLO_HERE).Format(glo::GetApplicationInfo().GetProductName(), GLO_HERE));
        return Stay;
    } catch (const glo::CommunicationsError_t&) {
        Show(glo::StringResource_t(5793, GLO_HERE).GetText());
        return Stay;
    }
    // A read that succeeds but returns no images still keeps the page.
    if (sheet.GetImageList().empty()) {
        Show(glo::StringResource_t(2017, GLO_HERE).GetText());
        return Stay;
    }
    // The selection is saved only after every check has passed.
    m_dialog.SaveSelection();
    return PropertyPage_t::OnWizardNext();
}

} // namespace app
