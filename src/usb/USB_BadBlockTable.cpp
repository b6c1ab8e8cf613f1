#include "usb/USB_BadBlockTable.h"

#include "bin/BIN_LittleEndian.h"
#include "glo/GLO_Exception.h"
#include "glo/GLO_TwoWayLookupTable.h"
#include "usb/USB_Buffer.h"
#include "usb/USB_DataCardDevice.h"
#include "usb/USB_EzUsbDevice.h"
#include "usb/USB_Exception.h"
#include "usb/USB_RawCard.h"

#include <algorithm>
#include <cstring>

namespace usb {

namespace {

constexpr std::uint8_t Signature[5] = {'X', 'B', 'L', 'K', 'S'};
constexpr std::uint32_t TableOffset = 512;

using CreatorTable_t = glo::TwoWayLookupTable_t<std::uint8_t, BadBlockList_t::Creator_t>;
const CreatorTable_t::Pair_t g_creatorPairs[] = {{0, BadBlockList_t::Creator_t::Creator0},
                                                  {1, BadBlockList_t::Creator_t::Creator1},
                                                  {2, BadBlockList_t::Creator_t::Creator2}};
const CreatorTable_t g_creators(g_creatorPairs);

} // namespace

bool BadBlockList_t::Parse(const std::uint8_t* page, std::size_t size)
{
    GLO_VERIFY(page != nullptr && size >= MaxTableSize);
    if (std::memcmp(page, Signature, sizeof Signature) != 0)
        return false;
    const std::size_t n = bin::GetU16(page + 6);
    if (n > MaxEntries)
        throw BbtCorrupted_t(GLO_HERE);
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < 8 + 2 * n; ++i)
        sum = static_cast<std::uint8_t>(sum + page[i]);
    if (sum != 0)
        throw BbtCorrupted_t(GLO_HERE);

    std::set<std::uint16_t> bad;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint16_t block = bin::GetU16(page + 8 + 2 * i);
        if (block != 0 && block < m_blockCount)
            bad.insert(block);
    }
    const std::uint8_t* tail = page + 8 + 2 * n;
    m_bad = std::move(bad);
    if (auto it = g_creators.FindFirst(tail[0]); it != g_creators.end())
        m_creator = it->second;
    else
        m_creator.Reset();
    m_reserve = tail[1];
    const unsigned long stamp = bin::GetU32(tail + 2);
    if (stamp != 0)
        m_stamp = stamp;
    else
        m_stamp.Reset();
    return true;
}

void BadBlockList_t::Serialize(std::uint8_t* destination, std::size_t size) const
{
    GLO_VERIFY(destination != nullptr && size >= MaxTableSize);
    if (m_bad.size() > MaxEntries)
        throw glo::Exception_t(GLO_HERE);
    std::memset(destination, 0, size);
    std::memcpy(destination, Signature, sizeof Signature);
    const std::size_t n = m_bad.size();
    bin::PutU16(destination + 6, static_cast<std::uint16_t>(n));
    std::uint8_t* entry = destination + 8;
    for (std::uint16_t block : m_bad) {
        bin::PutU16(entry, block);
        entry += 2;
    }
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < 8 + 2 * n; ++i)
        sum = static_cast<std::uint8_t>(sum + destination[i]);
    destination[5] = static_cast<std::uint8_t>(-sum);
    entry[0] = m_creator ? g_creators.FindSecond(m_creator.Get())->first : 0;
    entry[1] = m_reserve ? m_reserve.Get() : 0;
    const unsigned long stamp = m_stamp ? m_stamp.Get() : 0;
    bin::PutU32(entry + 2, static_cast<std::uint32_t>(stamp));
}

