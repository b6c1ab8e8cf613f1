/*
 * Runs the wizard: the constructor fixes the page order, leaving out the welcome and
 * unit-selection pages when a USB unit id finds a receiver with images, and Create builds the page
 * stack and the button row. Button clicks reach the active page through guarded handlers; Back and
 * Next change pages only when the page's own handler and OnKillActive allow it. SetActivePage
 * makes a page's window on first use, tells the page it is active and moves the focus to its first
 * tab stop or the default button. The sheet owns every page, the image list and any preselected
 * device.
 */
#include "app/qt/WizardSheet.h"

#include "afx/AFX_MessageBoxTypes.h"
#include "afx/qt/AFX_Guard.h"
#include "afx/qt/AFX_InitControlMember.h"
#include "afx/qt/AFX_Text.h"
#include "afx/qt/AFX_Utilities.h"
#include "app/CommandLineInfo.h"
#include "app/qt/FinishPage.h"
#include "app/qt/SendOrReceivePage.h"
#include "app/qt/TransferImagePage.h"
#include "app/qt/UnitSelectionPage.h"
#include "app/qt/WelcomePage.h"
#include "gdx/GDX_Device.h"
#include "gdx/GDX_FindDevices.h"
#include "gdx/qt/GDX_DeviceDialog.h"
#include "glo/GLO_Exception.h"
#include "glo/GLO_StringResource.h"
#include "tui/qt/TUI_Layouts.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace app {

namespace {

// The data types a preselected receiver needs: unit id and image transfer.
constexpr int UnitIdType = 8;
constexpr int ImageTransferType = 11;

QPushButton* MakeButton(QWidget& parent, std::uint32_t caption, unsigned id)
{
    auto* button = new QPushButton(afx::ToQString(glo::StringResource_t(caption, GLO_HERE)), &parent);
    afx::SetControlId(*button, id);
    // Enter is the sheet's to give (PreTranslateMessage), never the dialog's own default.
    button->setAutoDefault(false);
    button->setMinimumWidth(90);
    return button;
}

// The control a page's keyboard user starts at: the first that Tab stops at; of an exclusive group
// of buttons, the checked one.
QWidget* FirstTabStop(QWidget& page)
{
    // The focus chain is walked from the page until it returns to the page or ends; controls
    // outside the page, hidden or disabled, are passed over.
    for (QWidget* control = page.nextInFocusChain(); control != nullptr && control != &page;
         control = control->nextInFocusChain()) {
        if (!page.isAncestorOf(control) || !control->isVisibleTo(&page) || !control->isEnabled())
            continue;
        const auto* button = qobject_cast<QAbstractButton*>(control);
        // Tab enters an exclusive group at its checked button, so that one is returned even when
        // another member is met first; with none checked, the member met is judged like any other
        // control.
        if (button != nullptr && button->group() != nullptr && button->group()->exclusive()) {
            QAbstractButton* checked = button->group()->checkedButton();
            if (checked != nullptr && checked->isEnabled() && checked->isVisibleTo(&page))
                return checked;
        }
        // Controls that Tab does not stop at are skipped.
        if ((control->focusPolicy() & Qt::TabFocus) != 0)
            return control;
    }
    return nullptr;
}

} // namespace

WizardSheet_t::WizardSheet_t(const CommandLineInfo_t& commandLine)
    : m_welcome(std::make_unique<WelcomePage_t>()), m_unitSelection(std::make_unique<UnitSelectionPage_t>()),
      m_sendOrReceive(std::make_unique<SendOrReceivePage_t>()),
      m_transferImage(std::make_unique<TransferImagePage_t>()), m_finish(std::make_unique<FinishPage_t>())
{
    // Only when Preselect kept a device are the first two pages left out, so a unit id that finds
    // no usable receiver gives the full wizard.
    if (commandLine.usbUnitId)
        Preselect(commandLine.usbUnitId.Get());
    if (!m_preselected) {
        m_pages.push_back(m_welcome.get());
        m_pages.push_back(m_unitSelection.get());
    }
    // Indexes given to SetActivePage count within this vector, so with a preselected device index
    // 0 is the send-or-receive page.
    m_pages.push_back(m_sendOrReceive.get());
    m_pages.push_back(m_transferImage.get());
    m_pages.push_back(m_finish.get());
}

