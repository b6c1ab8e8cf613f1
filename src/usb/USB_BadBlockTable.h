#pragma once
// The list of a card's bad blocks, kept on the card itself in a 512-byte table at bytes 512 to
// 1023 of block 0, and copied to a spare block while block 0 is erased.
//
// Stored table (the 512 bytes at k x B + 512 of the block k that holds it; the rest zero):
//   0       5 bytes    "XBLKS"
//   5       u8         checksum: bytes 0 to 7 + 2n - 1 sum to 0 modulo 256
//   6       u16 LE     n, the number of bad blocks, at most 160
//   8       n x u16 LE bad block numbers over the whole card, ascending
//   8 + 2n  u8         creator (0 when absent)
//   9 + 2n  u8         reserve: bytes kept off the card's capacity (0 when absent)
//   10 + 2n u32 LE     stamp (0 when absent)
//
// The list in memory is the one that counts: it changes only when a whole valid table is read
// (at construction), and every table written, copies included, is written from it.

#include "glo/GLO_NonCopyable.h"
#include "glo/GLO_Optional.h"
#include "usb/USB_DevGeo.h"
#include "usb/USB_EzUsbDevice.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

namespace usb {

class DataCardDevice_t;
class RawCard_t;

// The list and the fields kept with it, and their stored form.
class BadBlockList_t {
public:
    enum class Creator_t : std::uint8_t { Creator0, Creator1, Creator2 };

    static constexpr std::size_t StoredSize = 512;
    static constexpr std::size_t MaxEntries = 160;
    static constexpr std::size_t MaxTableSize = 8 + 2 * MaxEntries + 6; // 334

    // Blocks at or past `blockCount` are no blocks of the card.
    explicit BadBlockList_t(std::uint32_t blockCount) : m_blockCount(blockCount) {}

    // Reads a stored table (`size` at least MaxTableSize). False when the bytes hold no table;
    // usb::BbtCorrupted_t for more than 160 entries or a bad checksum. The list changes only
    // when a table is read whole: entries past the card, and block 0 (where the table lives,
    // so never bad), are dropped; a creator byte other than 0, 1 or 2 leaves the creator
    // absent; the reserve is always present afterwards; a stamp of 0 is absent.
    bool Parse(const std::uint8_t* page, std::size_t size);
    // Writes the table into `size` bytes (at least MaxTableSize), zero-filled first.
    // glo::Exception_t for more than 160 entries.
    void Serialize(std::uint8_t* destination, std::size_t size) const;

    const std::set<std::uint16_t>& BadBlocks() const noexcept { return m_bad; }
    std::size_t Count() const noexcept { return m_bad.size(); }
    bool IsBad(std::uint32_t block) const { return block < MaxBlocks && m_bad.count(static_cast<std::uint16_t>(block)) != 0; }
    const glo::Optional_t<Creator_t>& Creator() const noexcept { return m_creator; }
    const glo::Optional_t<unsigned char>& Reserve() const noexcept { return m_reserve; }
    const glo::Optional_t<unsigned long>& Stamp() const noexcept { return m_stamp; }
    std::uint32_t BlockCount() const noexcept { return m_blockCount; }

    void SetBadBlocks(std::set<std::uint16_t> bad) { m_bad = std::move(bad); }

private:
    std::uint32_t m_blockCount;
    std::set<std::uint16_t> m_bad;
    glo::Optional_t<Creator_t> m_creator;
    glo::Optional_t<unsigned char> m_reserve;
    glo::Optional_t<unsigned long> m_stamp;
};

// The list on its card.
class BadBlockTable_t : public BadBlockList_t, glo::NonCopyable_t {
public:
    // The block that holds the table's copy while block 0 is erased.
    struct SavedBlock_t {
        std::uint32_t block = 0;
        // Its former contents, written back when the table is home again; empty when it was
        // blank (or its contents go with the card).
        std::vector<std::uint8_t> contents;
    };

    // Copies are looked for in blocks 1 to 40 and in the card's last 40 blocks.
    static constexpr std::uint32_t CopyArea = 40;

    // Resets the programmer and loads the table from block 0. When block 0 holds none, or a
    // damaged one, the first valid copy is taken and stored in block 0 (keeping the block's
    // other bytes); with no copy, block 0 gets the empty list in place of a missing or damaged
    // table (its copy held in a blank block meanwhile, when there is one that takes a program),
    // so that a table torn by a power cut never keeps the card from opening. No stop cuts the
    // rewrite of block 0 in two, not even with the programmer answering late once block 0 is
    // erased: it comes as glo::Terminate_t after it.
    BadBlockTable_t(DataCardDevice_t& device, const DevGeo_t& geometry, RawCard_t& rawCard, std::uint32_t blockCount);

    // Whether the block holds a valid table; when it does, the list is replaced by it. A page
    // or table that fails its checks gives false and changes nothing.
    bool ReadCopy(std::uint32_t block);

    // Before block 0 is erased with the whole card: the table copy goes into the lowest good
    // block above 0, which is erased first (its contents go with the card).
    SavedBlock_t MoveAside();
    // Before block 0 alone is erased, under `shield`: the copy goes into a blank good block
    // among blocks 1 to 40 and the last 40, so that no content lives only in memory. A card with
    // none lends the lowest good block above 0 that reads whole: its contents are kept in memory
    // until Restore writes them back, and from its erase on the shield holds fast, so that no
    // stop cuts the move before then (a power cut or a programmer that stops answering may cost
    // that block, never the table). usb::Exception_t when no block can take the copy, before
    // anything is erased or written.
    SavedBlock_t MoveAsideForBlockZero(EzUsbDevice_t::AbortShield_t& shield);
    // Erases block 0 and writes the table into it; then erases the saved block (block 0:
    // nothing was saved) and writes its former contents back.
    void Restore(const SavedBlock_t& saved);
    // Writes the table into block 0, keeping the block's other bytes (pages that no longer
    // read back are written erased). Those bytes live in memory alone from block 0's erase until
    // they are written back: from there `shield` holds fast.
    void StoreInBlockZero(EzUsbDevice_t::AbortShield_t& shield);

private:
    void WriteTable(std::uint32_t block);
    void EraseBlock(std::uint32_t block);
    // Writes the pages of a block's `bytes` that are not erased into the erased block.
    void WritePages(std::uint32_t block, const std::vector<std::uint8_t>& bytes);
    bool IsBlank(std::uint32_t block);
    // A good blank block among blocks 1 to 40 and the card's last 40, the last ones first.
    glo::Optional_t<std::uint32_t> FindBlankBlock();
    // Blocks 1 to 40, then the card's last 40, each once.
    std::vector<std::uint32_t> CopyBlocks() const;

    DataCardDevice_t& m_device;
    DevGeo_t m_geometry;
    RawCard_t& m_rawCard;
    std::vector<std::uint8_t> m_page;
    std::uint8_t m_rowAddressBytes;
    std::uint32_t m_blockSize;
};

} // namespace usb
