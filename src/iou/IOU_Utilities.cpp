#include "iou/IOU_Utilities.h"

#include "ioa/IOA_Channel.h"
#include "iou/IOU_UsbLink.h"
#include "thr/THR_Event.h"
#include "win/WIN_RegKey.h"

#include <cctype>

namespace iou {

bool ParseUsbId(const std::string& text, std::pair<std::uint16_t, std::uint16_t>& id)
{
    if (text.size() != 9 || text[4] != ':')
        return false;
    auto hex = [&](std::size_t at, std::uint16_t& out) {
        out = 0;
        for (std::size_t i = at; i < at + 4; ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (!std::isxdigit(c))
                return false;
            out = static_cast<std::uint16_t>(out * 16 + (std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10));
        }
        return true;
    };
    return hex(0, id.first) && hex(5, id.second);
}

os::UsbIds_t ListedReceiverIds()
{
    os::UsbIds_t ids;
    try {
        if (!win::CompanyMachineKeyExists())
            return ids;
        const win::RegKey_t key(win::CompanyMachineKey(), "UsbReceivers");
        const std::uint32_t count = key.GetValueCount();
        for (std::uint32_t i = 0; i < count; ++i) {
            std::pair<std::uint16_t, std::uint16_t> id;
            if (ParseUsbId(key.GetValueName(i), id))
                ids.push_back(id);
        }
    } catch (const std::exception&) {
        // No key: no receiver is listed.
    }
    return ids;
}

std::map<std::uint32_t, ioa::DeviceRecord_t> EnumerateReceivers()
{
    std::map<std::uint32_t, ioa::DeviceRecord_t> found;
    const std::vector<std::string> paths = os::ListUsbReceivers(os::UsbSimulated() ? os::UsbIds_t{} : ListedReceiverIds());
    for (const std::string& path : paths) {
        try {
            const thr::Event_t abort(true, false);
            UsbLink_t link(abort, path);
            ioa::Channel_t channel(link);
            const std::uint32_t unitId = link.GetUnitId();
            found[unitId] = ioa::DeviceRecord_t{path, channel.GetDisplayName("Unit ID " + std::to_string(unitId)),
                                                channel.GetProtocols(), channel.GetProductData()};
        } catch (const FutureApi_t&) {
            throw;
        } catch (...) {
            // This receiver is left out.
        }
    }
    return found;
}

} // namespace iou
