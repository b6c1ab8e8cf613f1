/*
 * Implements the byte stack: each value is appended as its raw bytes and popped as the same count
 * of trailing bytes. Composite values are therefore pushed in reverse of the order they are read
 * back. Every pop checks the length first and throws without changing the stack.
 */
#include "dio/DIO_Stack.h"

#include "dio/DIO_Exception.h"

#include <cstring>

namespace dio {

void Stack_t::Push(const void* bytes, std::size_t count)
{
    const auto* begin = static_cast<const unsigned char*>(bytes);
    m_bytes.insert(m_bytes.end(), begin, begin + count);
}

void Stack_t::Pop(void* bytes, std::size_t count)
{
    if (count > m_bytes.size())
        throw Exception_t(GLO_UNIT("DIO_Stack", 452), "the call stack holds fewer bytes than the call needs");
    const std::size_t start = m_bytes.size() - count;
    // Skipped for a zero count, where the data pointer of an empty vector may be null.
    if (count != 0)
        std::memcpy(bytes, m_bytes.data() + start, count);
    m_bytes.resize(start);
}

std::uint32_t Stack_t::PopU32()
{
    std::uint32_t value = 0;
    Pop(&value, sizeof value);
    return value;
}

std::uint16_t Stack_t::PopU16()
{
    std::uint16_t value = 0;
    Pop(&value, sizeof value);
    return value;
}

std::uintptr_t Stack_t::PopAddress()
{
    std::uintptr_t value = 0;
    Pop(&value, sizeof value);
    return value;
}

std::uint8_t Stack_t::PopByte()
{
    std::uint8_t value = 0;
    Pop(&value, sizeof value);
    return value;
}

void Stack_t::PushText(const std::string& text)
{
    // Only the characters up to a zero byte travel: the receiver stops there.
    const std::size_t length = std::strlen(text.c_str());
    // Example: "ab" pushes 0, then 'b', then 'a'; PopText pops 'a', then 'b', then the zero, and
    // returns "ab".
    PushByte(0);
    for (std::size_t i = length; i-- > 0;)
        PushByte(static_cast<std::uint8_t>(text[i]));
}

std::string Stack_t::PopText()
{
    std::string text;
    for (;;) {
        // If no zero byte is left, PopByte eventually throws, and the bytes popped before that
        // stay removed.
        const char c = static_cast<char>(PopByte());
        if (c == '\0')
            return text;
        text += c;
    }
}

void Stack_t::PushOptionalAddress(const glo::Optional_t<std::uintptr_t>& value)
{
    // The presence byte goes last so that it is popped first and tells PopOptionalAddress whether
    // an address follows.
    if (value)
        PushAddress(value.Get());
    PushByte(value ? 1 : 0);
}

glo::Optional_t<std::uintptr_t> Stack_t::PopOptionalAddress()
{
    glo::Optional_t<std::uintptr_t> value;
    if (PopByte() != 0)
        value = PopAddress();
    return value;
}

void Stack_t::PushAddressSequence(const std::vector<std::uintptr_t>& values)
{
    // From last to first, so that PopAddressSequence, which pops from the end, gets the values
    // back in their original order.
    for (std::size_t i = values.size(); i-- > 0;)
        PushAddress(values[i]);
    PushU32(static_cast<std::uint32_t>(values.size()));
}

std::vector<std::uintptr_t> Stack_t::PopAddressSequence()
{
    const std::uint32_t count = PopU32();
    // The count cannot exceed what the stack holds: checked before anything is reserved.
    if (count > m_bytes.size() / sizeof(std::uintptr_t))
        throw Exception_t(GLO_UNIT("DIO_Stack", 452), "the call stack holds fewer values than its count says");
    std::vector<std::uintptr_t> values;
    values.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        values.push_back(PopAddress());
    return values;
}

} // namespace dio
