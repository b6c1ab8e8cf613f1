#include "glo/GLO_Exception.h"

#include "glo/GLO_ReadableProbe.h"

namespace glo {

Exception_t::Exception_t(const char* sourceFile, int line, std::string message, std::string subId)
    : m_sourceFile(sourceFile), m_line(line), m_message(std::move(message)), m_subId(std::move(subId))
{
}

Exception_t::~Exception_t() = default;

namespace {

constexpr int maxFrames = 50;

} // namespace

[[gnu::noinline]] void Exception_t::CaptureStack()
{
    m_returnAddresses.clear();
    CaptureStackFrom(__builtin_frame_address(0));
    // The first frame examined is this function's own: its return address is not recorded.
    if (!m_returnAddresses.empty())
        m_returnAddresses.erase(m_returnAddresses.begin());
}

void Exception_t::CaptureStackFrom(const void* framePointer)
{
    m_returnAddresses.clear();
    m_returnAddresses.reserve(maxFrames);
    auto* frame = static_cast<const std::uintptr_t*>(framePointer);
    for (int count = maxFrames; count > 0; --count) {
        const auto address = reinterpret_cast<std::uintptr_t>(frame);
        if (address == 0 || address % sizeof(void*) != 0 || !IsReadable(frame, 2 * sizeof(void*)))
            break;
        const auto* next = reinterpret_cast<const std::uintptr_t*>(frame[0]);
        const std::uintptr_t returnAddress = frame[1];
        // A return address outside mapped memory ends the chain without being recorded.
        if (returnAddress == 0 || !IsReadable(reinterpret_cast<const void*>(returnAddress), 1))
            break;
        m_returnAddresses.push_back(returnAddress);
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
