#include "win/WIN_Handle.h"

#include "win/WIN_Exception.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

namespace win {

Handle_t::Handle_t(const Handle_t& source)
{
    source.Duplicate(*this);
}

Handle_t& Handle_t::operator=(const Handle_t& source)
{
    if (this != &source) {
        Handle_t copy(source);
        *this = std::move(copy);
    }
    return *this;
}

Handle_t& Handle_t::operator=(Handle_t&& source) noexcept
{
    if (this != &source)
        Reset(source.Release());
    return *this;
}

void Handle_t::Close() noexcept
{
    if (m_descriptor != Invalid) {
        // The descriptor is gone whatever close() reports; retrying could close another one.
        ::close(m_descriptor);
        m_descriptor = Invalid;
    }
}

void Handle_t::Reset(int descriptor) noexcept
{
    if (descriptor != m_descriptor)
        Close();
    m_descriptor = descriptor;
}

int Handle_t::Release() noexcept
{
    const int descriptor = m_descriptor;
    m_descriptor = Invalid;
    return descriptor;
}

void Handle_t::Duplicate(Handle_t& target) const
{
    if (m_descriptor == Invalid) {
        target.Close();
        return;
    }
    const int copy = ::fcntl(m_descriptor, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        throw Error_t(GLO_UNIT("WIN_Handle", 144));
    target.Reset(copy);
}

} // namespace win
