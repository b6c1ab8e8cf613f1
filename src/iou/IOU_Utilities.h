#pragma once
// The receivers attached over USB, each opened once to learn its unit id, product data and
// capabilities.

#include "ioa/IOA_DeviceRecord.h"
#include "os/OS_UsbDevice.h"
#include "thr/THR_Event.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace iou {

// Told what the enumeration passes over, one line of text at a time.
using EnumerationReport_t = std::function<void(const std::string& text)>;

// Every attached receiver, by unit id in ascending order; of two with one unit id the one
// listed later is kept, and both are reported. A receiver that stays silent or fails its
// application channel is left out; one that cannot be opened is left out and reported with the
// reason (by default on standard error), so that a receiver the user may not open does not
// simply look absent. One whose driver is newer than the link raises iou::FutureApi_t and ends
// the enumeration. Blocks a little over 3 s per silent receiver, unless `abort` is set (Ctrl-C
// on the command line): then the receiver being asked is left at once, and no other is opened.
std::map<std::uint32_t, ioa::DeviceRecord_t> EnumerateReceivers(const EnumerationReport_t& report = {},
                                                                const thr::Event_t* abort = nullptr);

// Why a receiver could not be opened, for the report: the device path (the system's bytes, shown
// as a text of the program), the reason and, where the user can change it, where the README
// says how.
std::string CannotOpenText(const std::string& path, int error);

// The USB ids that make a device a receiver: the value names "vvvv:pppp" (hexadecimal) of the
// machine key Software\Korvel\UsbReceivers. Names that do not read so are passed over.
os::UsbIds_t ListedReceiverIds();
// "vvvv:pppp" -> ids; false when the text is not of that form.
bool ParseUsbId(const std::string& text, std::pair<std::uint16_t, std::uint16_t>& id);

} // namespace iou