BadBlockTable_t::BadBlockTable_t(DataCardDevice_t& device, const DevGeo_t& geometry, RawCard_t& rawCard,
                                 std::uint32_t blockCount)
    : BadBlockList_t(blockCount), m_device(device), m_geometry(geometry), m_rawCard(rawCard), m_page(StoredSize, 0),
      m_rowAddressBytes(geometry.rowAddressBytes), m_blockSize(geometry.BlockSize())
{
    m_device.ResetDevice();
    if (ReadCopy(0))
        return;
    bool copied = false;
    for (std::uint32_t block : CopyBlocks())
        if ((copied = ReadCopy(block)))
            break;
    // With no copy, a damaged table counts as none and the empty list takes its place: a first
    // opening cut from power while it writes the table (the empty list, with no copy beside it
    // when no block is blank) leaves it torn, and a refusal would keep the card from ever
    // opening again. A list damaged otherwise is lost; a bad block it named fails the
    // verification of the send that writes it.
    // Block 0's other bytes live only in memory while it is rewritten: a stop waits for the end.
    EzUsbDevice_t::AbortShield_t shield(m_device);
    if (copied) {
        StoreInBlockZero(shield);
    } else {
        // Nor is there a copy on the card: one goes into a blank block first where there is
        // one, so that a power cut cannot leave a torn table and nothing to stand in for it.
        // A blank block that no longer takes a program is none: refusing the card for it would
        // refuse it at every opening (a send that is handed that block fails its checks).
        glo::Optional_t<std::uint32_t> blank = FindBlankBlock();
        if (blank) {
            try {
                WriteTable(blank.Get());
            } catch (const CardCorrupted_t&) {
                blank.Reset();
            }
        }
        StoreInBlockZero(shield);
        if (blank)
            EraseBlock(blank.Get());
    }
    shield.Lift();
}

bool BadBlockTable_t::ReadCopy(std::uint32_t block)
{
    if (block >= BlockCount())
        return false;
    try {
        m_rawCard.ReadRaw(block * m_blockSize + TableOffset, m_page.data(), StoredSize);
        return Parse(m_page.data(), m_page.size());
    } catch (const CardCorrupted_t&) {
        return false;
    }
}

std::vector<std::uint32_t> BadBlockTable_t::CopyBlocks() const
{
    std::vector<std::uint32_t> blocks;
    const std::uint32_t count = BlockCount();
    for (std::uint32_t b = 1; b <= CopyArea && b < count; ++b)
        blocks.push_back(b);
    for (std::uint32_t b = count > CopyArea ? count - CopyArea : 1; b < count; ++b)
        if (b > CopyArea)
            blocks.push_back(b);
    return blocks;
}

void BadBlockTable_t::EraseBlock(std::uint32_t block)
{
    const std::uint32_t perChip = m_geometry.BlocksPerChip();
    const std::uint32_t chip = block / perChip;
    m_device.EraseBlocks(static_cast<std::uint8_t>(chip), (block % perChip) * m_blockSize, m_rowAddressBytes, 1,
                         m_blockSize);
    m_device.CheckEraseStatus(chip, 0);
}

void BadBlockTable_t::WriteTable(std::uint32_t block)
{
    Serialize(m_page.data(), m_page.size());
    GLO_VERIFY(m_rawCard.WriteRaw(block * m_blockSize + TableOffset, m_page.data(), StoredSize) == StoredSize);
}

bool BadBlockTable_t::IsBlank(std::uint32_t block)
{
    const std::uint32_t perChip = m_geometry.BlocksPerChip();
    const std::uint32_t pages = m_blockSize / m_geometry.PageSize();
    Buffer_t buffer(m_geometry, pages * m_geometry.RawPageSize());
    buffer.Codec().SetCounter(block * pages);
    m_device.StartRead(static_cast<std::uint8_t>(block / perChip), (block % perChip) * m_blockSize,
                       m_geometry.addressBytes, m_geometry.PageSize(), true);
    bool erased = true;
    for (std::uint32_t left = pages; left > 0 && erased;) {
        const std::uint32_t step = std::min(left, buffer.Capacity() / m_geometry.RawPageSize());
        buffer.FillFromDevice(m_device, step * m_geometry.RawPageSize());
        buffer.CheckPagesErased(erased);
        buffer.Clear();
        left -= step;
    }
    m_device.EndRead();
    return erased;
}

