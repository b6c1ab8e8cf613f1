#pragma once
// A receiver enumerated on USB. Every operation opens its own link on the device path.

#include "gdx/GDX_Gps.h"
#include "ioa/IOA_DeviceRecord.h"

#include <string>

namespace gdx {

class UsbGps_t : public Gps_t {
public:
    explicit UsbGps_t(const ioa::DeviceRecord_t& record);

    const std::string& GetName() const override { return m_name; }
    std::uint32_t GetUnitId() override;
    glo::Time_t GetDateTime() override;
    std::vector<bio::ImageEntry_t> GetImageList() override;

    glo::AutoPtr_t<iol::Link_t> OpenLink() override;

    // Each runs its modal transfer dialog; a dialog that does not end with OK raises
    // gdx::IncompleteTransfer_t.
    void WriteImage(const bio::ImageEntry_t& image, const std::filesystem::path& bitmapPath) override;
    void WriteImages(const std::vector<bio::ImageEntry_t>& images, const std::filesystem::path& folder) override;
    void ReadImage(const bio::ImageEntry_t& image, const std::filesystem::path& bitmapPath) override;
    void ReadImages(const std::vector<bio::ImageEntry_t>& images, const std::filesystem::path& folder) override;
    void CaptureScreen(std::vector<unsigned char>& bitmapInfo, std::vector<unsigned char>& pixels) override;
    virtual const std::string& GetDevicePath() const { return m_devicePath; }
    void Transfer(int direction, const std::set<int>& types, gdb::Database_t& database) override;

private:
    std::string m_name;
    std::string m_devicePath;
};

} // namespace gdx
