#pragma once
// The unit-selection page: the user picks the receiver in the embedded device selection dialog,
// and Next reads its image list.

#include "app/qt/PropertyPage.h"
#include "gdx/GDX_Device.h"
#include "gdx/qt/GDX_DeviceDialog.h"

namespace app {

inline constexpr std::uint32_t UnitSelectionPageTemplate = 133;
inline constexpr unsigned ItemDevicePlaceholder = 1009;
inline constexpr std::uint32_t UnitSelectionHeadingString = 9712;
inline constexpr std::uint32_t UnitSelectionTextString = 9713;

class UnitSelectionPage_t : public PropertyPage_t, public gdx::DeviceDialogListener_t {
public:
    // The dialog offers every device with image transfer or screen capture.
    UnitSelectionPage_t();
    ~UnitSelectionPage_t() override;

    bool OnInitDialog() override;
    bool OnSetActive() override;
    // A receiver that only captures the screen goes on at once; one with images goes on once
    // its image list is read and not empty (strings 5793, 8610 and 2017 otherwise).
    int OnWizardNext() override;
    // Back and Next with a device selected, else Back alone.
    void OnDeviceChanged() override;

    gdx::DeviceDialog_t& GetDeviceDialog() noexcept { return m_dialog; }

protected:
    void BuildLayout() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The dialog's top-left corner on the placeholder's.
    void PlaceDialog();

    gdx::DeviceDialog_t m_dialog;
};

} // namespace app
