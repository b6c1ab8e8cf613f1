#pragma once
// The data-card programmer's general-purpose USB driver: a programmer opened by its name
// ("krvl1200-<n>", "krvl1300-<n>") takes the driver's requests as they are, by their control
// codes: bulk read and write on a numbered pipe, a vendor request described by the driver's
// 10-byte control block, abort of a pipe and reset of the device. Requests are synchronous.
// A transfer the programmer does not serve ends when its pipe is aborted, from any thread, or
// at the request time-out, as every request does.
//
// Opens of one name in one process share the programmer, so that a second open (a progress
// monitor's) can abort the pipes on which the first waits. Another process holding it is EBUSY.
//
// Two back-ends. With PICORA_DCP_SIM naming a folder, each Unix socket there named like a
// programmer is one, served by a simulated programmer (the wire is described in OS_DcpSim.cpp).
// Otherwise libusb-1.0: the programmers are the attached devices whose vendor and product ids
// the caller lists, numbered from 0 in bus and port order; pipe 0 is the first bulk-in
// endpoint, pipe 1 the first bulk-out endpoint of the first interface setting that has both.
//
// Results are 0 or an errno value: ECANCELED (the pipe was aborted), ENOENT (no such
// programmer), ENODEV (it is gone), EBUSY (held elsewhere), EPIPE (the programmer refused the
// request), ETIMEDOUT (the request went unanswered for the request time-out), EINVAL (a
// malformed request), EIO.

#include "os/OS_UsbDevice.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace os {

// The driver's control codes.
inline constexpr std::uint32_t DcpBulkRead = 0x22204E;      // in: u32 pipe; out: the data
inline constexpr std::uint32_t DcpBulkWrite = 0x222051;     // in: u32 pipe; out: the data sent
inline constexpr std::uint32_t DcpVendorRequest = 0x222059; // in: control block; out: data stage
inline constexpr std::uint32_t DcpAbortPipe = 0x22203D;     // in: u32 pipe
inline constexpr std::uint32_t DcpResetDevice = 0x222031;   // nothing

// The vendor-request control block, the driver's layout.
//   0 u8 direction (0 host to device, 1 device to host)   1 u8 request type (2 vendor)
//   2 u8 recipient (0 device)   3 u8 reserved type bits   4 u8 request   5 u8 unused
//   6 u16 LE value   8 u16 LE index
inline constexpr std::size_t DcpControlBlockSize = 10;

// Pipe numbers of the programmer: 0 bulk in (card to host), 1 bulk out.
inline constexpr std::uint32_t DcpPipeCount = 2;

// How long any request may go unanswered, in milliseconds (5000 unless a test shortens it): a
// programmer that stops answering ends the request with ETIMEDOUT.
int DcpRequestTimeout() noexcept;
void SetDcpRequestTimeout(int milliseconds) noexcept;

// A descriptor that a request looks at when its answer comes (the caller's abort event), so
// that the caller learns whether it was readable then without a look of its own. Unknown when
// the request made no such look. With `stopAfter` 0 or more, a request still waiting for its
// answer once the descriptor is readable ends that many milliseconds later with ECANCELED
// (where the back-end can end it so).
struct DcpWatch_t {
    enum class Seen_t { Unknown, Clear, Set };
    int fd = -1;
    Seen_t seen = Seen_t::Unknown;
    int stopAfter = -1;
};

class DcpDevice_t {
public:
    virtual ~DcpDevice_t() = default;

    // One request as DeviceIoControl takes it: the input block (a u32 pipe number in host
    // order, the control block, or nothing) and the caller's buffer; `returned` is the number
    // of bytes moved through the buffer. `watch` (may be null) is looked at as said above.
    virtual int IoControl(std::uint32_t code, const void* in, std::size_t inSize, void* buffer, std::size_t size,
                          std::size_t& returned, DcpWatch_t* watch) = 0;
    int IoControl(std::uint32_t code, const void* in, std::size_t inSize, void* buffer, std::size_t size,
                  std::size_t& returned)
    {
        return IoControl(code, in, inSize, buffer, size, returned, nullptr);
    }
};

// True when PICORA_DCP_SIM names the folder of simulated programmers.
bool DcpSimulated();

// Opens the programmer called `name`; `ids` says which USB devices are programmers of that
// name's kind (the simulated back-end needs none). Null with `error` set when it cannot.
std::unique_ptr<DcpDevice_t> OpenDcpDevice(const std::string& name, const UsbIds_t& ids, int& error);

} // namespace os
