/*
 * The device selection widget. Create builds a fixed layout under the host and starts a one-shot
 * timer, whose handler runs discovery and fills the combo with accepted devices. Each selection
 * change hides the old settings panel, shows the new one under the list, resizes the dialog to its
 * first height plus the panel, and tells the listeners. Combo items carry raw Device_t pointers
 * into m_devices, so the vector and the list must be cleared and refilled together, as OnRefresh
 * does.
 */
#include "gdx/qt/GDX_DeviceDialog.h"

#include "afx/AFX_MessageBoxTypes.h"
#include "afx/qt/AFX_ComboBoxUtils.h"
#include "afx/qt/AFX_Guard.h"
#include "afx/qt/AFX_InitControlMember.h"
#include "afx/qt/AFX_MessageBox.h"
#include "afx/qt/AFX_Text.h"
#include "afx/qt/AFX_Utilities.h"
#include "gdx/GDX_FindDevices.h"
#include "gdx/GDX_Settings.h"
#include "glo/GLO_StringResource.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimerEvent>
#include <QVariant>

#include <algorithm>

namespace gdx {

namespace {

// Our layout of template 8413: the list with its label and the refresh button in a row, the
// placeholder below them, where a settings panel starts, and the frame around it all.
void BuildLayout(QWidget& dialog)
{
    // All geometry is in pixels from these constants. For example, a 60 px label puts the list at
    // x 80, and a 100 px refresh button starts at 348, so the list is 260 wide. The height is 12 +
    // 28 + 4 + 4 + 12 = 60.
    constexpr int margin = 12, gap = 8, width = 460, rowHeight = 28;
    auto* frame = new QFrame(&dialog);
    afx::SetControlId(*frame, ItemDeviceFrame);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Sunken);

    auto* label = new QLabel(afx::ToQString(glo::StringResource_t(DeviceLabelString, GLO_HERE)), &dialog);
    auto* list = new QComboBox(&dialog);
    afx::SetControlId(*list, ItemDeviceList);
    list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    label->setBuddy(list);
    auto* refresh = new QPushButton(afx::ToQString(glo::StringResource_t(RefreshCaptionString, GLO_HERE)), &dialog);
    afx::SetControlId(*refresh, ItemRefresh);
    // Not auto-default, so the button does not become the default button when it takes the focus.
    refresh->setAutoDefault(false);
    auto* placeholder = new QWidget(&dialog);
    afx::SetControlId(*placeholder, ItemPanelPlaceholder);

    const int labelWidth = label->sizeHint().width();
    const int refreshWidth = std::max(100, refresh->sizeHint().width());
    label->setGeometry(margin, margin, labelWidth, rowHeight);
    const int listLeft = margin + labelWidth + gap;
    const int refreshLeft = width - margin - refreshWidth;
    list->setGeometry(listLeft, margin, refreshLeft - gap - listLeft, rowHeight);
    refresh->setGeometry(refreshLeft, margin, refreshWidth, rowHeight);
    // A 4 px strip: panels are placed just under it, and its height counts into the extra height
    // in OnSelChange.
    placeholder->setGeometry(margin, margin + rowHeight + 4, width - 2 * margin, 4);
    const int height = placeholder->y() + placeholder->height() + margin;
    frame->setGeometry(0, 0, width, height);
    // Kept beneath its sibling controls so that it never covers them.
    frame->lower();
    dialog.resize(width, height);
    afx::SetTemplateId(dialog, DeviceDialogTemplate);
}

Device_t* DeviceAt(const QComboBox& list, int index)
{
    if (index < 0 || index >= list.count())
        return nullptr;
    // Items store the device pointer as a quintptr. An index out of range, including -1 for no
    // selection, gives null.
    return reinterpret_cast<Device_t*>(list.itemData(index).value<quintptr>());
}

} // namespace

DeviceDialog_t::DeviceDialog_t(const std::set<int>& requested) : m_requested(requested) {}

DeviceDialog_t::~DeviceDialog_t()
{
    // Stops a scan still pending if the dialog goes before the timer fires.
    if (m_timerId != 0)
        killTimer(m_timerId);
    m_listeners.clear();
}

