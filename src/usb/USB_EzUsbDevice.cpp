/*
 * Opens one handle on a programmer through the os layer, sends its driver requests, and ends each
 * request in EndRequest. EndRequest turns a set abort event into glo::Terminate_t and a failed
 * request into EzUsbDeviceError_t. A map shared by every handle counts the raised shields by
 * device name under g_shieldLock, so AbortPipe on any handle of that name skips the abort while a
 * shield is up. Each handle also counts its own shields and the shields that hold fast; Watch and
 * EndRequest read these counts. Discovery tries each numbered name by opening and at once closing
 * a handle.
 */
#include "usb/USB_EzUsbDevice.h"

#include "bin/BIN_LittleEndian.h"
#include "glo/GLO_StringUtil.h"
#include "iou/IOU_Utilities.h"
#include "usb/USB_Exception.h"
#include "win/WIN_RegKey.h"

#include <cerrno>
#include <map>
#include <mutex>
#include <sstream>

namespace usb {

const std::string DataCardProgrammerPrefix = "krvl1200-";
const std::string AvtnCardProgrammerPrefix = "krvl1300-";

namespace {

// Names whose handles hold an abort shield: a pipe abort from another handle on the same
// programmer is held back while one is up. The lock also covers the abort itself, so that a
// shield raised after the check sees no abort land inside it.
std::mutex g_shieldLock;
// An entry exists only while its count is above zero: Release erases it at zero, so a count() of 1
// in AbortPipe means at least one shield is up on that name.
std::map<std::string, int>& Shielded()
{
    static std::map<std::string, int> shielded;
    return shielded;
}

} // namespace

EzUsbDevice_t::EzUsbDevice_t(thr::Event_t& abortEvent, const std::string& deviceName)
    : m_abortEvent(abortEvent), m_deviceName(deviceName)
{
    int error = 0;
    // The full device name goes in as the prefix: ListedProgrammerIds only tests what the name
    // starts with.
    const os::UsbIds_t ids = os::DcpSimulated() ? os::UsbIds_t{} : ListedProgrammerIds(deviceName);
    // A null handle means the open failed; `error` then holds the errno value that becomes the
    // exception's code.
    m_device = os::OpenDcpDevice(deviceName, ids, error);
    if (m_device == nullptr)
        throw EzUsbDeviceError_t(GLO_HERE, static_cast<std::uint32_t>(error));
}

EzUsbDevice_t::~EzUsbDevice_t() = default;

bool EzUsbDevice_t::Aborted(int error, const os::DcpWatch_t* watch)
{
    // A request that went well looked at the event as its answer came, after the programmer
    // had served it: that look stands for this one.
    if (error == 0 && watch != nullptr && watch->seen == os::DcpWatch_t::Seen_t::Clear)
        return false;
    // Otherwise the event is polled without waiting, so a stop set after the request's own look
    // still counts.
    return m_abortEvent.Wait(0);
}

os::DcpWatch_t EzUsbDevice_t::Watch() const
{
    os::DcpWatch_t watch;
    watch.fd = m_abortEvent.Descriptor();
    // A request is served whole, a stop or not, as long as the programmer answers; one that
    // holds fast waits for its answer up to the request time-out.
    watch.stopAfter = m_holdsFast > 0 ? -1 : StopGrace;
    return watch;
}

void EzUsbDevice_t::EndRequest(int error, const std::string& what, const std::string* diagnostic,
                               const os::DcpWatch_t* watch)
{
    // Under a shield a stop waits for the shield's end, unless it ended the request itself;
    // under one that holds fast it waits whatever ended the request.
    if (m_holdsFast == 0 && (m_shields == 0 || error != 0) && Aborted(error, watch))
        throw glo::Terminate_t(GLO_HERE);
    // A time-out is checked only after the stop, so a stopped request that also timed out ends in
    // glo::Terminate_t. The message names the request, e.g. "The programmer stopped answering:
    // bulk read on pipe 0".
    if (error == ETIMEDOUT) {
        std::string description = "The programmer stopped answering: " + what;
        if (diagnostic != nullptr)
            description += "\n" + *diagnostic;
        throw EzUsbDeviceError_t(GLO_HERE, static_cast<std::uint32_t>(error), description);
    }
    if (error != 0) {
        if (diagnostic != nullptr)
            throw EzUsbDeviceError_t(GLO_HERE, static_cast<std::uint32_t>(error), *diagnostic);
        throw EzUsbDeviceError_t(GLO_HERE, static_cast<std::uint32_t>(error));
    }
}

void EzUsbDevice_t::Request(std::uint32_t code, const void* in, std::size_t inSize, void* buffer, std::size_t size,
                            std::size_t& returned, const std::string& what, const std::string* diagnostic)
{
    os::DcpWatch_t watch = Watch();
    // The watch goes in by pointer, so the os layer can record what it saw of the event; Aborted
    // reads that record back.
    const int error = m_device->IoControl(code, in, inSize, buffer, size, returned, &watch);
    EndRequest(error, what, diagnostic, &watch);
}

void EzUsbDevice_t::BulkRead(std::uint32_t pipe, void* buffer, std::uint32_t length, std::uint32_t& bytesReturned)
{
    std::size_t returned = 0;
    bytesReturned = 0;
    os::DcpWatch_t watch = Watch();
    const int error = m_device->IoControl(os::DcpBulkRead, &pipe, sizeof pipe, buffer, length, returned, &watch);
    // The count is stored before EndRequest may throw, so a caller that catches the failure still
    // sees how many bytes moved.
    bytesReturned = static_cast<std::uint32_t>(returned);
    EndRequest(error, "bulk read on pipe " + std::to_string(pipe), nullptr, &watch);
}

void EzUsbDevice_t::BulkWrite(std::uint32_t pipe, const void* buffer, std::uint32_t length,
                              std::uint32_t& bytesReturned)
{
    std::size_t returned = 0;
    bytesReturned = 0;
    os::DcpWatch_t watch = Watch();
    const int error =
        m_device->IoControl(os::DcpBulkWrite, &pipe, sizeof pipe, const_cast<void*>(buffer), length, returned, &watch);
    bytesReturned = static_cast<std::uint32_t>(returned);
    EndRequest(error, "bulk write on pipe " + std::to_string(pipe), nullptr, &watch);
}

namespace {

// Byte 0 is the direction, 1 the vendor type and 2 the recipient; the request sits in byte 4, and
// value and index are little-endian at 6 and 8. For example, value 0x1234 puts 0x34 in byte 6 and
// 0x12 in byte 7.
void ControlBlock(std::uint8_t (&block)[os::DcpControlBlockSize], bool in, std::uint8_t request, std::uint16_t value,
                  std::uint16_t index)
{
    block[0] = in ? 1 : 0; // direction
    block[1] = 2;          // vendor
    block[2] = 0;          // to the device
    block[3] = 0;
    block[4] = request;
    block[5] = 0;
    bin::PutU16(&block[6], value);
    bin::PutU16(&block[8], index);
}

std::string VendorName(std::uint8_t request)
{
    return "vendor request " + std::to_string(request);
}

} // namespace

// Only used when a request failed: its text names the handle and request and dumps `length` bytes
// of the buffer as they stand after the call.
std::string EzUsbDevice_t::VendorDiagnostic(std::uint8_t request, const void* buffer, std::uint32_t length,
                                            std::uint16_t value, std::uint16_t index) const
{
    std::ostringstream text;
    text << "Device Name: " << m_deviceName << "\nHandle: " << (m_device != nullptr ? "Valid" : "Invalid")
         << "\nRequest: " << std::hex << static_cast<unsigned>(request) << "\nBuffer: \n";
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    if (bytes != nullptr)
        glo::HexDump(bytes, bytes + length, text);
    // The stream stays in hexadecimal: the size, value and index follow in it.
    text << std::hex << "Buffer Size: " << length << "\nValue: " << value << "\nIndex: " << index;
    return text.str();
}

std::uint32_t EzUsbDevice_t::VendorRequestIn(std::uint8_t request, void* buffer, std::uint32_t length,
                                             std::uint16_t value, std::uint16_t index)
{
    std::uint8_t block[os::DcpControlBlockSize];
    ControlBlock(block, true, request, value, index);
    std::size_t returned = 0;
    os::DcpWatch_t watch = Watch();
    const int error = m_device->IoControl(os::DcpVendorRequest, block, sizeof block, buffer, length, returned, &watch);
    // The diagnostic is built only on failure, so a request that succeeds costs no hex dump;
    // EndRequest gets a null pointer otherwise.
    const std::string diagnostic = error != 0 ? VendorDiagnostic(request, buffer, length, value, index) : "";
    EndRequest(error, VendorName(request), error != 0 ? &diagnostic : nullptr, &watch);
    return static_cast<std::uint32_t>(returned);
}

std::uint32_t EzUsbDevice_t::VendorRequestOut(std::uint8_t request, const void* buffer, std::uint32_t length,
                                              std::uint16_t value, std::uint16_t index)
{
    std::uint8_t block[os::DcpControlBlockSize];
    ControlBlock(block, false, request, value, index);
    std::size_t returned = 0;
    // Out requests pass no diagnostic, so their failures carry only the code, plus the name on a
    // time-out.
    Request(os::DcpVendorRequest, block, sizeof block, const_cast<void*>(buffer), length, returned, VendorName(request));
    return static_cast<std::uint32_t>(returned);
}

void EzUsbDevice_t::AbortPipe(std::uint32_t pipe)
{
    // A skipped abort leaves `error` at 0, so EndRequest then only looks at the stop.
    int error = 0;
    {
        // The abort is sent with the lock held, so a shield cannot be raised between the check and
        // the abort.
        std::lock_guard<std::mutex> guard(g_shieldLock);
        if (Shielded().count(m_deviceName) == 0) {
            std::size_t returned = 0;
            // No watch is passed, so EndRequest's stop check polls the event directly.
            error = m_device->IoControl(os::DcpAbortPipe, &pipe, sizeof pipe, nullptr, 0, returned);
        }
    }
    EndRequest(error, "pipe abort", nullptr);
}

void EzUsbDevice_t::CheckStop()
{
    // Polled whatever the shields, so a step begins only when no stop is pending.
    if (m_abortEvent.Wait(0))
        throw glo::Terminate_t(GLO_HERE);
}

void EzUsbDevice_t::ResetDevice()
{
    std::size_t returned = 0;
    Request(os::DcpResetDevice, nullptr, 0, nullptr, 0, returned, "device reset");
}

// Both counts rise under the lock: the per-name count for AbortPipe on other handles, and the
// handle's own count for EndRequest.
EzUsbDevice_t::AbortShield_t::AbortShield_t(EzUsbDevice_t& device) : m_device(&device)
{
    std::lock_guard<std::mutex> guard(g_shieldLock);
    ++Shielded()[device.m_deviceName];
    ++device.m_shields;
}

EzUsbDevice_t::AbortShield_t::~AbortShield_t()
{
    Release();
}

// Clearing m_device makes a second call do nothing, so the destructor after Lift releases nothing
// twice.
void EzUsbDevice_t::AbortShield_t::Release() noexcept
{
    if (m_device == nullptr)
        return;
    std::lock_guard<std::mutex> guard(g_shieldLock);
    auto& shielded = Shielded();
    if (auto it = shielded.find(m_device->m_deviceName); it != shielded.end() && --it->second == 0)
        shielded.erase(it);
    --m_device->m_shields;
    if (m_holdingFast)
        --m_device->m_holdsFast;
    m_device = nullptr;
}

// Counts at most once per shield, however often it is called; after Release it fails the check.
void EzUsbDevice_t::AbortShield_t::HoldFast()
{
    GLO_VERIFY(m_device != nullptr);
    if (!m_holdingFast) {
        m_holdingFast = true;
        ++m_device->m_holdsFast;
    }
}

// The device pointer is kept before Release clears it. The stop is raised only when no other
// shield remains on this handle, so with nested shields only the last one lifted throws the
// deferred stop.
void EzUsbDevice_t::AbortShield_t::Lift()
{
    EzUsbDevice_t* device = m_device;
    Release();
    if (device != nullptr && device->m_shields == 0 && device->m_abortEvent.Wait(0))
        throw glo::Terminate_t(GLO_HERE);
}

// Each handle is closed again at the end of the try block. Only EzUsbDeviceError_t is passed over;
// for example, "krvl1200-0" through "krvl1200-31" are tried.
std::vector<std::string> FindDevicesByPrefix(thr::Event_t& abortEvent, const std::string& prefix)
{
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i < MaxProgrammers; ++i) {
        const std::string name = prefix + std::to_string(i);
        try {
            EzUsbDevice_t device(abortEvent, name);
        } catch (const EzUsbDeviceError_t&) {
            continue;
        }
        names.push_back(name);
    }
    return names;
}

