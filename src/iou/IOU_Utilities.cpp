/*
 * Finds the attached USB receivers and describes each one. The ids come from value names under a
 * machine registry key, unless USB is simulated. Each device path is opened as a link with an
 * application channel, which yields its unit id, display name, protocols and product data; the
 * results are collected by unit id. Open failures are worded by CannotOpenText and reported
 * through the caller's callback or on standard error.
 */
#include "iou/IOU_Utilities.h"

#include "glo/GLO_StringConv.h"
#include "ioa/IOA_Channel.h"
#include "iou/IOU_UsbLink.h"
#include "os/OS_Tasks.h"
#include "thr/THR_Event.h"
#include "win/WIN_RegKey.h"

#include <cctype>
#include <cerrno>
#include <cstdio>

namespace iou {

bool ParseUsbId(const std::string& text, std::pair<std::uint16_t, std::uint16_t>& id)
{
    // The form is exactly four hex digits, a colon and four hex digits.
    if (text.size() != 9 || text[4] != ':')
        return false;
    auto hex = [&](std::size_t at, std::uint16_t& out) {
        out = 0;
        for (std::size_t i = at; i < at + 4; ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (!std::isxdigit(c))
                return false;
            // Each digit shifts the value four bits left, so four digits always fit in 16 bits:
            // "1a2B" gives 0x1, 0x1a, 0x1a2 and then 0x1a2b.
            out = static_cast<std::uint16_t>(out * 16 + (std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10));
        }
        return true;
    };
    // If the first half fails, the second is never parsed, but id.first may already have been
    // overwritten.
    return hex(0, id.first) && hex(5, id.second);
}

os::UsbIds_t ListedReceiverIds()
{
    os::UsbIds_t ids;
    // Any registry failure ends the loop and returns the ids gathered so far, which may be none.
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

std::string CannotOpenText(const std::string& path, int error)
{
    std::string reason;
    switch (error) {
    case EACCES:
    case EPERM:
        reason = "permission denied (the section \"USB receivers\" of the README says how to allow it)";
        break;
    case EBUSY:
        reason = "it is busy: another program holds it";
        break;
    default:
        reason = os::ErrorText(error);
        break;
    }
    return "the USB receiver " + glo::PathText(path) + " cannot be opened: " + reason;
}

std::map<std::uint32_t, ioa::DeviceRecord_t> EnumerateReceivers(const EnumerationReport_t& report,
                                                                const thr::Event_t* abort)
{
    const auto tell = [&](const std::string& text) {
        if (report)
            report(text);
        else
            std::fprintf(stderr, "Picora: %s\n", glo::ToTerminal(text).c_str());
    };
    std::map<std::uint32_t, ioa::DeviceRecord_t> found;
    const std::vector<std::string> paths = os::ListUsbReceivers(os::UsbSimulated() ? os::UsbIds_t{} : ListedReceiverIds());
    // When the caller gives no abort event, this event, which is never set, is passed to each link
    // instead.
    const thr::Event_t never(true, false);
    for (const std::string& path : paths) {
        if (abort != nullptr && abort->IsSet())
            break;
        try {
            // The link and channel live only for this iteration, so each receiver is closed before
            // the next one is opened.
            UsbLink_t link(abort != nullptr ? *abort : never, path);
            ioa::Channel_t channel(link);
            const std::uint32_t unitId = link.GetUnitId();
            if (const auto earlier = found.find(unitId); earlier != found.end())
                tell("the USB receivers " + glo::PathText(earlier->second.portName) + " and " + glo::PathText(path) +
                     " both have unit id " + std::to_string(unitId) + "; " + glo::PathText(path) + " is used");
            // Assigning by key lets the later path replace the earlier one for a duplicate unit
            // id.
            found[unitId] = ioa::DeviceRecord_t{path, channel.GetDisplayName("Unit ID " + std::to_string(unitId)),
                                                channel.GetProtocols(), channel.GetProductData()};
        } catch (const FutureApi_t&) {
            // Only this failure ends the whole enumeration; every other failure skips just this
            // receiver.
            throw;
        } catch (const CannotOpen_t& failure) {
            tell(CannotOpenText(path, failure.GetError()));
        } catch (...) {
            // A receiver that does not answer as a receiver is left out.
        }
    }
    return found;
}

} // namespace iou
