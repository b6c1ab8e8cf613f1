#include "glo/GLO_Exception.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace glo {

Exception_t::Exception_t(const char* sourceFile, int line, std::string message, std::string subId)
    : m_sourceFile(sourceFile), m_line(line), m_message(std::move(message)), m_subId(std::move(subId))
{
}

Exception_t::~Exception_t() = default;

namespace {

// Whether `size` bytes at `address` can be read without faulting. write() on a pipe
// reports EFAULT for an unmapped source instead of raising a signal.
bool IsReadable(const void* address, std::size_t size)
{
    static thread_local int probe[2] = {-1, -1};
    if (probe[0] < 0 && ::pipe2(probe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    const ssize_t written = ::write(probe[1], address, size);
    if (written < 0)
        return false;
    char sink[16];
    while (::read(probe[0], sink, sizeof sink) > 0) {
    }
    return static_cast<std::size_t>(written) == size;
}

} // namespace

void Exception_t::CaptureStack()
{
    constexpr int maxFrames = 50;
    m_returnAddresses.clear();
    auto* frame = static_cast<std::uintptr_t*>(__builtin_frame_address(0));
    bool first = true;
    for (int count = maxFrames; count > 0; --count) {
        const auto address = reinterpret_cast<std::uintptr_t>(frame);
        if (address == 0 || address % sizeof(void*) != 0 || !IsReadable(frame, 2 * sizeof(void*)))
            break;
        auto* next = reinterpret_cast<std::uintptr_t*>(frame[0]);
        const std::uintptr_t returnAddress = frame[1];
        if (returnAddress == 0)
            break;
        if (!first)
            m_returnAddresses.push_back(returnAddress);
        first = false;
        // The chain runs towards older frames; anything else is not a frame chain.
        if (reinterpret_cast<std::uintptr_t>(next) <= address)
            break;
        frame = next;
    }
}

Assert_t::Assert_t(const char* sourceFile, int line) : Exception_t(sourceFile, line)
{
    CaptureStack();
}

} // namespace glo
