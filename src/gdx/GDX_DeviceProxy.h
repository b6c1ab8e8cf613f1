#pragma once
// A handheld that another program of the maker describes in a status file in the temporary
// folder. The device only tells its name, data types and unit id, read afresh from the file each
// time; it transfers nothing.

#include "gdx/GDX_Device.h"

#include <filesystem>
#include <string>

namespace gdx {

// The temporary folder followed by "PathoryInfo.xml", computed once.
const std::filesystem::path& ProxyDescriptionPath();

class DeviceProxy_t : public Device_t {
public:
    // The file must exist (glo::Assert_t otherwise).
    explicit DeviceProxy_t(const std::filesystem::path& path);

    // The display name, else the product description up to " Software". A file that cannot be
    // read as a status document: glo::CommunicationsError_t with the failure's text.
    const std::string& GetName() const override;
    // {8, 9}.
    const std::set<int>& GetDataTypes() const override;
    std::uint32_t GetUnitId() override;

private:
    std::filesystem::path m_path;
    mutable std::string m_name;
};

} // namespace gdx