BadBlockTable_t::SavedBlock_t BadBlockTable_t::MoveAside()
{
    // The lowest good block above 0.
    std::uint32_t spare = 1;
    while (IsBad(spare))
        ++spare;
    if (spare >= BlockCount())
        throw Exception_t(GLO_HERE, "No good block for the bad-block table copy");
    EraseBlock(spare);
    WriteTable(spare);
    return SavedBlock_t{spare, {}};
}

glo::Optional_t<std::uint32_t> BadBlockTable_t::FindBlankBlock()
{
    // The card's last blocks first, from its end: images fill a card from its start.
    std::vector<std::uint32_t> blocks = CopyBlocks();
    std::sort(blocks.begin(), blocks.end(), [](std::uint32_t a, std::uint32_t b) {
        return (a > CopyArea) != (b > CopyArea) ? a > CopyArea : (a > CopyArea ? a > b : a < b);
    });
    for (std::uint32_t block : blocks)
        if (!IsBad(block) && IsBlank(block))
            return block;
    return {};
}

BadBlockTable_t::SavedBlock_t BadBlockTable_t::MoveAsideForBlockZero(EzUsbDevice_t::AbortShield_t& shield)
{
    if (const glo::Optional_t<std::uint32_t> blank = FindBlankBlock()) {
        WriteTable(blank.Get());
        return SavedBlock_t{blank.Get(), {}};
    }
    // Where the next opening looks for a copy.
    for (std::uint32_t block : CopyBlocks()) {
        if (IsBad(block))
            continue;
        SavedBlock_t saved{block, std::vector<std::uint8_t>(m_blockSize)};
        try {
            GLO_VERIFY(m_rawCard.ReadRaw(block * m_blockSize, saved.contents.data(), m_blockSize) == m_blockSize);
        } catch (const CardCorrupted_t&) {
            continue; // what does not read whole could not be written back whole
        }
        // From here the block's contents live in memory alone until Restore gives them back.
        shield.HoldFast();
        EraseBlock(block);
        WriteTable(block);
        return saved;
    }
    throw Exception_t(GLO_HERE, "No good block for the bad-block table copy");
}

void BadBlockTable_t::Restore(const SavedBlock_t& saved)
{
    EraseBlock(0);
    WriteTable(0);
    if (saved.block > 0) {
        EraseBlock(saved.block);
        if (!saved.contents.empty())
            WritePages(saved.block, saved.contents);
    }
}

void BadBlockTable_t::WritePages(std::uint32_t block, const std::vector<std::uint8_t>& bytes)
{
    GLO_VERIFY(bytes.size() == m_blockSize);
    const std::uint32_t pageSize = m_geometry.PageSize();
    // Pages left erased stay erased.
    for (std::uint32_t at = 0; at < m_blockSize; at += pageSize)
        if (!std::all_of(bytes.begin() + at, bytes.begin() + at + pageSize, [](std::uint8_t b) { return b == 0xFF; }))
            GLO_VERIFY(m_rawCard.WriteRaw(block * m_blockSize + at, bytes.data() + at, pageSize) == pageSize);
}

void BadBlockTable_t::StoreInBlockZero(EzUsbDevice_t::AbortShield_t& shield)
{
    const std::uint32_t pageSize = m_geometry.PageSize();
    std::vector<std::uint8_t> block(m_blockSize, 0xFF);
    for (std::uint32_t at = 0; at < m_blockSize; at += pageSize) {
        try {
            m_rawCard.ReadRaw(at, block.data() + at, pageSize);
        } catch (const CardCorrupted_t&) {
            std::fill_n(block.begin() + at, pageSize, 0xFF); // lost already; written erased
        }
    }
    shield.HoldFast();
    EraseBlock(0);
    // The table's pages are never erased ones: they hold its signature and zeros.
    Serialize(block.data() + TableOffset, StoredSize);
    WritePages(0, block);
}

} // namespace usb