WizardSheet_t::~WizardSheet_t()
{
    m_preselected.reset();
    m_images.clear();
}

void WizardSheet_t::Preselect(unsigned long unitId)
{
    gdx::DeviceVector_t devices;
    gdx::FindUsbReceivers(devices);
    // Receivers lacking either data type are skipped before the device is asked for its id.
    for (auto it = devices.begin(); it != devices.end(); ++it) {
        gdx::Device_t* device = *it;
        const std::set<int>& types = device->GetDataTypes();
        if (types.count(UnitIdType) == 0 || types.count(ImageTransferType) == 0)
            continue;
        // A receiver that does not tell its unit id is not the one asked for.
        try {
            if (device->GetUnitId() != unitId)
                continue;
        } catch (const glo::CommunicationsError_t&) {
            continue;
        }
        // The match is taken out of the vector and owned by the sheet.
        m_preselected = devices.release(it);
        try {
            // m_preselected must be set first: LoadImageList reads through GetDevice, which
            // returns it.
            LoadImageList();
        } catch (...) {
            // The wizard then starts at its first page, as without a unit id.
            m_images.clear();
        }
        // A receiver with no images is dropped as well, so the wizard keeps its unit-selection
        // page.
        if (m_images.empty())
            m_preselected.reset();
        // Only the first receiver with the asked id is tried; if it fails, no other is searched
        // for.
        break;
    }
}

void WizardSheet_t::Create(QWidget* parent)
{
    setParent(parent);
    auto* layout = new QVBoxLayout(this);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack, 1);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    // The row is kept so the frame can insert its own button at index 0, left of the stretch that
    // pushes the sheet's buttons right.
    m_buttonRow = new QHBoxLayout;
    m_buttonRow->addStretch(1);
    QPushButton* back = MakeButton(*this, BackCaptionString, IdBack);
    QPushButton* next = MakeButton(*this, NextCaptionString, IdNext);
    QPushButton* finish = MakeButton(*this, FinishCaptionString, IdFinish);
    QPushButton* cancel = MakeButton(*this, tui::CancelCaptionString, afx::IdCancel);
    QPushButton* help = MakeButton(*this, HelpCaptionString, IdHelp);
    // Finish shares Next's place and starts hidden; SetWizardButtons swaps the two.
    for (QPushButton* button : {back, next, finish})
        m_buttonRow->addWidget(button);
    m_buttonRow->addSpacing(12);
    m_buttonRow->addWidget(cancel);
    m_buttonRow->addWidget(help);
    layout->addLayout(m_buttonRow);
    finish->hide();
    QObject::connect(back, &QPushButton::clicked, this, [this] { afx::Guard([this] { OnBack(); }); });
    QObject::connect(next, &QPushButton::clicked, this, [this] { afx::Guard([this] { OnNext(); }); });
    QObject::connect(finish, &QPushButton::clicked, this, [this] { afx::Guard([this] { OnFinish(); }); });
    QObject::connect(cancel, &QPushButton::clicked, this, [this] { afx::Guard([this] { OnCancelButton(); }); });
    QObject::connect(help, &QPushButton::clicked, this, [this] { afx::Guard([this] { OnHelp(); }); });
    // F1 anywhere in the wizard's window is the Help button.
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this, nullptr, nullptr, Qt::WindowShortcut);
    QObject::connect(f1, &QShortcut::activated, this, [this] { afx::Guard([this] { OnHelp(); }); });
    // The first page is activated only once every button exists, because its OnSetActive sets the
    // wizard buttons through their ids.
    show();
    SetActivePage(0);
}

void WizardSheet_t::SetActivePage(int index)
{
    PropertyPage_t* page = GetPage(index);
    // A page's window is made once and kept in the stack, so going back returns to the same
    // widgets with their state.
    if (!page->HasWindow()) {
        page->Create(m_stack);
        m_stack->addWidget(page);
    }
    m_stack->setCurrentWidget(page);
    // m_active is set before OnSetActive, so a page that asks the sheet for the active page or
    // default button finds itself.
    m_active = index;
    page->OnSetActive();
    // As the system's wizards do: the keyboard starts at the page's first control or, on a page
    // without one, at its default button, never at a button the person did not mean (the focus
    // the last page or a hidden Next gave up would otherwise fall on Back).
    QWidget* start = FirstTabStop(*page);
    if (start == nullptr)
        start = GetDefaultButton();
    if (start != nullptr)
        start->setFocus(Qt::OtherFocusReason);
}

