/*
 * Copies of Handle_t are independent descriptors, each closed by its own holder.
 */
#include "win/WIN_Handle.h"

#include "os/OS_System.h"
#include "win/WIN_Exception.h"

#include <fcntl.h>

#include <utility>

namespace win {

Handle_t::Handle_t(const Handle_t& source)
{
    source.Duplicate(*this);
}

Handle_t& Handle_t::operator=(const Handle_t& source)
{
    if (this != &source) {
        // Duplicating first means a failed duplication raises with this holder still unchanged.
        Handle_t copy(source);
        *this = std::move(copy);
    }
    return *this;
}

void Handle_t::Duplicate(Handle_t& target) const
{
    if (!IsValid()) {
        target.Close();
        return;
    }
    const int copy = os::System().Fcntl(Get(), F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        throw Error_t(GLO_UNIT("WIN_Handle", 144));
    target.Reset(copy);
}

} // namespace win
