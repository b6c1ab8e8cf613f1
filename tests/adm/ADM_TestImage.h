#pragma once
// A map image with one formatted partition, over a medium in memory or a host file, whose root
// directory holds the handheld files of a test; and the snapshot text of a whole database.

#include "dsk/DSK_Directory.h"
#include "dsk/DSK_Disk.h"
#include "dsk/DSK_File.h"
#include "dsk/DSK_Geometry.h"
#include "dsk/DSK_PartitionParams.h"
#include "dsk/DSK_PrivPartition.h"
#include "glo/GLO_SmartPtr.h"
#include "tests/dsk/DSK_TestMedia.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace admtest {

class Image {
public:
    // 4096 sectors of 512 bytes; a partition of `blocks` blocks of 2^shift sectors.
    explicit Image(dsk::Media_t* media = nullptr, std::uint16_t blocks = 1000, std::uint8_t shift = 2,
                   const dsk::Geometry_t& geometry = dsk::Geometry_t(16, 4, 64))
        : m_media(media != nullptr ? media : &m_memory)
    {
        m_disk = new dsk::Disk_t(*m_media, 8, geometry, false);
        m_partition = &m_disk->CreatePartition("USERDATA", dsk::SectorCount_t(blocks, shift));
        m_partition->FormatDefault();
    }

    dsk::Directory_t& Root() { return m_partition->GetRootDirectory(); }

    // A new file of that name holding the bytes (files never shrink: use a name once).
    void Put(const std::string& name, const std::string& bytes)
    {
        dsk::File_t file(name, Root(), dsk::File_t::ModeWrite);
        file.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        file.Close();
    }

    std::string Get(const std::string& name)
    {
        dsk::File_t file(name, Root(), dsk::File_t::ModeRead);
        std::string bytes(file.GetSize(), '\0');
        file.Read(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        return bytes;
    }

    dsk::File_t Open(const std::string& name, std::uint32_t mode) { return dsk::File_t(name, Root(), mode); }

    // Writes the image to its medium and opens it again from there.
    void Reopen()
    {
        m_disk->Close();
        m_disk = new dsk::Disk_t(*m_media, 8);
        m_partition = &m_disk->GetPartition(0);
    }

private:
    dsk::test::MemoryMedia_t m_memory;
    dsk::Media_t* m_media;
    glo::SmartPtr_t<dsk::Disk_t> m_disk;
    dsk::PrivPartition_t* m_partition = nullptr;
};

} // namespace admtest
