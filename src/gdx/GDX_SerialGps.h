#pragma once
// A receiver that answered on a serial port. Queries run at 9600 baud on a link of their own.

#include "gdx/GDX_Gps.h"
#include "gdx/GDX_SettingsPanel.h"
#include "ioa/IOA_DeviceRecord.h"

#include <memory>
#include <string>

namespace gdx {

class SerialGps_t : public Gps_t {
public:
    static constexpr std::uint32_t QueryRate = 9600;
    // The settings panel's layout and its combo box of transfer rates.
    static constexpr std::uint32_t PanelTemplate = 8409;
    static constexpr std::uint32_t RateCombo = 8410;
    static constexpr std::uint32_t DefaultTransferRate = 115200;

    explicit SerialGps_t(const ioa::DeviceRecord_t& record);
    // Deletes the settings panel with its window.
    ~SerialGps_t() override;

    const std::string& GetName() const override { return m_name; }
    // Map images, image transfer, screen capture and the unit records use the transfer rate.
    bool HasSettings(const std::set<int>& requested) const override;
    bool HasSettingsForType(const int& type) const override;
    // The transfer-rate panel, made on the first call as a child of the parent and kept: the
    // five rates, the stored "SerialBaudRate" selected (else the first). Null when the user
    // interface installed no panels.
    QWidget* GetSettingsPanel(const std::set<int>& requested, QWidget* parent) override;
    std::uint32_t GetUnitId() override;
    glo::Time_t GetDateTime() override;
    std::vector<bio::ImageEntry_t> GetImageList() override;

    glo::AutoPtr_t<iol::Link_t> OpenLink() override;

    // Each runs its modal transfer dialog at the transfer rate; a dialog that does not end
    // with OK raises gdx::IncompleteTransfer_t.
    void WriteImage(const bio::ImageEntry_t& image, const std::filesystem::path& bitmapPath) override;
    void WriteImages(const std::vector<bio::ImageEntry_t>& images, const std::filesystem::path& folder) override;
    void ReadImage(const bio::ImageEntry_t& image, const std::filesystem::path& bitmapPath) override;
    void ReadImages(const std::vector<bio::ImageEntry_t>& images, const std::filesystem::path& folder) override;
    void CaptureScreen(std::vector<unsigned char>& bitmapInfo, std::vector<unsigned char>& pixels) override;
    // The rate the transfer threads negotiate: 115200 without a panel or a selection; else the
    // selected rate, which is stored as "SerialBaudRate" at once.
    virtual std::uint32_t GetTransferRate();
    virtual const std::string& GetPortName() const { return m_portName; }
    void Transfer(int direction, const std::set<int>& types, gdb::Database_t& database) override;

private:
    std::string m_name;
    std::string m_portName;
    std::unique_ptr<ComboPanel_t> m_panel;
};

} // namespace gdx