void DeviceDialog_t::SetHost(QWidget* host)
{
    glo::Verify(host != nullptr, GLO_UNIT("GDX_DeviceDialog", 93));
    m_host = host;
}

void DeviceDialog_t::Create()
{
    glo::Verify(m_host != nullptr, GLO_HERE);
    // Requires SetHost first: the layout is built as a child of the host.
    setParent(m_host);
    BuildLayout(*this);
    // activated fires only on a user's choice, not on the setCurrentIndex in FillList, which calls
    // OnSelChange itself.
    QObject::connect(static_cast<QComboBox*>(&afx::GetDlgItem(*this, ItemDeviceList)), &QComboBox::activated, this,
                     [this](int) { afx::Guard([this] { OnSelChange(); }); });
    QObject::connect(static_cast<QPushButton*>(&afx::GetDlgItem(*this, ItemRefresh)), &QPushButton::clicked, this,
                     [this] { afx::Guard([this] { OnRefresh(); }); });
    OnInitDialog();
}

bool DeviceDialog_t::OnInitDialog()
{
    // The size before any panel is shown; OnSelChange sets the dialog's height to this height plus
    // the panel's.
    m_initialSize = size();
    afx::InitControlMember(*this, ItemDeviceList, m_list);
    afx::InitControlMember(*this, ItemDeviceFrame, m_frame);
    m_frame.Anchor(afx::AnchorNear, afx::AnchorBoth, rect());
    // The list and the refresh button stay disabled until the first scan has run. The scan waits
    // for the timer, so Create returns before discovery starts.
    afx::GetDlgItem(*this, ItemDeviceList).setEnabled(false);
    afx::GetDlgItem(*this, ItemRefresh).setEnabled(false);
    glo::Verify(m_timerId == 0, GLO_UNIT("GDX_DeviceDialog", 91));
    m_timerId = startTimer(ScanDelayMs);
    return true;
}

void DeviceDialog_t::AddListener(DeviceDialogListener_t* listener)
{
    glo::Verify(listener != nullptr, GLO_UNIT("GDX_DeviceDialog", 105));
    m_listeners.insert(listener);
    // The new listener is told at once, even before the first scan, when the selection is still
    // none.
    listener->OnDeviceChanged();
}

void DeviceDialog_t::RemoveListener(DeviceDialogListener_t* listener)
{
    m_listeners.erase(listener);
}

Device_t* DeviceDialog_t::GetSelectedDevice() const
{
    // Null until OnInitDialog has bound the list.
    if (!m_list.HasWindow())
        return nullptr;
    return DeviceAt(*m_list.Get(), m_list->currentIndex());
}

void DeviceDialog_t::SaveSelection()
{
    if (Device_t* device = GetSelectedDevice())
        GetSettings().LastDevice.Set(device->GetName());
}

bool DeviceDialog_t::AcceptsDevice(Device_t* device) const
{
    glo::Verify(device != nullptr, GLO_UNIT("GDX_DeviceDialog", 156));
    return IsOffered(device->GetDataTypes(), m_requested);
}

bool DeviceDialog_t::PreTranslateMessage(const QEvent& event)
{
    return afx::HandleEnterKey(event, QApplication::focusWidget(), nullptr);
}

void DeviceDialog_t::Discover(DeviceVector_t& devices, bool quick)
{
    FindDevices(devices, quick);
}

void DeviceDialog_t::timerEvent(QTimerEvent* event)
{
    // Other timers go to the base class; a zero id means no scan is pending.
    if (event->timerId() != m_timerId || m_timerId == 0) {
        QWidget::timerEvent(event);
        return;
    }
    afx::Guard([this] { OnTimer(); });
}

void DeviceDialog_t::OnTimer()
{
    // One-shot: the timer is killed before discovery so that it cannot fire again while Discover
    // runs.
    killTimer(m_timerId);
    m_timerId = 0;
    // Quick only here on the first scan. m_scannedOnce is set afterwards, and refresh stays
    // disabled until then, so every refresh is a full scan.
    Discover(m_devices, !m_scannedOnce);
    m_scannedOnce = true;
    afx::GetDlgItem(*this, ItemRefresh).setEnabled(true);
    FillList();
}

