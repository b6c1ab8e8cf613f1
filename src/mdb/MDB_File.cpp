/*
 * Serves the file callbacks declared in MDB_File.h over a dsk::File_t sub-file of an image, each
 * wrapped by Guarded so that container exceptions become the callback's error value. Buffered
 * reads go through ReadHere, which takes them from the handle's optional page cache once
 * MDB_file_cache has attached one, and otherwise reads the file directly. The cache is held by
 * shared_ptr, so handles joined by MDB_file_share read into and evict from the same pages.
 * MDB_file_view and MDB_file_read_block return pointers into cache pages or into the handle's
 * block buffer, and a later read may overwrite them. Filling a page seeks the file, so each cached
 * path sets the position again afterwards.
 */
#include "mdb/MDB_File.h"

#include "dsk/DSK_Directory.h"
#include "dsk/DSK_Exception.h"
#include "dsk/DSK_Partition.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

// Runs the container call; a declined medium passes, every other failure of the image becomes
// the callback's error value.
template <typename Result, typename Call>
Result Guarded(Result errorValue, Call&& call)
{
    // The declined-medium clause is listed before the glo::Exception_t clause, so it is matched
    // first and rethrown. Any other glo::Exception_t ends in errorValue, and exceptions of other
    // types propagate.
    try {
        return call();
    } catch (const dsk::MediaUnavailable_t&) {
        throw;
    } catch (const glo::Exception_t&) {
        return errorValue;
    }
}

// What a block read points at when there is no handle to lend its buffer.
const std::uint8_t kNoBlock[MDB_BLOCK_SIZE] = {};

} // namespace

// A least-recently-used page cache. Pages are pieces of 2^shift bytes keyed by offset >> shift,
// with at most capacity of them. used holds the clock value of the last access, and the page with
// the smallest used is the one evicted.
struct MDB_file_cache_type {
    struct Page_t {
        std::uint32_t index = 0;
        std::uint64_t used = 0;
        std::vector<std::uint8_t> bytes;
    };

    std::uint32_t shift = 0;
    std::size_t capacity = 0;
    std::vector<Page_t> pages;
    std::unordered_map<std::uint32_t, std::size_t> slots; // page index -> its place in pages
    std::uint64_t clock = 0;
    std::size_t last = 0; // the page used last, tried first: reads mostly stay in one page
    bool hasLast = false;

    // The page of that index, read whole through the file when absent (the file's position moves).
    const Page_t& Get(dsk::File_t& file, std::uint32_t index)
    {
        // Fast path for repeated reads in one page; it skips the hash lookup.
        if (hasLast && pages[last].index == index) {
            pages[last].used = ++clock;
            return pages[last];
        }
        const auto found = slots.find(index);
        std::size_t slot = 0;
        if (found != slots.end()) {
            slot = found->second;
        } else {
            // The last page of the file is shorter. With shift 12 and a 10000-byte file, page 2
            // starts at 8192 and holds min(4096, 1808) = 1808 bytes. ReadHere and MDB_file_view
            // only ask for pages that start inside the file.
            const std::uint64_t start = std::uint64_t{index} << shift;
            const auto n = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(std::uint64_t{1} << shift, file.GetSize() - start));
            if (pages.size() < capacity) {
                slot = pages.size();
                pages.emplace_back();
            } else {
                // When full, the least recently used page gives up its slot. Its index leaves
                // slots, so a later request for it reads it again.
                slot = static_cast<std::size_t>(
                    std::min_element(pages.begin(), pages.end(),
                                     [](const Page_t& a, const Page_t& b) { return a.used < b.used; }) -
                    pages.begin());
                slots.erase(pages[slot].index);
            }
            Page_t& page = pages[slot];
            // A failed read leaves the slot unnamed, to be filled again.
            page.index = UINT32_MAX;
            page.used = 0;
            // The reused or new slot may be the one last points to, so the fast path stays off
            // until this read succeeds. A page left with used 0 is the first one evicted next
            // time.
            hasLast = false;
            page.bytes.resize(n);
            file.Seek(static_cast<std::uint32_t>(start));
            file.Read(page.bytes.data(), n);
            page.index = index;
            slots[index] = slot;
        }
        last = slot;
        hasLast = true;
        pages[slot].used = ++clock;
        return pages[slot];
    }
};

