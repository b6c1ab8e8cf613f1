#pragma once
// The byte stack that carries one proxied call and its reply between a worker and the UI
// thread. Values are pushed at the end and popped from the end, each keeping its byte order.

#include "glo/GLO_Optional.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace thr {
class Event_t;
}

namespace dio {

class Stack_t {
public:
    Stack_t() = default;
    Stack_t(const Stack_t&) = delete;
    Stack_t& operator=(const Stack_t&) = delete;

    void Push(const void* bytes, std::size_t count);
    // Removes the last `count` bytes into `bytes`, in the order they were pushed; too few
    // bytes raise dio::Exception_t ("DIO_Stack", 452) and leave the stack as it was.
    void Pop(void* bytes, std::size_t count);

    void PushU32(std::uint32_t value) { Push(&value, sizeof value); }
    void PushU16(std::uint16_t value) { Push(&value, sizeof value); }
    void PushByte(std::uint8_t value) { Push(&value, sizeof value); }
    // Program addresses travel at their full width, so that no report loses their upper half.
    void PushAddress(std::uintptr_t value) { Push(&value, sizeof value); }
    std::uintptr_t PopAddress();
    std::uint32_t PopU32();
    std::uint16_t PopU16();
    std::uint8_t PopByte();

    // The terminating zero first, then the characters from the last to the first.
    void PushText(const std::string& text);
    std::string PopText();

    // An address when present, then one presence byte.
    void PushOptionalAddress(const glo::Optional_t<std::uintptr_t>& value);
    glo::Optional_t<std::uintptr_t> PopOptionalAddress();

    // Addresses from the last to the first, then the count (32-bit).
    void PushAddressSequence(const std::vector<std::uintptr_t>& values);
    std::vector<std::uintptr_t> PopAddressSequence();

    std::size_t Size() const noexcept { return m_bytes.size(); }
    bool Empty() const noexcept { return m_bytes.empty(); }

    bool NoReply() const noexcept { return m_noReply; }
    void SetNoReply(bool noReply) noexcept { m_noReply = noReply; }

    // The UI thread publishes what it did to the stack before it sets the completion event;
    // the worker acquires it after its wait. Events order the two threads already; this makes
    // the hand-over visible to the thread checker too.
    void Publish() noexcept { m_handover.fetch_add(1, std::memory_order_release); }
    void Acquire() const noexcept { (void)m_handover.load(std::memory_order_acquire); }

    thr::Event_t* CompletionEvent() const noexcept { return m_completion; }
    void SetCompletionEvent(thr::Event_t* event) noexcept { m_completion = event; }

private:
    std::vector<unsigned char> m_bytes;
    bool m_noReply = false;
    thr::Event_t* m_completion = nullptr;
    std::atomic<unsigned> m_handover{0};
};

} // namespace dio
