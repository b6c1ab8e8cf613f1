#pragma once
// The programmer's own command set on top of its driver: vendor requests 129 to 135 with their
// set-up blocks, the erase status block and the two pipes.
//
// All multi-byte fields of set-ups and statuses are big-endian.
//   Read set-up (129), write set-up (134), 10 bytes:
//     0 u8 chip   1 u8 address bytes   2 u32 offset in the chip (a page multiple)
//     6 u32 page size (read: bit 31 set when the card is opened with its read flag false)
//   Erase set-up (133), 14 bytes:
//     0 u8 chip   1 u8 row-address bytes   2 u32 offset of the first block   6 u32 blocks
//     10 u32 block size
//   Card identity (130), 4 bytes: maker, device, chips, present.
//   Erase status (pipe 0, 12 bytes, one per erased block):
//     0 u32 tag 0x426C4B65 ("BlKe")   4 u32 chip   8 u32 ordinal within the request, from 0

#include "usb/USB_DevGeo.h"
#include "usb/USB_EzUsbDevice.h"

#include <cstdint>

namespace usb {

inline constexpr std::uint8_t RequestStartRead = 129;
inline constexpr std::uint8_t RequestCardId = 130;
inline constexpr std::uint8_t RequestEndRead = 131;
inline constexpr std::uint8_t RequestErase = 133;
inline constexpr std::uint8_t RequestStartWrite = 134;
inline constexpr std::uint8_t RequestEndWrite = 135;
inline constexpr std::uint32_t EraseStatusTag = 0x426C4B65;
inline constexpr std::uint32_t EraseStatusSize = 12;

class DataCardDevice_t : public EzUsbDevice_t {
public:
    DataCardDevice_t(thr::Event_t& abortEvent, const std::string& deviceName);

    void ReadPipe(void* buffer, std::uint32_t length, std::uint32_t& bytesReturned);
    void WritePipe(const void* buffer, std::uint32_t length, std::uint32_t& bytesReturned);

    // A misaligned offset raises glo::Exception_t before anything is sent.
    void StartRead(std::uint8_t chip, std::uint32_t offset, std::uint8_t addressBytes, std::uint32_t pageSize,
                   bool readFlag);
    void EndRead();
    // usb::Exception_t when the programmer gives fewer than four bytes.
    CardId_t ReadCardId();
    void StartWrite(std::uint8_t chip, std::uint32_t offset, std::uint8_t addressBytes, std::uint32_t pageSize);
    void EndWrite();
    // The caller then checks one status per block, ordinals 0 to count - 1 in order.
    void EraseBlocks(std::uint8_t chip, std::uint32_t offset, std::uint8_t rowAddressBytes, std::uint32_t count,
                     std::uint32_t blockSize);
    // Reads one status: a short one is usb::Exception_t; another tag, chip or ordinal is
    // glo::Exception_t.
    void CheckEraseStatus(std::uint32_t chip, std::uint32_t ordinal);
    void AbortPipes();
};

// The erase status for (chip, ordinal) is exactly these 12 bytes.
bool IsEraseStatus(const std::uint8_t* status, std::uint32_t chip, std::uint32_t ordinal);

} // namespace usb