void WizardSheet_t::SetWizardButtons(unsigned flags)
{
    Button(IdBack).setEnabled((flags & WizBack) != 0);
    // Either finish flag puts Finish in Next's place, but only WizFinish enables it, so
    // WizDisabledFinish alone shows a grey Finish; for example WizBack | WizNext (3) gives enabled
    // Back and Next with Finish hidden.
    const bool finishing = (flags & (WizFinish | WizDisabledFinish)) != 0;
    QPushButton& next = Button(IdNext);
    QPushButton& finish = Button(IdFinish);
    next.setVisible(!finishing);
    next.setEnabled((flags & WizNext) != 0);
    finish.setVisible(finishing);
    finish.setEnabled((flags & WizFinish) != 0);
    // Exactly one of Next and Finish is the default, the visible one.
    next.setDefault(!finishing);
    finish.setDefault(finishing);
}

QPushButton& WizardSheet_t::Button(unsigned id) const
{
    // The cast relies on the id naming a push button; only the sheet's own button ids are passed
    // here.
    return static_cast<QPushButton&>(afx::GetDlgItem(*this, id));
}

gdx::Device_t* WizardSheet_t::GetDevice() const
{
    // A preselected device wins; the unit-selection page is then not among the pages.
    if (m_preselected)
        return m_preselected.get();
    return m_unitSelection->GetDeviceDialog().GetSelectedDevice();
}

bool WizardSheet_t::SupportsImageTransfer() const
{
    const gdx::Device_t* device = GetDevice();
    return device != nullptr && device->GetDataTypes().count(ImageTransferType) != 0;
}

void WizardSheet_t::LoadImageList()
{
    gdx::Device_t* device = GetDevice();
    glo::Verify(device != nullptr, GLO_HERE);
    m_images = device->GetImageList();
}

QAbstractButton* WizardSheet_t::GetDefaultButton() const
{
    const PropertyPage_t* page = GetActivePage();
    if (page == nullptr)
        return nullptr;
    // The page's own default button id comes first, the sheet's only when the page has none.
    glo::Optional_t<unsigned> id = afx::GetDefaultButtonId(*page);
    if (!id)
        id = afx::GetDefaultButtonId(*this);
    if (!id)
        return nullptr;
    // The id is looked up in the page, then in the sheet, where Next and Finish live; an id found
    // in neither fails the check.
    QWidget* control = afx::FindControl(*page, id.Get());
    if (control == nullptr)
        control = afx::FindControl(*this, id.Get());
    glo::Verify(control != nullptr, GLO_UNIT("WizardSheet", 159));
    // A control that is not a button yields null.
    return qobject_cast<QAbstractButton*>(control);
}

bool WizardSheet_t::PreTranslateMessage(const QEvent& event)
{
    return afx::HandleEnterKey(event, QApplication::focusWidget(), GetDefaultButton());
}

void WizardSheet_t::OnBack()
{
    PropertyPage_t* page = GetActivePage();
    // Back on the first page does nothing; otherwise OnWizardBack is asked first and OnKillActive
    // runs only when it did not return Stay, and either can keep the page.
    if (page == nullptr || m_active == 0 || page->OnWizardBack() == PropertyPage_t::Stay || !page->OnKillActive())
        return;
    SetActivePage(m_active - 1);
}

void WizardSheet_t::OnNext()
{
    PropertyPage_t* page = GetActivePage();
    // On the last page Next does nothing; any result of OnWizardNext other than Stay moves exactly
    // one page forward.
    if (page == nullptr || m_active + 1 >= GetPageCount() || page->OnWizardNext() == PropertyPage_t::Stay ||
        !page->OnKillActive())
        return;
    SetActivePage(m_active + 1);
}

void WizardSheet_t::OnFinish()
{
    // Finish, Cancel and Help go only to the active page; the sheet changes no page for them.
    if (PropertyPage_t* page = GetActivePage())
        page->OnWizardFinish();
}

void WizardSheet_t::OnCancelButton()
{
    if (PropertyPage_t* page = GetActivePage())
        page->OnCancel();
}

void WizardSheet_t::OnHelp()
{
    if (PropertyPage_t* page = GetActivePage())
        page->OnHelp();
}

} // namespace app