std::vector<std::string> FindDataCardProgrammers(thr::Event_t& abortEvent)
{
    return FindDevicesByPrefix(abortEvent, DataCardProgrammerPrefix);
}

std::vector<std::string> FindAvtnCardProgrammers(thr::Event_t& abortEvent)
{
    return FindDevicesByPrefix(abortEvent, AvtnCardProgrammerPrefix);
}

os::UsbIds_t ListedProgrammerIds(const std::string& prefix)
{
    os::UsbIds_t ids;
    // rfind at position 0 tests whether the name starts with the prefix; a name matching neither
    // prefix gets an empty list.
    const bool aviation = prefix.rfind(AvtnCardProgrammerPrefix, 0) == 0;
    if (!aviation && prefix.rfind(DataCardProgrammerPrefix, 0) != 0)
        return ids;
    try {
        // A missing company key, or a RegError_t from a missing subkey below it, gives an empty
        // list.
        if (!win::CompanyMachineKeyExists())
            return ids;
        const win::RegKey_t key(win::CompanyMachineKey(), aviation ? "AvtnCardProgrammers" : "DataCardProgrammers");
        const std::uint32_t count = key.GetValueCount();
        for (std::uint32_t i = 0; i < count; ++i) {
            std::pair<std::uint16_t, std::uint16_t> id;
            // Only the value names are parsed; the values' data is never read, and a name
            // ParseUsbId rejects is skipped.
            if (iou::ParseUsbId(key.GetValueName(i), id))
                ids.push_back(id);
        }
    } catch (const win::RegError_t&) {
        // No key: no programmer is listed.
    }
    return ids;
}

} // namespace usb