void DeviceDialog_t::FillList()
{
    QComboBox& list = *m_list.Get();
    // Appends to whatever the list already holds; a rescan must clear it first.
    for (Device_t* device : m_devices) {
        glo::Verify(device != nullptr, GLO_UNIT("GDX_DeviceDialog", 158));
        if (!AcceptsDevice(device))
            continue;
        try {
            const std::string& name = device->GetName();
            list.addItem(afx::ToQString(name), QVariant::fromValue(reinterpret_cast<quintptr>(device)));
        } catch (const glo::CommunicationsError_t&) {
            // A device that cannot tell its name is left out; the user sees the others.
        }
    }
    // A case-insensitive exact match on the remembered name, so a stored "etrex" selects "eTrex".
    // With no match the first item is selected, and with no items none (-1).
    const int last = list.findText(afx::ToQString(GetSettings().LastDevice.GetValue()), Qt::MatchFixedString);
    list.setCurrentIndex(last >= 0 ? last : list.count() > 0 ? 0 : -1);
    afx::SetDroppedWidthToFit(list);
    // On before the listeners hear of the choice, so that they may give it the focus.
    list.setEnabled(list.count() > 0);
    OnSelChange();
}

void DeviceDialog_t::OnSelChange()
{
    QComboBox& list = *m_list.Get();
    // Hides the panel of the device at the index shown last, looked up again in the list. For that
    // reason OnRefresh resets m_shownPanel whenever it clears the list.
    if (m_shownPanel != -1) {
        Device_t* shown = DeviceAt(list, m_shownPanel);
        if (shown != nullptr && shown->HasSettings(m_requested))
            if (QWidget* panel = shown->GetSettingsPanel(m_requested, this))
                panel->hide();
        m_shownPanel = -1;
    }
    int extra = 0;
    Device_t* selected = GetSelectedDevice();
    if (selected != nullptr && selected->HasSettings(m_requested)) {
        m_shownPanel = list.currentIndex();
        const QRect placeholder = afx::GetDlgItem(*this, ItemPanelPlaceholder).geometry();
        if (QWidget* panel = selected->GetSettingsPanel(m_requested, this)) {
            // A panel never placed takes the size its layout asks for.
            if (!panel->testAttribute(Qt::WA_Resized))
                panel->adjustSize();
            panel->move(placeholder.x(), placeholder.y() + placeholder.height());
            panel->show();
            // The extra height covers the panel plus the placeholder strip; for example, a 30 px
            // panel under the 4 px strip adds 34 px to the initial height.
            extra = panel->height() + placeholder.height();
        }
    }
    glo::Verify(static_cast<bool>(m_initialSize), GLO_UNIT("GDX_DeviceDialog", 246));
    // Only the height changes; position and width stay.
    setGeometry(x(), y(), width(), m_initialSize.Get().height() + extra);
    update();
    // A listener may go away while it is told: the set is walked over a copy.
    const std::set<DeviceDialogListener_t*> listeners = m_listeners;
    for (DeviceDialogListener_t* listener : listeners)
        if (m_listeners.count(listener) != 0)
            listener->OnDeviceChanged();
}

void DeviceDialog_t::OnRefresh()
{
    // The list, the shown index and the device vector are cleared together because the items point
    // into the vector.
    m_list->clear();
    m_shownPanel = -1;
    m_devices.clear();
    Discover(m_devices, !m_scannedOnce);
    FillList();
    // An empty list after a rescan brings a message: 8410 when nothing was found at all, and 8411
    // when devices were found but none could be listed.
    if (m_list->count() == 0)
        afx::ShowMessageBox(glo::StringResource_t(m_devices.empty() ? 8410 : 8411, GLO_HERE).GetText(), afx::MbOk,
                            0);
}

void DeviceDialog_t::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Resizes before OnInitDialog are ignored; later ones pass the new size to the anchored frame.
    if (m_initialSize && m_frame.HasWindow())
        m_frame.Reposition(width(), height());
}

} // namespace gdx
