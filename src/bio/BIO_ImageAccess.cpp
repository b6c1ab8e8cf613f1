/*
 * Opens a receiver image and releases it once.
 */
#include "bio/BIO_ImageAccess.h"

namespace bio {

ImageAccess_t::ImageAccess_t(iol::Link_t& link, const ImageEntry_t& entry) : m_link(&link)
{
    m_link->Send(ImageOpenPacket_t(entry.handle), m_link->GetDefaultTimeout());
    ImageKeyPacket_t key;
    m_link->Receive(key, m_link->GetDefaultTimeout());
    m_access = key.GetValue();
    // Set only after the key arrives, so an open that fails leaves the guard closed and the
    // destructor sends no release.
    m_open = true;
}

ImageAccess_t::~ImageAccess_t()
{
    try {
        Close();
    } catch (...) {
        // Already unwinding from the failure that matters.
    }
}

void ImageAccess_t::Close()
{
    if (!m_open)
        return;
    m_open = false;
    m_link->Send(ImageClosePacket_t(m_access), m_link->GetDefaultTimeout());
}

} // namespace bio
