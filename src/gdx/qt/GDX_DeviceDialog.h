#pragma once
// The child dialog in which the user picks the device to work with: 50 ms after it opens it runs
// discovery, lists the devices whose data types meet the requested set, preselects the one used
// last, and shows the selected device's settings panel below the list, growing to make room.
// Refresh rescans in full. Listeners hear of every change of selection.

#include "afx/qt/AFX_AnchoredCtrl.h"
#include "afx/qt/AFX_Ctrl.h"
#include "afx/qt/AFX_PreTranslate.h"
#include "gdx/GDX_Device.h"
#include "glo/GLO_NonCopyable.h"
#include "glo/GLO_Optional.h"

#include <QComboBox>
#include <QFrame>
#include <QSize>
#include <QWidget>

#include <cstdint>
#include <set>

namespace gdx {

inline constexpr std::uint32_t DeviceDialogTemplate = 8413;
inline constexpr unsigned ItemDeviceList = 8414;
inline constexpr unsigned ItemRefresh = 8415;
inline constexpr unsigned ItemPanelPlaceholder = 8416;
inline constexpr unsigned ItemDeviceFrame = 8417;
// Texts the template held: the list's label and the refresh button's caption.
inline constexpr std::uint32_t DeviceLabelString = 9706;
inline constexpr std::uint32_t RefreshCaptionString = 9707;

class DeviceDialog_t : public QWidget, public afx::PreTranslator_t, glo::NonCopyable_t {
public:
    static constexpr int ScanDelayMs = 50;

    // Nothing else happens until the window is created.
    explicit DeviceDialog_t(const std::set<int>& requested);
    // The devices and their panels go with the dialog; failures of a device's end are swallowed.
    ~DeviceDialog_t() override;

    // The host must not be null (glo::Assert_t). The host calls it, then Create, then places it.
    void SetHost(QWidget* host);
    // Builds the dialog's layout as a child of the host and initialises it.
    void Create();

    // Must not be null (glo::Assert_t); told of the current selection at once.
    void AddListener(DeviceDialogListener_t* listener);
    void RemoveListener(DeviceDialogListener_t* listener);

    // The selected device, null when none is; owned by the dialog.
    Device_t* GetSelectedDevice() const;
    // Stores the selected device's name as "LastDevice" at once.
    void SaveSelection();
    // A device is offered when its data types and the requested set share a number; the device
    // must not be null (glo::Assert_t).
    virtual bool AcceptsDevice(Device_t* device) const;

    bool PreTranslateMessage(const QEvent& event) override;

    // The devices of the last scan, in discovery's order.
    const DeviceVector_t& Devices() const noexcept { return m_devices; }
    bool HasScanned() const noexcept { return m_scannedOnce; }
    int ShownPanelIndex() const noexcept { return m_shownPanel; }

protected:
    virtual bool OnInitDialog();
    // Discovery into the vector; quick on the first scan only.
    virtual void Discover(DeviceVector_t& devices, bool quick);
    void timerEvent(QTimerEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void OnTimer();
    void FillList();
    void OnSelChange();
    void OnRefresh();

private:
    afx::Ctrl_t<QComboBox> m_list;
    glo::Optional_t<QSize> m_initialSize;
    DeviceVector_t m_devices;
    std::set<int> m_requested;
    afx::AnchoredCtrl_t<QFrame> m_frame;
    bool m_scannedOnce = false;
    int m_timerId = 0;
    std::set<DeviceDialogListener_t*> m_listeners;
    QWidget* m_host = nullptr;
    int m_shownPanel = -1;
};

} // namespace gdx
