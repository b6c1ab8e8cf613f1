#include "mdb/MDB_File.h"

#include "dsk/DSK_Directory.h"
#include "dsk/DSK_Exception.h"
#include "dsk/DSK_Partition.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Runs the container call; a declined medium passes, every other failure of the image becomes
// the callback's error value.
template <typename Result, typename Call>
Result Guarded(Result errorValue, Call&& call)
{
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

int MDB_file_open(const mpl::MapVolume_t& image, MDB_file_type* handle, const char* name)
{
    if (handle == nullptr || name == nullptr)
        return MDB_FAILED;
    return Guarded(int{MDB_FAILED}, [&] {
        dsk::Partition_t* partition = image.GetPartition();
        if (partition == nullptr)
            throw dsk::FileNotFound_t(GLO_HERE, name);
        dsk::FileBuffer_t* buffer = partition->GetRootDirectory().FindFile(name);
        handle->file.Close();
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
    target[n] = '\0';
}

int MDB_file_close(MDB_file_type* handle)
{
    if (handle == nullptr)
        return MDB_FAILED;
    handle->file.Close();
    return MDB_OK;
}

bool MDB_file_is_open(const MDB_file_type* handle) { return handle != nullptr && handle->file.IsOpen(); }

int MDB_file_read(MDB_file_type* handle, std::int32_t offset, void* destination, std::uint16_t size)
{
    if (handle == nullptr)
        return MDB_FAILED;
    return Guarded(int{MDB_FAILED}, [&] {
        if (offset >= 0)
            handle->file.Seek(static_cast<std::uint32_t>(offset));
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
            if (offset < 0)
                return -1;
            to = std::int64_t{file.GetSize()} - offset;
            break;
        default:
            return -1;
        }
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
        const std::uint32_t start = position - position % MDB_BLOCK_SIZE;
        const std::uint32_t n = std::min(MDB_BLOCK_SIZE, file.GetSize() - start);
        if (start != position)
            file.Seek(start);
        file.Read(handle->block.data(), n);
        file.Seek(position);
        *out = handle->block.data() + (position - start);
        return n - (position - start);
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
        try {
            target->file = source->file;
        } catch (...) {
            target->file.Release();
            throw;
        }
        return int{MDB_OK};
    });
}
