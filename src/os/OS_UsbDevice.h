#pragma once
// The receiver's USB driver: the requests a USB link makes of it (driver API version, packet
// size), interrupt-in reads of up to 64 bytes, bulk reads and writes. Every transfer waits
// together with an abort descriptor and under a time-out; either one cancels it.
//
// Two back-ends. With PICORA_USB_SIM naming a folder, each Unix socket in it is one attached
// receiver that a simulated peer serves (the wire is described in OS_UsbSim.cpp), and only
// those are listed. Otherwise libusb-1.0: a device is a receiver when its vendor and product
// ids are among those the caller names and one interface of it has an interrupt-in, a bulk-in
// and a bulk-out endpoint. Its path is "usb:<bus>-<port>[.<port>...]", stable while it stays
// plugged into the same port.
//
// Results are 0 or an errno value: ETIMEDOUT (time ran out), ECANCELED (the abort descriptor
// became readable), ENODEV (the receiver is gone), EBUSY (another program holds it), EIO.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace os {

// Driver requests, by the codes the program has always used for them.
inline constexpr std::uint32_t UsbRequestApiVersion = 0x222000; // u32
inline constexpr std::uint32_t UsbRequestPacketSize = 0x222144; // u16
inline constexpr std::uint32_t UsbRequestInterrupt = 0x222140;  // up to 64 bytes

enum class UsbPipe_t { Interrupt, BulkIn, BulkOut };

struct UsbResult_t {
    int error = 0;          // 0 or an errno value
    std::size_t count = 0;  // bytes moved
    bool started = true;    // false: the transfer could not even be started
};

class UsbDevice_t {
public:
    virtual ~UsbDevice_t() = default;

    // A request that completes at once: up to `size` bytes of its answer into `out`;
    // `returned` is the answer's length.
    virtual int Control(std::uint32_t code, void* out, std::size_t size, std::size_t& returned) = 0;

    // Reads (Interrupt, BulkIn) or writes (BulkOut) one transfer. A read ends when `size` bytes
    // have come or the receiver's message ended (a short or zero-length packet); a write of 0
    // bytes sends a zero-length packet. `timeout` in milliseconds, -1 without limit; a
    // readable `abortFd` (-1: none) cancels the transfer with ECANCELED. Transfers on
    // different pipes may run on different threads at once.
    virtual UsbResult_t Transfer(UsbPipe_t pipe, void* buffer, std::size_t size, int timeout, int abortFd) = 0;

    // Bulk-out writes of `size` bytes in order, `piece` bytes each but the last, then with
    // `zeroLength` a zero-length packet; each write waits as Transfer does. Ends at the first
    // write that fails or comes up short; `count` is the bytes written until then.
    virtual UsbResult_t WritePieces(const void* buffer, std::size_t size, std::size_t piece, bool zeroLength,
                                    int timeout, int abortFd)
    {
        auto* bytes = static_cast<std::uint8_t*>(const_cast<void*>(buffer));
        std::size_t at = 0;
        do {
            const std::size_t length = std::min(size - at, piece);
            const UsbResult_t result = Transfer(UsbPipe_t::BulkOut, bytes + at, length, timeout, abortFd);
            if (result.error != 0 || !result.started || result.count != length)
                return {result.error, at + result.count, result.started};
            at += length;
        } while (at < size);
        if (!zeroLength)
            return {0, at, true};
        const UsbResult_t end = Transfer(UsbPipe_t::BulkOut, nullptr, 0, timeout, abortFd);
        return {end.error, at, end.started};
    }
};

using UsbIds_t = std::vector<std::pair<std::uint16_t, std::uint16_t>>; // vendor, product

// True when PICORA_USB_SIM names the folder of simulated receivers.
bool UsbSimulated();

// The device paths of the attached receivers, in a stable order. Nothing attached, or no USB on
// the machine, is an empty list and no failure. A device path is a name, not a file: libusb's
// "usb:..." or, for a simulated receiver, its socket's path as the file system holds it.
std::vector<std::string> ListUsbReceivers(const UsbIds_t& ids);

// Opens a receiver that no one else holds; null with `error` set when it cannot.
std::unique_ptr<UsbDevice_t> OpenUsbReceiver(const std::string& devicePath, int& error);

// The back-ends behind the two functions above.
std::vector<std::filesystem::path> ListSimulatedUsbReceivers(const std::filesystem::path& folder);
std::unique_ptr<UsbDevice_t> OpenSimulatedUsbReceiver(const std::filesystem::path& socket, int& error);
std::vector<std::string> ListLibusbReceivers(const UsbIds_t& ids);
std::unique_ptr<UsbDevice_t> OpenLibusbReceiver(const std::string& path, int& error);

} // namespace os
