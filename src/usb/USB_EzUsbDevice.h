#pragma once
// One open handle on a data-card programmer through its general-purpose USB driver: the
// driver's six requests (open, bulk read, bulk write, vendor request, pipe abort, device
// reset), each ending by a look at the owner's abort event, and the discovery of attached
// programmers by name.

#include "glo/GLO_NonCopyable.h"
#include "os/OS_DcpDevice.h"
#include "thr/THR_Event.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace usb {

// A programmer's name is one of these prefixes followed by its number, 0 to 31, in decimal.
extern const std::string DataCardProgrammerPrefix; // "krvl1200-"
extern const std::string AvtnCardProgrammerPrefix; // "krvl1300-"
inline constexpr std::uint32_t MaxProgrammers = 32;

// Pipe 0 carries card data to the host, pipe 1 from it.
inline constexpr std::uint32_t PipeIn = 0;
inline constexpr std::uint32_t PipeOut = 1;

class EzUsbDevice_t : glo::NonCopyable_t {
public:
    // Opens the programmer; usb::EzUsbDeviceError_t when it cannot (nothing stays open). The
    // abort event stays the caller's.
    EzUsbDevice_t(thr::Event_t& abortEvent, const std::string& deviceName);
    virtual ~EzUsbDevice_t();

    // Every request below ends the same way: glo::Terminate_t when the abort event is set
    // (whatever the request's own result), else usb::EzUsbDeviceError_t when the request
    // failed, else it returns. A request still waiting for its answer StopGrace after the abort
    // event is set ends (a stalled programmer holds no stop back), and any request ends after
    // the programmer's request time-out (os::DcpRequestTimeout) with usb::EzUsbDeviceError_t
    // (ETIMEDOUT) saying that the programmer stopped answering. An AbortShield_t (below)
    // defers the stop.
    void BulkRead(std::uint32_t pipe, void* buffer, std::uint32_t length, std::uint32_t& bytesReturned);
    void BulkWrite(std::uint32_t pipe, const void* buffer, std::uint32_t length, std::uint32_t& bytesReturned);
    // Vendor requests with their data stage; the bytes that came or went.
    std::uint32_t VendorRequestIn(std::uint8_t request, void* buffer, std::uint32_t length, std::uint16_t value,
                                  std::uint16_t index);
    std::uint32_t VendorRequestOut(std::uint8_t request, const void* buffer, std::uint32_t length,
                                   std::uint16_t value, std::uint16_t index);
    // Ends the transfers waiting on the pipe, whichever handle on the programmer started them
    // (but not while that handle holds an AbortShield_t).
    void AbortPipe(std::uint32_t pipe);
    void ResetDevice();

    const std::string& GetDeviceName() const noexcept { return m_deviceName; }

    // glo::Terminate_t when the abort event is set: a step that must not be cut in two looks
    // before it begins, so that a stop already asked for begins none.
    void CheckStop();

    // While one is held, neither the abort event nor another handle's pipe abort stops this
    // handle's requests as long as the programmer answers: steps that had better not be cut in
    // two (moving the bad-block table aside and back) run whole. A request the programmer
    // leaves unanswered StopGrace after the abort event is set still ends in glo::Terminate_t,
    // unless the shield holds fast. Lift raises glo::Terminate_t when the event was set meanwhile.
    static constexpr int StopGrace = 500;
    class AbortShield_t : glo::NonCopyable_t {
    public:
        explicit AbortShield_t(EzUsbDevice_t& device);
        ~AbortShield_t();
        // From here to the shield's end a stop ends no request, however late the programmer
        // answers: only the request time-out or the programmer's own failure ends one, and
        // raises as such. For steps that hold card contents in memory alone meanwhile, which a
        // stop would lose.
        void HoldFast();
        void Lift();

    private:
        void Release() noexcept;
        EzUsbDevice_t* m_device;
        bool m_holdingFast = false;
    };

private:
    // One request; `what` names it in the failure of a programmer that stopped answering.
    void Request(std::uint32_t code, const void* in, std::size_t inSize, void* buffer, std::size_t size,
                 std::size_t& returned, const std::string& what, const std::string* diagnostic = nullptr);
    os::DcpWatch_t Watch() const;
    // Whether the abort event is set as the request ends; `watch` is what the request saw.
    bool Aborted(int error, const os::DcpWatch_t* watch);
    void EndRequest(int error, const std::string& what, const std::string* diagnostic,
                    const os::DcpWatch_t* watch = nullptr);
    std::string VendorDiagnostic(std::uint8_t request, const void* buffer, std::uint32_t length, std::uint16_t value,
                                 std::uint16_t index) const;

    thr::Event_t& m_abortEvent;
    std::unique_ptr<os::DcpDevice_t> m_device;
    std::string m_deviceName;
    int m_shields = 0;
    int m_holdsFast = 0; // shields that hold fast
};

// The names, in number order, of the programmers with the prefix that open now. All 32
// numbers are tried; a name that does not open is passed over. A stop propagates.
std::vector<std::string> FindDevicesByPrefix(thr::Event_t& abortEvent, const std::string& prefix);
std::vector<std::string> FindDataCardProgrammers(thr::Event_t& abortEvent);
std::vector<std::string> FindAvtnCardProgrammers(thr::Event_t& abortEvent);

// The USB ids that make a device a programmer of the prefix's kind: the value names
// "vvvv:pppp" of the machine key Software\Korvel\DataCardProgrammers (aviation:
// AvtnCardProgrammers). Names that do not read so are passed over; no key lists none.
os::UsbIds_t ListedProgrammerIds(const std::string& prefix);

} // namespace usb
