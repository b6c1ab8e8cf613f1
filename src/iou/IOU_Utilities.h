#pragma once
// The receivers attached over USB, each opened once to learn its unit id, product data and
// capabilities.

#include "ioa/IOA_DeviceRecord.h"
#include "os/OS_UsbDevice.h"

#include <cstdint>
#include <map>
#include <string>

namespace iou {

// Every attached receiver, by unit id in ascending order; of two with one unit id the one
// listed later is kept. A receiver that cannot be opened, stays silent or fails its
// application channel is left out; one whose driver is newer than the link raises
// iou::FutureApi_t and ends the enumeration. Blocks a little over 3 s per silent receiver.
std::map<std::uint32_t, ioa::DeviceRecord_t> EnumerateReceivers();

// The USB ids that make a device a receiver: the value names "vvvv:pppp" (hexadecimal) of the
// machine key Software\Korvel\UsbReceivers. Names that do not read so are passed over.
os::UsbIds_t ListedReceiverIds();
// "vvvv:pppp" -> ids; false when the text is not of that form.
bool ParseUsbId(const std::string& text, std::pair<std::uint16_t, std::uint16_t>& id);

} // namespace iou
