#include "usb/USB_DataCardDevice.h"

#include "usb/USB_Exception.h"

namespace usb {

namespace {

void PutBe32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

std::uint32_t GetBe32(const std::uint8_t* p)
{
    return (static_cast<std::uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

// The offset must be a multiple of the unit (a power of two).
void CheckAligned(std::uint32_t offset, std::uint32_t unit)
{
    if ((offset & (unit - 1)) != 0)
        throw glo::Exception_t(GLO_HERE);
}

// The read and write set-up: chip, address bytes, offset, page size.
void SendTransferSetup(DataCardDevice_t& device, std::uint8_t request, std::uint8_t chip, std::uint32_t offset,
                       std::uint8_t addressBytes, std::uint32_t pageSize)
{
    CheckAligned(offset, pageSize & 0x7FFFFFFFu);
    std::uint8_t setup[10];
    setup[0] = chip;
    setup[1] = addressBytes;
    PutBe32(setup + 2, offset);
    PutBe32(setup + 6, pageSize);
    device.VendorRequestOut(request, setup, sizeof setup, 0, 0);
}

} // namespace

DataCardDevice_t::DataCardDevice_t(thr::Event_t& abortEvent, const std::string& deviceName)
    : EzUsbDevice_t(abortEvent, deviceName)
{
}

void DataCardDevice_t::ReadPipe(void* buffer, std::uint32_t length, std::uint32_t& bytesReturned)
{
    BulkRead(PipeIn, buffer, length, bytesReturned);
}

void DataCardDevice_t::WritePipe(const void* buffer, std::uint32_t length, std::uint32_t& bytesReturned)
{
    BulkWrite(PipeOut, buffer, length, bytesReturned);
}

void DataCardDevice_t::StartRead(std::uint8_t chip, std::uint32_t offset, std::uint8_t addressBytes,
                                 std::uint32_t pageSize, bool readFlag)
{
    SendTransferSetup(*this, RequestStartRead, chip, offset, addressBytes,
                      readFlag ? pageSize : (pageSize | 0x80000000u));
}

void DataCardDevice_t::EndRead()
{
    VendorRequestOut(RequestEndRead, nullptr, 0, 0, 0);
}

CardId_t DataCardDevice_t::ReadCardId()
{
    CardId_t identity{};
    const std::uint32_t got = VendorRequestIn(RequestCardId, identity.data(), identity.size(), 0, 0);
    if (got != identity.size())
        throw Exception_t(GLO_HERE, "Card identity of " + std::to_string(got) + " bytes, 4 expected");
    return identity;
}

void DataCardDevice_t::StartWrite(std::uint8_t chip, std::uint32_t offset, std::uint8_t addressBytes,
                                  std::uint32_t pageSize)
{
    SendTransferSetup(*this, RequestStartWrite, chip, offset, addressBytes, pageSize);
}

void DataCardDevice_t::EndWrite()
{
    VendorRequestOut(RequestEndWrite, nullptr, 0, 0, 0);
}

void DataCardDevice_t::EraseBlocks(std::uint8_t chip, std::uint32_t offset, std::uint8_t rowAddressBytes,
                                   std::uint32_t count, std::uint32_t blockSize)
{
    CheckAligned(offset, blockSize);
    std::uint8_t setup[14];
    setup[0] = chip;
    setup[1] = rowAddressBytes;
    PutBe32(setup + 2, offset);
    PutBe32(setup + 6, count);
    PutBe32(setup + 10, blockSize);
    VendorRequestOut(RequestErase, setup, sizeof setup, 0, 0);
}

bool IsEraseStatus(const std::uint8_t* status, std::uint32_t chip, std::uint32_t ordinal)
{
    return GetBe32(status) == EraseStatusTag && GetBe32(status + 4) == chip && GetBe32(status + 8) == ordinal;
}

void DataCardDevice_t::CheckEraseStatus(std::uint32_t chip, std::uint32_t ordinal)
{
    std::uint8_t status[EraseStatusSize];
    std::uint32_t got = 0;
    ReadPipe(status, sizeof status, got);
    if (got != sizeof status)
        throw Exception_t(GLO_HERE, "Erase status of " + std::to_string(got) + " bytes, 12 expected");
    if (!IsEraseStatus(status, chip, ordinal))
        throw glo::Exception_t(GLO_HERE);
}

void DataCardDevice_t::AbortPipes()
{
    AbortPipe(PipeIn);
    AbortPipe(PipeOut);
}

} // namespace usb
