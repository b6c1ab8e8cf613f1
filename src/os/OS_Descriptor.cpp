/*
 * Implements the owner's move, close, reset and release. Release empties the owner, so each
 * descriptor ends up in exactly one owner or is closed through System().
 */
#include "os/OS_Descriptor.h"

#include "os/OS_System.h"

namespace os {

Descriptor_t& Descriptor_t::operator=(Descriptor_t&& source) noexcept
{
    if (this != &source)
        Reset(source.Release());
    return *this;
}

int Descriptor_t::Close() noexcept
{
    if (m_descriptor == Invalid)
        return 0;
    const int descriptor = Release();
    return System().Close(descriptor);
}

void Descriptor_t::Reset(int descriptor) noexcept
{
    // Resetting to the descriptor already held keeps it open instead of closing what is then kept.
    if (descriptor != m_descriptor)
        Close();
    m_descriptor = descriptor;
}

int Descriptor_t::Release() noexcept
{
    const int descriptor = m_descriptor;
    m_descriptor = Invalid;
    return descriptor;
}

} // namespace os
