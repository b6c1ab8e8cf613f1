/*
 * Opens a map image by wrapping a host file medium in a container and keeping the container's
 * first partition. It also lists the file stems found in that partition's root directory. Every
 * opening constructor ends in Open, which builds the container over the medium and rejects an
 * image with no partitions. m_partition points into the container, so it is valid only while
 * m_disk is held. Reset releases the partition, the container and the medium in that order, and
 * the three list methods all go through StemsOf.
 */
#include "mpl/MPL_DiskImage.h"

#include "dsk/DSK_Directory.h"
#include "dsk/DSK_Disk.h"
#include "dsk/DSK_Exception.h"
#include "dsk/DSK_File.h"
#include "dsk/DSK_PrivPartition.h"
#include "mpl/MPL_Exception.h"
#include "mpl/MPL_MediaPrompter.h"

namespace mpl {

DiskImage_t::DiskImage_t(const std::filesystem::path& path, bool readOnly, const thr::Event_t& abortEvent,
                         std::uint32_t cacheSize)
    : DiskImage_t(path, readOnly, std::string(), abortEvent, cacheSize)
{
}

DiskImage_t::DiskImage_t(const std::filesystem::path& path, bool readOnly, const std::string& promptText,
                         const thr::Event_t& abortEvent, std::uint32_t cacheSize)
    : m_medium(new FileMedia_t(path, readOnly, promptText, &DefaultPrompter(), abortEvent))
{
    // Open runs only after m_medium is set, because the container is built over *m_medium; if it
    // throws, the members already made release what they hold.
    Open(cacheSize);
}

DiskImage_t::DiskImage_t(const glo::SmartPtr_t<FileMedia_t>& medium, std::uint32_t cacheSize) : m_medium(medium)
{
    // A null medium fails here, before Open would dereference it.
    GLO_VERIFY(m_medium);
    Open(cacheSize);
}

void DiskImage_t::Open(std::uint32_t cacheSize)
{
    m_disk = new dsk::Disk_t(*m_medium, cacheSize);
    // An image without partitions has no place for maps: it is no map image.
    if (m_disk->GetPartitionCount() == 0)
        throw dsk::BadStream_t(GLO_HERE);
    // Partition 0 is borrowed from the container, not owned.
    m_partition = &m_disk->GetPartition(0);
    m_opened = true;
}

DiskImage_t& DiskImage_t::operator=(const DiskImage_t& other)
{
    if (this != &other) {
        // The copy holds its own references, so the medium and container stay alive across Reset
        // whatever owns other.
        const DiskImage_t keep(other);
        Reset();
        m_medium = keep.m_medium;
        m_disk = keep.m_disk;
        m_partition = keep.m_partition;
        m_opened = keep.m_opened;
    }
    return *this;
}

void DiskImage_t::Reset() noexcept
{
    m_opened = false;
    m_partition = nullptr;
    m_disk = nullptr;
    m_medium = nullptr;
}

std::vector<std::string> DiskImage_t::StemsOf(const char* extension) const
{
    std::vector<std::string> stems;
    // An empty handle yields no stems instead of failing.
    if (m_partition == nullptr)
        return stems;
    for (const dsk::File_t& entry : m_partition->GetRootDirectory()) {
        const std::string name = entry.GetName();
        // The extension may appear anywhere in the name, not only at its end; "X.TREB" also
        // matches ".TRE".
        if (name.find(extension) == std::string::npos)
            continue;
        // The stem is everything before the first dot, so "12345678.TRE" gives "12345678"; a name
        // that begins with a dot gives an empty stem and is dropped.
        std::string stem = name.substr(0, name.find('.'));
        if (!stem.empty())
            stems.push_back(std::move(stem));
    }
    return stems;
}

std::vector<std::string> DiskImage_t::GetMapNames() const
{
    std::vector<std::string> names = StemsOf(".TRE");
    if (names.empty())
        throw MapException_t(GLO_HERE, "No maps found in image.\nImage: " +
                                           (m_medium ? m_medium->GetName() : std::string()) + "\n");
    return names;
}

std::vector<std::string> DiskImage_t::GetMdrNames() const { return StemsOf(".MDR"); }
std::vector<std::string> DiskImage_t::GetSortNames() const { return StemsOf(".SRT"); }

} // namespace mpl