namespace {

// n bytes at the handle's position, which moves past them; through its cache when it has one.
void ReadHere(MDB_file_type& handle, void* destination, std::uint32_t n)
{
    dsk::File_t& file = handle.file;
    const std::uint64_t start = file.Tell();
    const std::uint64_t end = start + n;
    // Without a cache, for empty reads, and for reads past the end, the file is read directly, so
    // the file reports the failure itself.
    if (!handle.cache || n == 0 || end > file.GetSize()) {
        file.Read(destination, n); // raises what a read past the end raises
        return;
    }
    MDB_file_cache_type& cache = *handle.cache;
    auto* out = static_cast<std::uint8_t*>(destination);
    const std::uint64_t mask = (std::uint64_t{1} << cache.shift) - 1;
    // Copies page by page. With shift 9, reading 100 bytes at 500 takes 12 bytes from page 0 at
    // offset 500, then 88 bytes from page 1 at offset 0.
    for (std::uint64_t at = start; at < end;) {
        const MDB_file_cache_type::Page_t& page = cache.Get(file, static_cast<std::uint32_t>(at >> cache.shift));
        const std::uint64_t offset = at & mask;
        const std::uint64_t count = std::min<std::uint64_t>(page.bytes.size() - offset, end - at);
        std::memcpy(out, page.bytes.data() + offset, static_cast<std::size_t>(count));
        out += count;
        at += count;
    }
    // Get seeks whenever it fills a page, so the position is set here to just past the bytes read,
    // as a plain Read would leave it.
    file.Seek(static_cast<std::uint32_t>(end));
}

} // namespace

int MDB_file_open(const mpl::MapVolume_t& image, MDB_file_type* handle, const char* name)
{
    if (handle == nullptr || name == nullptr)
        return MDB_FAILED;
    return Guarded(int{MDB_FAILED}, [&] {
        dsk::Partition_t* partition = image.GetPartition();
        if (partition == nullptr)
            throw dsk::FileNotFound_t(GLO_HERE, name);
        dsk::FileBuffer_t* buffer = partition->GetRootDirectory().FindFile(name);
        // The handle is closed and its cache dropped before the missing-file check. A failed
        // lookup therefore leaves the handle closed, and pages of the previous sub-file never
        // serve the new one. A missing partition throws before this point and leaves the handle as
        // it was.
        handle->file.Close();
        handle->cache.reset();
        if (buffer == nullptr)
            throw dsk::FileNotFound_t(GLO_HERE, name);
        handle->file = dsk::File_t(*buffer);
        handle->file.Open(dsk::File_t::ModeRead);
        return int{MDB_OK};
    });
}

int MDB_file_open_stem(const mpl::MapVolume_t& image, MDB_file_type* handle, const char* stem,
                       const char* extension)
{
    char name[16] = {};
    const std::size_t stemLength = std::strlen(stem);
    const std::size_t extensionLength = std::strlen(extension);
    // The name and its zero must fit the 16-byte buffer, so 15 characters is the most. For
    // example, "ABCDEFGH" plus ".TRE" is 12 characters and fits.
    if (stemLength + extensionLength >= sizeof name)
        return MDB_FAILED;
    std::memcpy(name, stem, stemLength);
    std::memcpy(name + stemLength, extension, extensionLength);
    return MDB_file_open(image, handle, name);
}

void MDB_copy_stem(char (&target)[11], const char* source)
{
    std::size_t n = 0;
    if (source != nullptr)
        while (n < 10 && source[n] != '\0')
            ++n;
    if (n > 0)
        std::memcpy(target, source, n);
    // n is at most 10, so the zero lands at index 10 at the latest, the last of the 11 bytes.
    target[n] = '\0';
}

int MDB_file_close(MDB_file_type* handle)
{
    if (handle == nullptr)
        return MDB_FAILED;
    handle->file.Close();
    handle->cache.reset();
    return MDB_OK;
}

bool MDB_file_is_open(const MDB_file_type* handle) { return handle != nullptr && handle->file.IsOpen(); }

int MDB_file_read(MDB_file_type* handle, std::int32_t offset, void* destination, std::uint16_t size)
{
    if (handle == nullptr)
        return MDB_FAILED;
    return Guarded(int{MDB_FAILED}, [&] {
        // A negative offset skips the seek and reads at the current position.
        if (offset >= 0)
            handle->file.Seek(static_cast<std::uint32_t>(offset));
        ReadHere(*handle, destination, size);
        return int{MDB_OK};
    });
}

int MDB_file_read_direct(MDB_file_type* handle, std::uint32_t offset, void* destination, std::uint32_t size)
{
    if (handle == nullptr)
        return MDB_FAILED;
    return Guarded(int{MDB_FAILED}, [&] {
        // Uses the file directly, not ReadHere, so the cache is neither consulted nor filled.
        handle->file.Seek(offset);
        handle->file.Read(destination, size);
        return int{MDB_OK};
    });
}

