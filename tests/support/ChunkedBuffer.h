#pragma once
// A read-only stream buffer that hands its bytes out a few at a time, so that every read of a
// decoder has to cross buffer edges.

#include <algorithm>
#include <streambuf>
#include <string>

namespace test {

class ChunkedBuffer : public std::streambuf {
public:
    ChunkedBuffer(std::string bytes, std::size_t chunk) : m_bytes(std::move(bytes)), m_chunk(chunk) {}

protected:
    int_type underflow() override
    {
        if (m_next >= m_bytes.size())
            return traits_type::eof();
        const std::size_t n = std::min(m_chunk, m_bytes.size() - m_next);
        char* first = m_bytes.data() + m_next;
        setg(first, first, first + n);
        m_next += n;
        return traits_type::to_int_type(*first);
    }

private:
    std::string m_bytes;
    std::size_t m_chunk;
    std::size_t m_next = 0;
};

} // namespace test
