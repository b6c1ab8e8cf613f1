#pragma once
// The data card in a programmer as the medium of a map image. The image code reads and writes
// small pieces anywhere; the card is NAND flash, read and written in whole erase blocks and
// erased before it is written again. So the medium keeps whole blocks in memory and serves
// every read and write from them: a frequency cache of 60 blocks keeps those used most often,
// and a recency list of 4 takes the blocks the cache refuses. A changed block reaches the card
// (erase, write, read back and compare) when it leaves memory: evicted, dropped, or at Close.
// It takes the changed blocks held next to it on the card along (they stay, unchanged now), so
// a file written in order reaches the card in runs of blocks rather than one request per block.
//
// A medium destroyed without Close (a failure or a cancel unwinding) writes nothing more: the
// changes still in memory are lost, as they would be with the programmer gone.

#include "dsk/DSK_Media.h"
#include "glo/GLO_MFUCache.h"
#include "glo/GLO_NonCopyable.h"
#include "thr/THR_Event.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace usb {
class DataCard_t;
}

namespace gdx {

class DcpMedia_t : public dsk::Media_t, private glo::NonCopyable_t {
public:
    static constexpr std::uint32_t CacheCapacity = 60;
    static constexpr std::uint32_t RecentCapacity = 4;
    // Most blocks one write-back takes to the card.
    static constexpr std::uint32_t RunCapacity = CacheCapacity + RecentCapacity;

    // One erase block in memory.
    class Block_t {
    public:
        // Loads the block at `address` from the card (failures pass on).
        Block_t(usb::DataCard_t& card, std::uint32_t address, std::uint32_t size, std::uint32_t capacity);
        // A block whose bytes the caller overwrites whole: nothing is read.
        struct Unread_t {};
        Block_t(usb::DataCard_t& card, std::uint32_t address, std::uint32_t size, std::uint32_t capacity, Unread_t);
        Block_t(Block_t&& other) noexcept = default;
        Block_t& operator=(Block_t&& other) noexcept = default;
        Block_t(const Block_t&) = delete;
        Block_t& operator=(const Block_t&) = delete;
        ~Block_t() = default;

        std::uint8_t* Bytes() noexcept { return m_buffer.get(); }
        std::uint32_t Address() const noexcept { return m_address; }
        bool IsDirty() const noexcept { return m_dirty; }
        void MarkDirty() noexcept { m_dirty = true; }
        // Dirty blocks that follow each other on the card, in address order: erased and written
        // together, as one step that a Cancel does not cut in two (it comes after the write),
        // then read back and compared (usb::CardCorrupted_t for a difference); those that read
        // back are clean afterwards, the others stay dirty, as all do on another failure.
        static void WriteBack(const std::vector<Block_t*>& run);

    private:
        std::uint32_t m_address = 0;
        std::unique_ptr<std::uint8_t[]> m_buffer;
        std::uint32_t m_size = 0;
        // The bytes of the block that lie within the card's capacity, whole pages.
        std::uint32_t m_readable = 0;
        usb::DataCard_t* m_card = nullptr;
        bool m_dirty = false;
    };

    // At most RecentCapacity blocks by recency.
    class RecentBlocks_t {
    public:
        explicit RecentBlocks_t(std::uint32_t capacity) : m_capacity(capacity) {}
        // The block, which becomes the most recent; null when it is not held.
        Block_t* Find(std::uint32_t address);
        // The block without a change of recency; null when it is not held.
        Block_t* Peek(std::uint32_t address);
        // Takes the block in as the most recent. When full, the least recent is handed to
        // `writeBack` first (when dirty) and dropped; a failure of that write-back leaves the
        // list as it was and the block not taken.
        Block_t& Insert(std::uint32_t address, Block_t&& block, const std::function<void(Block_t&)>& writeBack);
        // The blocks, most recent first.
        std::vector<Block_t*> ByRecency();

    private:
        struct Entry_t {
            std::uint32_t sequence;
            std::unique_ptr<Block_t> block;
        };
        std::uint32_t m_capacity;
        std::map<std::uint32_t, Entry_t> m_byAddress;
        // Highest sequence first: the most recent.
        std::map<std::uint32_t, std::uint32_t, std::greater<>> m_byRecency;
        std::uint32_t m_next = 0;
    };

    // Opens the programmer and the card in it (usb::DataCard_t's failures pass on); the card's
    // transfers wait on the abort event.
    DcpMedia_t(const std::string& devicePath, thr::Event_t& abortEvent, bool readOnly);
    // Writes nothing: see Close.
    ~DcpMedia_t() override;

    // The card's usable capacity.
    std::uint64_t GetSize() override;
    // n bytes into the blocks at the position (glo::Assert_t on a read-only medium, even for
    // n = 0); glo::OutOfRange_t past the capacity. The failure of a block load or of an
    // eviction's write-back passes on, the position advanced over the chunks done.
    void Write(const void* data, std::uint32_t n) override;
    // Up to n bytes from the position: fewer only at the card's end. The blocks it needs that
    // are not held are read from the card in runs (up to 1 MiB, one card read each), and each
    // enters the stores when its turn comes, as a load would.
    std::uint32_t Read(void* buffer, std::uint32_t n) override;
    void Seek(std::uint64_t position) override { m_position = position; }
    std::string GetName() override { return m_devicePath; }
    bool IsReadOnly() override { return m_readOnly; }

    // Writes every changed block back: the recent blocks most recent first, then the cached ones
    // from the highest address down. A Cancel ends it once the run under way is written: no
    // later run is erased. After any other failure the other runs are still tried. The first
    // failure is raised. The medium cannot be used afterwards; the card stays open until
    // destruction.
    void Close();
    // Drops every block unwritten: a failure is unwinding past the medium, and whatever would
    // still be written through it (an image closing on its way out) must not reach the card.
    // The medium cannot be used afterwards.
    void Discard() noexcept;

private:
    // The block at `address` from either store, else loaded (unless `whole`: the caller
    // overwrites it) and placed in one.
    Block_t& Acquire(std::uint32_t address, bool whole);
    void CheckOpen() const;
    // Reads the blocks from `first` to `last` (addresses) that are not held into m_ahead, runs
    // of them in one card read each.
    void ReadAhead(std::uint32_t first, std::uint32_t last);
    // The block at the address from either store without counting a use; null when not held.
    Block_t* Held(std::uint32_t address);
    // Writes back a dirty block with the dirty blocks held right before and after it on the card
    // (but the one last used, likely to change again), at most RunCapacity in all.
    void WriteBackRun(Block_t& block);

    std::uint64_t m_position = 0;
    std::unique_ptr<usb::DataCard_t> m_card;
    std::string m_devicePath;
    bool m_readOnly;
    glo::MFUCache_t<std::uint32_t, Block_t> m_cache{CacheCapacity};
    RecentBlocks_t m_recent{RecentCapacity};
    std::uint32_t m_blockSize = 0;
    std::uint32_t m_blockMask = 0;
    std::uint32_t m_capacity = 0;
    static constexpr std::uint32_t NoBlock = 0xFFFFFFFF; // no block starts there
    std::uint32_t m_lastUsed = NoBlock;
    // Blocks read ahead for the read under way, by address: Acquire takes them instead of
    // loading them.
    std::map<std::uint32_t, Block_t> m_ahead;
    bool m_closed = false;
};

} // namespace gdx