std::int32_t MDB_file_seek(MDB_file_type* handle, std::int32_t offset, int origin)
{
    if (handle == nullptr)
        return -1;
    return Guarded(std::int32_t{-1}, [&]() -> std::int32_t {
        dsk::File_t& file = handle->file;
        std::int64_t to = 0;
        switch (origin) {
        case 0:
            to = offset;
            break;
        case 1:
            to = std::int64_t{file.Tell()} + offset;
            break;
        case 2:
            // Origin 2 counts backwards, so only non-negative offsets are accepted. For example,
            // size 1000 with offset 10 gives 990.
            if (offset < 0)
                return -1;
            to = std::int64_t{file.GetSize()} - offset;
            break;
        default:
            return -1;
        }
        // The target must lie within the file (the end itself is allowed) and fit the int32
        // result, so a valid position can never be confused with -1.
        if (to < 0 || to > std::int64_t{file.GetSize()} || to > INT32_MAX)
            return -1;
        file.Seek(static_cast<std::uint32_t>(to));
        return static_cast<std::int32_t>(file.Tell());
    });
}

std::uint32_t MDB_file_tell(MDB_file_type* handle)
{
    if (handle == nullptr)
        return 0;
    return Guarded(std::uint32_t{0}, [&] { return handle->file.Tell(); });
}

std::uint32_t MDB_file_read_block(MDB_file_type* handle, const std::uint8_t** out)
{
    // *out is set before any work, so every return leaves it pointing at readable bytes.
    if (handle == nullptr) {
        *out = kNoBlock;
        return 0;
    }
    *out = handle->block.data();
    return Guarded(std::uint32_t{0}, [&]() -> std::uint32_t {
        dsk::File_t& file = handle->file;
        if (file.IsEof())
            return 0;
        const std::uint32_t position = file.Tell();
        // Reads the whole aligned block. With 512-byte blocks, position 1300 gives start 1024. In
        // a 2000-byte file n is 512, *out is block + 276, and the result is 236.
        const std::uint32_t start = position - position % MDB_BLOCK_SIZE;
        const std::uint32_t n = std::min(MDB_BLOCK_SIZE, file.GetSize() - start);
        if (start != position)
            file.Seek(start);
        ReadHere(*handle, handle->block.data(), n);
        // ReadHere left the position at start + n; this puts it back, so the call does not move
        // it.
        file.Seek(position);
        *out = handle->block.data() + (position - start);
        return n - (position - start);
    });
}

int MDB_file_cache(MDB_file_type* handle, std::uint32_t page_bytes, std::uint32_t pages)
{
    if (!MDB_file_is_open(handle) || page_bytes < 512 || (page_bytes & (page_bytes - 1)) != 0 || pages == 0)
        return MDB_FAILED;
    auto cache = std::make_shared<MDB_file_cache_type>();
    // Finds log2 of the power of two; for example, 4096 gives shift 12.
    while ((std::uint32_t{1} << cache->shift) < page_bytes)
        ++cache->shift;
    cache->capacity = pages;
    handle->cache = std::move(cache);
    return MDB_OK;
}

const std::uint8_t* MDB_file_view(MDB_file_type* handle, std::uint32_t offset, std::uint32_t size)
{
    if (handle == nullptr || !handle->cache || size == 0)
        return nullptr;
    MDB_file_cache_type& cache = *handle->cache;
    const std::uint64_t end = std::uint64_t{offset} + size;
    // The range must fall within one page. With shift 12, offset 4090 and size 10 start in page 0
    // but end at byte 4099 in page 1, so null is returned.
    if ((offset >> cache.shift) != ((end - 1) >> cache.shift))
        return nullptr;
    return Guarded(static_cast<const std::uint8_t*>(nullptr), [&]() -> const std::uint8_t* {
        dsk::File_t& file = handle->file;
        if (end > file.GetSize())
            return nullptr;
        const MDB_file_cache_type::Page_t& page = cache.Get(file, offset >> cache.shift);
        // Set here because Get may have seeked to fill the page. The position then matches what
        // MDB_file_read of the same bytes would leave.
        file.Seek(static_cast<std::uint32_t>(end));
        return page.bytes.data() + (offset & ((std::uint32_t{1} << cache.shift) - 1));
    });
}

std::uint32_t MDB_file_size(MDB_file_type* handle)
{
    if (handle == nullptr || !handle->file.IsOpen())
        return 0;
    return Guarded(std::uint32_t{0}, [&] { return handle->file.GetSize(); });
}

int MDB_file_share(MDB_file_type* target, const MDB_file_type* source)
{
    if (target == nullptr || source == nullptr)
        return MDB_FAILED;
    return Guarded(int{MDB_FAILED}, [&] {
        // If the copy throws partway, the target is released and left without a cache before
        // Guarded turns the rethrow into MDB_FAILED.
        try {
            target->file = source->file;
            target->cache = source->cache;
        } catch (...) {
            target->file.Release();
            target->cache.reset();
            throw;
        }
        return int{MDB_OK};
    });
}
