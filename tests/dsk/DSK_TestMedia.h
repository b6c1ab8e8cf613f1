#pragma once
// Media for tests of the map-image container: a medium in memory, and one that fails the
// Nth read or write (once, or from then on), optionally after letting part of a write through.

#include "dsk/DSK_Media.h"
#include "glo/GLO_Exception.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace dsk::test {

class MemoryMedia_t : public dsk::Media_t {
public:
    explicit MemoryMedia_t(std::vector<std::uint8_t> bytes = {}, bool readOnly = false)
        : bytes(std::move(bytes)), readOnly(readOnly)
    {
    }

    std::uint64_t GetSize() override { return bytes.size(); }

    void Write(const void* data, std::uint32_t n) override
    {
        ++writes;
        Store(data, n);
    }

    std::uint32_t Read(void* buffer, std::uint32_t n) override
    {
        ++reads;
        if (n == 0 || position >= bytes.size())
            return 0;
        const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(n, bytes.size() - position));
        std::memcpy(buffer, bytes.data() + position, count);
        position += count;
        return count;
    }

    void Seek(std::uint64_t to) override { position = to; }
    std::string GetName() override { return "memory"; }
    bool IsReadOnly() override { return readOnly; }

    std::vector<std::uint8_t> bytes;
    bool readOnly;
    std::uint64_t position = 0;
    int reads = 0;
    int writes = 0;

protected:
    // Like a host file: writing past the end extends it, zero-filling any gap.
    void Store(const void* data, std::uint32_t n)
    {
        if (n == 0)
            return;
        if (bytes.size() < position + n)
            bytes.resize(position + n, 0);
        std::memcpy(bytes.data() + position, data, n);
        position += n;
    }
};

// The failure a FailingMedia_t raises; the container must let it pass unchanged.
class MediaFault_t : public glo::Exception_t {
public:
    MediaFault_t() : glo::Exception_t("DSK_TestMedia.h", 0, "medium fault") {}
};

class FailingMedia_t : public MemoryMedia_t {
public:
    enum class Op_t { Read, Write };
    enum class Mode_t { Once, FromThenOn };

    using MemoryMedia_t::MemoryMedia_t;

    // Fails the nth call (1-based) of op from now on; tornBytes of a failing write still land.
    void FailAt(Op_t op, int nth, Mode_t mode, std::uint32_t tornBytes = 0)
    {
        m_op = op;
        m_failAt = nth;
        m_mode = mode;
        m_torn = tornBytes;
        m_count = 0;
        m_armed = true;
        triggered = false;
    }
    void Disarm() { m_armed = false; }

    void Write(const void* data, std::uint32_t n) override
    {
        if (Fails(Op_t::Write)) {
            Store(data, std::min(n, m_torn));
            throw MediaFault_t();
        }
        MemoryMedia_t::Write(data, n);
    }

    std::uint32_t Read(void* buffer, std::uint32_t n) override
    {
        if (Fails(Op_t::Read))
            throw MediaFault_t();
        return MemoryMedia_t::Read(buffer, n);
    }

    bool triggered = false;

private:
    bool Fails(Op_t op)
    {
        if (!m_armed || op != m_op)
            return false;
        ++m_count;
        const bool fail = m_mode == Mode_t::Once ? m_count == m_failAt : m_count >= m_failAt;
        triggered = triggered || fail;
        return fail;
    }

    bool m_armed = false;
    Op_t m_op = Op_t::Read;
    Mode_t m_mode = Mode_t::Once;
    int m_failAt = 0;
    int m_count = 0;
    std::uint32_t m_torn = 0;
};

} // namespace dsk::test
