#include "usb/USB_DataCard.h"

#include "glo/GLO_Exception.h"
#include "usb/USB_Buffer.h"
#include "usb/USB_Exception.h"

#include <algorithm>
#include <istream>
#include <limits>
#include <optional>
#include <ostream>

namespace usb {

namespace {

constexpr std::uint64_t NoBadBlock = std::numeric_limits<std::uint64_t>::max();

} // namespace

DataCard_t::DataCard_t(thr::Event_t& abortEvent, const std::string& deviceName, bool readFlag)
    : m_device(std::make_unique<DataCardDevice_t>(abortEvent, deviceName)), m_identity(m_device->ReadCardId()),
      m_geometry(IdentifyCard(m_identity))
{
    m_rawCard = std::make_unique<RawCard_t>(*m_device, m_geometry, readFlag);
    m_chips = m_identity[2];
    m_badBlocks = std::make_unique<BadBlockTable_t>(*m_device, m_geometry, *m_rawCard,
                                                    m_chips * m_geometry.BlocksPerChip());
    m_pageSize = m_geometry.PageSize();
    m_spareSize = m_geometry.spareSize;
    m_rawPageSize = m_geometry.RawPageSize();
    m_rowAddressBytes = m_geometry.rowAddressBytes;
    m_addressBytes = m_geometry.addressBytes;
    m_readFlag = readFlag;
    m_chipSize = m_geometry.ChipSize();
    m_blockSize = m_geometry.BlockSize();
    m_pageMask = m_pageSize - 1;
}

DataCard_t::~DataCard_t() = default;

std::uint32_t DataCard_t::Capacity() const
{
    const std::uint64_t reserve = m_badBlocks->Reserve() ? m_badBlocks->Reserve().Get() : 0;
    return static_cast<std::uint32_t>(GoodSize() - std::min(reserve, GoodSize()));
}

std::uint8_t DataCard_t::ChipOf(std::uint64_t raw) const
{
    const std::uint64_t chip = raw / m_chipSize;
    if (chip > 255)
        throw glo::OutOfRange_t(GLO_HERE);
    return static_cast<std::uint8_t>(chip);
}

std::uint64_t DataCard_t::ToRaw(std::uint64_t usable) const
{
    std::uint64_t raw = usable;
    for (std::uint16_t bad : m_badBlocks->BadBlocks()) {
        if (std::uint64_t{bad} * m_blockSize > raw)
            break;
        raw += m_blockSize;
    }
    return raw;
}

void DataCard_t::ReadChunk(std::uint64_t address, std::uint8_t* destination, std::uint32_t n)
{
    const std::uint8_t chip = ChipOf(address);
    m_device->StartRead(chip, static_cast<std::uint32_t>(address % m_chipSize), m_addressBytes, m_pageSize, m_readFlag);
    Buffer_t buffer(m_geometry, n / m_pageSize * m_rawPageSize);
    buffer.Codec().SetCounter(static_cast<std::uint32_t>(address / m_pageSize));
    buffer.Codec().SetProtect(true);
    // The programmer streams pages on from where the read started: one buffer after another.
    const std::uint32_t most = buffer.Capacity() / m_rawPageSize * m_pageSize;
    while (n > 0) {
        const std::uint32_t step = std::min(n, most);
        buffer.FillFromDevice(*m_device, step / m_pageSize * m_rawPageSize);
        GLO_VERIFY(buffer.DrainPagesToMemory(destination, step, 0) == step);
        destination += step;
        n -= step;
    }
    m_device->EndRead();
}

void DataCard_t::WriteChunk(std::uint64_t address, const std::uint8_t* source, std::uint32_t n,
                            thr::Progress_t& progress)
{
    const std::uint8_t chip = ChipOf(address);
    m_device->StartWrite(chip, static_cast<std::uint32_t>(address % m_chipSize), m_addressBytes, m_pageSize);
    Buffer_t buffer(m_geometry, (n + m_pageSize - 1) / m_pageSize * m_rawPageSize);
    buffer.Codec().SetCounter(static_cast<std::uint32_t>(address / m_pageSize));
    // The programmer programs on from where the write started: one buffer after another.
    while (n > 0) {
        const std::uint32_t taken = buffer.FillPagesFromMemory(source, n, 0);
        GLO_VERIFY(taken > 0);
        buffer.DrainToDevice(*m_device, buffer.Fill());
        GLO_VERIFY(buffer.Fill() == 0);
        progress.Add(taken);
        source += taken;
        n -= taken;
    }
    m_device->EndWrite();
}

void DataCard_t::Read(std::uint32_t address, std::uint8_t* destination, std::uint32_t n)
{
    GLO_VERIFY((address & m_pageMask) == 0 && (n & m_pageMask) == 0);
    glo::Verify(std::uint64_t{address} + n <= Capacity(), GLO_UNIT("USB_DataCard", 182));
    if (n == 0)
        return;
    const auto& bad = m_badBlocks->BadBlocks();
    std::uint64_t a = ToRaw(address);
    auto next = bad.upper_bound(static_cast<std::uint16_t>(a / m_blockSize));
    while (n > 0) {
        for (; next != bad.end() && std::uint64_t{*next} * m_blockSize == a; ++next)
            a += m_blockSize;
        const std::uint64_t toBad = next != bad.end() ? std::uint64_t{*next} * m_blockSize - a : NoBadBlock;
        const auto chunk = static_cast<std::uint32_t>(
            std::min<std::uint64_t>({n, toBad, m_chipSize - a % m_chipSize}));
        ReadChunk(a, destination, chunk);
        a += chunk;
        destination += chunk;
        n -= chunk;
    }
}

void DataCard_t::Write(std::uint32_t address, const std::uint8_t* source, std::uint32_t n, thr::Progress_t& progress)
{
    GLO_VERIFY((address & m_pageMask) == 0 && (n & m_pageMask) == 0);
    // Unlike Read, the reserve may be written.
    glo::Verify(std::uint64_t{address} + n <= GoodSize(), GLO_UNIT("USB_DataCard", 395));
    if (n == 0)
        return;
    std::uint64_t a = 0;
    if (address == 0) {
        // Block 0 is written whole but for the table's bytes, which the source only stands in for.
        GLO_VERIFY(n >= m_blockSize);
        WriteChunk(0, source, 512, progress);
        progress.Add(512);
        WriteChunk(1024, source + 1024, m_blockSize - 1024, progress);
        n -= m_blockSize;
        source += m_blockSize;
        a = m_blockSize;
    } else {
        a = ToRaw(address);
    }
    const auto& bad = m_badBlocks->BadBlocks();
    auto next = bad.lower_bound(static_cast<std::uint16_t>(a / m_blockSize));
    while (n > 0) {
        for (; next != bad.end() && std::uint64_t{*next} * m_blockSize == a; ++next)
            a += m_blockSize;
        const std::uint64_t toBad = next != bad.end() ? std::uint64_t{*next} * m_blockSize - a : NoBadBlock;
        const auto chunk =
            static_cast<std::uint32_t>(std::min<std::uint64_t>({n, toBad, m_chipSize - a % m_chipSize}));
        WriteChunk(a, source, chunk, progress);
        a += chunk;
        source += chunk;
        n -= chunk;
    }
}

void DataCard_t::EraseRange(std::uint32_t address, std::uint32_t n, thr::Progress_t& progress)
{
    EraseUsable(address, n, progress, nullptr);
}

void DataCard_t::Rewrite(std::uint32_t address, const std::uint8_t* source, std::uint32_t n,
                         thr::Progress_t& progress)
{
    m_device->CheckStop();
    EzUsbDevice_t::AbortShield_t shield(*m_device);
    EraseUsable(address, n, progress, &shield);
    Write(address, source, n, progress);
    shield.Lift();
}

void DataCard_t::EraseUsable(std::uint32_t address, std::uint32_t n, thr::Progress_t& progress,
                             EzUsbDevice_t::AbortShield_t* holding)
{
    GLO_VERIFY(address % m_blockSize == 0 && n % m_blockSize == 0);
    if (n == 0)
        return;
    std::uint64_t block = address / m_blockSize;
    std::uint64_t count = n / m_blockSize;
    GLO_VERIFY(block + count <= GoodSize() / m_blockSize);
    if (block == 0) {
        // The table goes to a spare block and back whole while the programmer answers, and
        // whatever it takes while a block is lent to it, or while block 0's own bytes wait in
        // the caller's hands (from its erase on).
        std::optional<EzUsbDevice_t::AbortShield_t> own;
        if (holding == nullptr)
            own.emplace(*m_device);
        EzUsbDevice_t::AbortShield_t& shield = holding != nullptr ? *holding : *own;
        const BadBlockTable_t::SavedBlock_t saved = m_badBlocks->MoveAsideForBlockZero(shield);
        if (holding != nullptr)
            holding->HoldFast();
        m_badBlocks->Restore(saved);
        if (own)
            own->Lift();
        progress.Add(m_blockSize);
        block = 1;
        --count;
    }
    const std::uint32_t perChip = m_geometry.BlocksPerChip();
    const auto& bad = m_badBlocks->BadBlocks();
    // Usable block -> raw block.
    auto next = bad.begin();
    for (; next != bad.end() && *next <= block; ++next)
        ++block;
    // The caller's bytes for these blocks live in memory alone from the first erase on.
    if (holding != nullptr && count > 0)
        holding->HoldFast();
    while (count > 0) {
        for (; next != bad.end() && *next == block; ++next)
            ++block;
        const std::uint64_t toBad = next != bad.end() ? *next - block : NoBadBlock;
        const auto run = static_cast<std::uint32_t>(std::min<std::uint64_t>({count, toBad, perChip - block % perChip}));
        const std::uint8_t chip = ChipOf(block * m_blockSize);
        m_device->EraseBlocks(chip, static_cast<std::uint32_t>(block % perChip) * m_blockSize, m_rowAddressBytes, run,
                              m_blockSize);
        for (std::uint32_t i = 0; i < run; ++i) {
            m_device->CheckEraseStatus(chip, i);
            progress.Add(m_blockSize);
        }
        block += run;
        count -= run;
    }
}

void DataCard_t::Erase(thr::PhasedProgress_t<Phase_t>& progress)
{
    const std::uint32_t perChip = m_geometry.BlocksPerChip();
    const std::uint32_t blocks = m_chips * perChip;
    progress.SetPhase(Phase_t::Erasing, blocks);
    {
        // The copy in the spare block stands in for the table until block 0 holds it again; the
        // spare block itself is erased with the rest of the card.
        EzUsbDevice_t::AbortShield_t shield(*m_device);
        m_badBlocks->MoveAside();
        m_badBlocks->Restore(BadBlockTable_t::SavedBlock_t{});
        shield.Lift();
    }
    progress.Increment();
    const auto& bad = m_badBlocks->BadBlocks();
    auto next = bad.begin();
    for (std::uint32_t k = 1; k < blocks;) {
        for (; next != bad.end() && *next < k; ++next) {
        }
        if (next != bad.end() && *next == k) {
            progress.Increment();
            ++k;
            ++next;
            continue;
        }
        const std::uint32_t toBad = next != bad.end() ? *next - k : blocks - k;
        const std::uint32_t run = std::min({toBad, perChip - k % perChip, blocks - k});
        const auto chip = static_cast<std::uint8_t>(k / perChip);
        m_device->EraseBlocks(chip, (k % perChip) * m_blockSize, m_rowAddressBytes, run, m_blockSize);
        for (std::uint32_t i = 0; i < run; ++i) {
            m_device->CheckEraseStatus(chip, i);
            progress.Increment();
        }
        k += run;
    }
}

void DataCard_t::WriteAll(std::istream& in, std::uint32_t n, thr::PhasedProgress_t<Phase_t>& progress)
{
    // Nothing is written of an image that cannot fit.
    GLO_VERIFY(n <= Capacity());
    progress.SetPhase(Phase_t::Writing, n);
    std::uint64_t left = n; // of the stream
    std::uint64_t p = 0;    // raw position
    const auto& bad = m_badBlocks->BadBlocks();
    auto next = bad.begin();
    Buffer_t buffer(m_geometry, Buffer_t::MaxCapacity);
    bool more = true;
    for (std::uint32_t chip = 0; chip < m_chips && more; ++chip) {
        const std::uint64_t chipEnd = std::uint64_t{chip + 1} * m_chipSize;
        m_device->StartWrite(static_cast<std::uint8_t>(chip), 0, m_addressBytes, m_pageSize);
        buffer.Codec().SetCounter(static_cast<std::uint32_t>(p / m_pageSize));
        while (p < chipEnd && more) {
            if (p == 0) {
                // The table's bytes are skipped: the image's bytes there are read and dropped.
                if (buffer.FillPagesFromStream(in, 512 / m_pageSize, left) == 0) {
                    more = false;
                    break;
                }
                buffer.DrainToDevice(*m_device, buffer.Fill());
                m_device->EndWrite();
                GLO_VERIFY(buffer.Fill() == 0);
                buffer.Codec().SetCounter(1024 / m_pageSize);
                m_device->StartWrite(static_cast<std::uint8_t>(chip), 1024, m_addressBytes, m_pageSize);
                const std::uint64_t skip = std::min<std::uint64_t>(512, left);
                in.ignore(static_cast<std::streamsize>(skip));
                if (in.bad())
                    throw glo::Exception_t(GLO_HERE);
                left -= static_cast<std::uint64_t>(in.gcount());
                p += 1024;
                progress.Add(1024);
                continue;
            }
            if (next != bad.end() && std::uint64_t{*next} * m_blockSize == p) {
                progress.Add(m_blockSize);
                p += m_blockSize;
                buffer.Codec().SetCounter(static_cast<std::uint32_t>(p / m_pageSize));
                if (p < chipEnd) {
                    m_device->EndWrite();
                    m_device->StartWrite(static_cast<std::uint8_t>(chip), static_cast<std::uint32_t>(p % m_chipSize),
                                         m_addressBytes, m_pageSize);
                }
                ++next;
                continue;
            }
            const std::uint64_t end = next != bad.end() ? std::min<std::uint64_t>(chipEnd, std::uint64_t{*next} * m_blockSize) : chipEnd;
            const auto pages = static_cast<std::uint32_t>(std::min<std::uint64_t>((end - p) / m_pageSize, 0xFFFFFFFFu));
            const std::uint32_t built = buffer.FillPagesFromStream(in, pages, left);
            if (built == 0) {
                more = false;
                break;
            }
            buffer.DrainToDevice(*m_device, buffer.Fill());
            GLO_VERIFY(buffer.Fill() == 0);
            progress.Add(built * m_pageSize);
            p += std::uint64_t{built} * m_pageSize;
        }
        m_device->EndWrite();
    }
}

template <class Take>
void DataCard_t::ReadCard(std::uint64_t limit, thr::Progress_t& progress, Take take)
{
    Buffer_t buffer(m_geometry, Buffer_t::MaxCapacity);
    buffer.Codec().SetProtect(true);
    const std::uint32_t most = buffer.Capacity() / m_rawPageSize;
    const auto& bad = m_badBlocks->BadBlocks();
    auto next = bad.begin();
    std::uint64_t p = 0;
    bool more = limit > 0;
    for (std::uint32_t chip = 0; chip < m_chips && more; ++chip) {
        const std::uint64_t chipEnd = std::uint64_t{chip + 1} * m_chipSize;
        m_device->StartRead(static_cast<std::uint8_t>(chip), 0, m_addressBytes, m_pageSize, m_readFlag);
        buffer.Codec().SetCounter(static_cast<std::uint32_t>(p / m_pageSize));
        while (p < chipEnd && more && limit > 0) {
            if (next != bad.end() && std::uint64_t{*next} * m_blockSize == p) {
                progress.Add(m_blockSize);
                p += m_blockSize;
                buffer.Codec().SetCounter(static_cast<std::uint32_t>(p / m_pageSize));
                if (p < chipEnd) {
                    m_device->EndRead();
                    m_device->StartRead(static_cast<std::uint8_t>(chip), static_cast<std::uint32_t>(p % m_chipSize),
                                        m_addressBytes, m_pageSize, m_readFlag);
                }
                ++next;
                continue;
            }
            const std::uint64_t end = next != bad.end() ? std::min<std::uint64_t>(chipEnd, std::uint64_t{*next} * m_blockSize) : chipEnd;
            const auto pages = static_cast<std::uint32_t>(
                std::min<std::uint64_t>({(end - p) / m_pageSize, most, (limit + m_pageSize - 1) / m_pageSize}));
            buffer.FillFromDevice(*m_device, pages * m_rawPageSize);
            std::uint32_t handled = 0;
            more = take(buffer, handled);
            progress.Add(handled);
            limit -= std::min<std::uint64_t>(limit, handled);
            p += std::uint64_t{pages} * m_pageSize;
            // Pages left over mean the taker stopped.
            if (buffer.Fill() != 0 || handled == 0)
                more = false;
        }
        m_device->EndRead();
    }
}

bool DataCard_t::Verify(std::istream& in, std::uint32_t n, thr::PhasedProgress_t<Phase_t>& progress)
{
    progress.SetPhase(Phase_t::Verifying, n);
    std::uint64_t left = n;
    std::uint64_t compared = 0;
    bool equal = true;
    ReadCard(n, progress, [&](Buffer_t& buffer, std::uint32_t& handled) {
        handled = buffer.VerifyPagesAgainstStream(in, equal, left);
        compared += handled;
        return equal;
    });
    // Only the whole of the n bytes, every one equal, is the image.
    return equal && compared == n;
}

void DataCard_t::ReadAll(std::ostream& out, thr::PhasedProgress_t<Phase_t>& progress)
{
    progress.SetPhase(Phase_t::Reading, static_cast<std::uint32_t>(RawSize()));
    ReadCard(RawSize(), progress, [&](Buffer_t& buffer, std::uint32_t& handled) {
        handled = buffer.DrainPagesToStream(out);
        return true;
    });
}

bool DataCard_t::IsBlank(thr::PhasedProgress_t<Phase_t>& progress)
{
    progress.SetPhase(Phase_t::BlankCheck, static_cast<std::uint32_t>(RawSize()));
    bool erased = true;
    ReadCard(RawSize(), progress, [&](Buffer_t& buffer, std::uint32_t& handled) {
        handled = buffer.CheckPagesErased(erased);
        return erased;
    });
    return erased;
}

} // namespace usb
