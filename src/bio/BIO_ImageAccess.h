#pragma once
// The guard of an opened receiver image: opening sends 881 and takes the access value of 882;
// the image is released (883 with the latest access value) exactly once, by Close or, on a
// failure, by the destructor.

#include "bio/BIO_Packets.h"
#include "iol/IOL_Link.h"

#include <cstdint>

namespace bio {

class ImageAccess_t {
public:
    ImageAccess_t(iol::Link_t& link, const ImageEntry_t& entry);
    // Releases the image when still open; a failure of that release is swallowed.
    ~ImageAccess_t();
    ImageAccess_t(const ImageAccess_t&) = delete;
    ImageAccess_t& operator=(const ImageAccess_t&) = delete;

    // Sends 883 once; later calls send nothing. The guard counts as closed even when the send
    // fails, so that the destructor never sends a second release.
    void Close();

    std::uint32_t GetAccess() const noexcept { return m_access; }
    // Every reply carries the access value the next request must use.
    void SetAccess(std::uint32_t access) noexcept { m_access = access; }
    bool IsOpen() const noexcept { return m_open; }

private:
    iol::Link_t* m_link;
    std::uint32_t m_access = 0;
    bool m_open = false;
};

} // namespace bio
