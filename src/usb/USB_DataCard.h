#pragma once
// The data card in a programmer as the rest of the program sees it: opened on a programmer's
// name, identified, with its bad-block table loaded. Whole-card operations (erase, write an
// image from a stream, verify against a stream, read into a stream, blank test) and
// operations on byte ranges of the card's usable space, in which bad blocks are skipped.
//
// Address spaces: the raw space is chips x chip size bytes, block k covering k x B to
// (k + 1) x B - 1; the usable space is the raw space without the bad blocks, in order. Bytes
// 512 to 1023 of block 0 hold the bad-block table and never take image data: an image's bytes
// there are dropped when it is written and read back as zeros.

#include "glo/GLO_NonCopyable.h"
#include "thr/THR_Event.h"
#include "thr/THR_Progress.h"
#include "usb/USB_BadBlockTable.h"
#include "usb/USB_DataCardDevice.h"
#include "usb/USB_DevGeo.h"
#include "usb/USB_Phase.h"
#include "usb/USB_RawCard.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

namespace usb {

class Buffer_t;

class DataCard_t : glo::NonCopyable_t {
public:
    // Opens the programmer, identifies the card and loads (or rebuilds) its bad-block table.
    // Failures: usb::EzUsbDeviceError_t, usb::DataCardMissing_t, usb::DataCardUnknown_t,
    // usb::CardCorrupted_t (block 0 does not take the table) and the programmer's. Every caller
    // passes true for the read flag.
    DataCard_t(thr::Event_t& abortEvent, const std::string& deviceName, bool readFlag);
    virtual ~DataCard_t();

    // n bytes of the usable space from `address` (both page multiples; address + n within
    // Capacity): one card read for each stretch between bad blocks and chip ends.
    virtual void Read(std::uint32_t address, std::uint8_t* destination, std::uint32_t n);
    // The whole card's good blocks into the stream (phase 10).
    virtual void ReadAll(std::ostream& out, thr::PhasedProgress_t<Phase_t>& progress);
    // n bytes into the usable space from `address` (page multiples; the blocks erased before;
    // at address 0, n covers at least block 0, whose table stays); adds the bytes to progress.
    virtual void Write(std::uint32_t address, const std::uint8_t* source, std::uint32_t n, thr::Progress_t& progress);
    // The stream's first n bytes (n at most Capacity) onto the erased card (phase 9).
    virtual void WriteAll(std::istream& in, std::uint32_t n, thr::PhasedProgress_t<Phase_t>& progress);
    // Whether the card holds exactly the stream's first n bytes (phase 12). A page that fails
    // its checks raises usb::PageCorrupted_t.
    virtual bool Verify(std::istream& in, std::uint32_t n, thr::PhasedProgress_t<Phase_t>& progress);
    // Erases every good block and rewrites the bad-block table (phase 4, in blocks).
    virtual void Erase(thr::PhasedProgress_t<Phase_t>& progress);
    // Erases the blocks of n bytes of the usable space from `address` (block multiples),
    // keeping the bad-block table; adds the bytes to progress.
    virtual void EraseRange(std::uint32_t address, std::uint32_t n, thr::Progress_t& progress);
    // EraseRange and then Write of the same blocks as one step that a stop does not cut in two:
    // from the first erase until the last byte is written the blocks' bytes live in `source`
    // alone, so meanwhile a stop ends no request however late the programmer answers (only the
    // request time-out or the programmer's failure does). The stop comes as glo::Terminate_t
    // once the bytes are written; one asked for before the step erases nothing.
    void Rewrite(std::uint32_t address, const std::uint8_t* source, std::uint32_t n, thr::Progress_t& progress);
    // Whether every good page is erased (phase 11).
    virtual bool IsBlank(thr::PhasedProgress_t<Phase_t>& progress);
    // chips x chip size - bad blocks x block size - the table's reserve.
    virtual std::uint32_t Capacity() const;

    const CardId_t& Identity() const noexcept { return m_identity; }
    const DevGeo_t& Geometry() const noexcept { return m_geometry; }
    std::uint32_t BlockSize() const noexcept { return m_blockSize; }
    const BadBlockList_t& BadBlocks() const noexcept { return *m_badBlocks; }
    DataCardDevice_t& Device() noexcept { return *m_device; }

private:
    // n bytes (page multiples) from one chip, no bad block among them, in one read or write
    // of as many transfer buffers as they fill; a write adds its bytes to progress as they go.
    void ReadChunk(std::uint64_t address, std::uint8_t* destination, std::uint32_t n);
    void WriteChunk(std::uint64_t address, const std::uint8_t* source, std::uint32_t n, thr::Progress_t& progress);
    // EraseRange; with `holding`, the caller's shield, held fast from the first erase on.
    void EraseUsable(std::uint32_t address, std::uint32_t n, thr::Progress_t& progress,
                     EzUsbDevice_t::AbortShield_t* holding);
    // The raw address of a usable one.
    std::uint64_t ToRaw(std::uint64_t usable) const;
    std::uint8_t ChipOf(std::uint64_t raw) const;
    std::uint64_t RawSize() const noexcept { return static_cast<std::uint64_t>(m_chips) * m_chipSize; }
    std::uint64_t GoodSize() const noexcept { return RawSize() - m_badBlocks->Count() * std::uint64_t{m_blockSize}; }
    // Reads the good blocks from the card's start through a protected buffer, handing each
    // fill to `take`, which returns the data bytes it handled and false to stop. At most
    // `limit` data bytes are read.
    template <class Take>
    void ReadCard(std::uint64_t limit, thr::Progress_t& progress, Take take);

    std::unique_ptr<DataCardDevice_t> m_device;
    CardId_t m_identity;
    DevGeo_t m_geometry;
    std::unique_ptr<RawCard_t> m_rawCard;
    std::unique_ptr<BadBlockTable_t> m_badBlocks;
    std::uint32_t m_pageSize, m_spareSize, m_rawPageSize;
    std::uint8_t m_rowAddressBytes, m_addressBytes;
    bool m_readFlag;
    std::uint32_t m_chips, m_chipSize, m_blockSize, m_pageMask;
};

} // namespace usb
