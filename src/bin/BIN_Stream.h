#pragma once
// Little-endian byte streams through which every packet is decoded and encoded and every
// record file is read and written.
//
// The state flags are those of the standard streams, and nothing here raises:
//   - a read that runs past the end of the data sets end-of-file and fail and leaves its target
//     unchanged; once failed, further reads do nothing;
//   - an operating-system read or write error sets the bad state (never a clean end);
//   - a field decoder tests the stream with IsGood (fail and bad), not good(): a Peek at the end
//     of a body sets end-of-file alone and the body is still whole.
// Bytes are taken and given exactly as they lie: no skipping of blanks, no text conversion.
// Only the unformatted operations of the standard streams apply; never use << or >> on them.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace bin {

// Input over any stream buffer. Seeking, telling, skipping (ignore) and block reads (read) are
// those of the standard input stream.
template <class CharT, class Traits = std::char_traits<CharT>>
class basic_istream : public std::basic_istream<CharT, Traits> {
public:
    explicit basic_istream(std::basic_streambuf<CharT, Traits>* buffer)
        : std::basic_istream<CharT, Traits>(buffer) {}

protected:
    // For streams that own their buffer: they attach it with init() once it is built.
    basic_istream() : std::basic_istream<CharT, Traits>(nullptr) {}
};

template <class CharT, class Traits = std::char_traits<CharT>>
class basic_ostream : public std::basic_ostream<CharT, Traits> {
public:
    explicit basic_ostream(std::basic_streambuf<CharT, Traits>* buffer)
        : std::basic_ostream<CharT, Traits>(buffer) {}

protected:
    basic_ostream() : std::basic_ostream<CharT, Traits>(nullptr) {}
};

// Both directions over one buffer; usable wherever a bin input or output stream is expected.
template <class CharT, class Traits = std::char_traits<CharT>>
class basic_iostream : public basic_istream<CharT, Traits>, public basic_ostream<CharT, Traits> {
public:
    using char_type = CharT;
    using traits_type = Traits;
    using int_type = typename Traits::int_type;
    using pos_type = typename Traits::pos_type;
    using off_type = typename Traits::off_type;

    explicit basic_iostream(std::basic_streambuf<CharT, Traits>* buffer)
        : basic_istream<CharT, Traits>(buffer), basic_ostream<CharT, Traits>(buffer) {}

protected:
    basic_iostream() = default;
};

// In-memory stream for reading and writing; the read position starts at the first byte.
// Writing into it never fails.
template <class CharT, class Traits = std::char_traits<CharT>>
class basic_stringstream : public basic_iostream<CharT, Traits> {
public:
    using string_type = std::basic_string<CharT, Traits>;

    basic_stringstream() : m_buffer(Mode) { this->init(&m_buffer); }
    // Loaded with a copy of the bytes, positioned at the first for reading and writing.
    explicit basic_stringstream(const string_type& bytes) : m_buffer(bytes, Mode) { this->init(&m_buffer); }
    explicit basic_stringstream(string_type&& bytes) : m_buffer(std::move(bytes), Mode) { this->init(&m_buffer); }
    basic_stringstream(const basic_stringstream&) = delete;
    basic_stringstream& operator=(const basic_stringstream&) = delete;

    // Every byte written so far, whatever the read and write positions.
    string_type str() const { return m_buffer.str(); }
    std::basic_string_view<CharT, Traits> view() const noexcept { return m_buffer.view(); }
    // Replaces the contents; both positions go to the first byte. The state flags are kept.
    void str(const string_type& bytes) { m_buffer.str(bytes); }
    void str(string_type&& bytes) { m_buffer.str(std::move(bytes)); }

    std::basic_stringbuf<CharT, Traits>* rdbuf() const
    {
        return const_cast<std::basic_stringbuf<CharT, Traits>*>(&m_buffer);
    }

private:
    static constexpr std::ios_base::openmode Mode = std::ios_base::in | std::ios_base::out | std::ios_base::binary;
    std::basic_stringbuf<CharT, Traits> m_buffer;
};

// A host file opened for binary output (the given mode plus out and binary; out alone
// truncates). Files are read through win::FileInputStream_t, which refuses what is no file. An open failure sets the fail state; nothing is raised. Closed with the stream.
// A caller that must never leave a partial file writes to a temporary name and renames it.
template <class CharT, class Traits = std::char_traits<CharT>>
class basic_ofstream : public basic_ostream<CharT, Traits> {
public:
    basic_ofstream() { this->init(&m_buffer); }
    explicit basic_ofstream(const std::filesystem::path& path, std::ios_base::openmode mode = std::ios_base::out)
    {
        this->init(&m_buffer);
        open(path, mode);
    }
    basic_ofstream(const basic_ofstream&) = delete;
    basic_ofstream& operator=(const basic_ofstream&) = delete;

    void open(const std::filesystem::path& path, std::ios_base::openmode mode = std::ios_base::out)
    {
        if (m_buffer.open(path, mode | std::ios_base::out | std::ios_base::binary) == nullptr)
            this->setstate(std::ios_base::failbit);
        else
            this->clear();
    }
    bool is_open() const { return m_buffer.is_open(); }
    // Flushes and closes; a failure of either sets the fail state.
    void close()
    {
        if (m_buffer.close() == nullptr)
            this->setstate(std::ios_base::failbit);
    }
    std::basic_filebuf<CharT, Traits>* rdbuf() const
    {
        return const_cast<std::basic_filebuf<CharT, Traits>*>(&m_buffer);
    }

private:
    std::basic_filebuf<CharT, Traits> m_buffer;
};

using istream = basic_istream<char>;
using ostream = basic_ostream<char>;
using iostream = basic_iostream<char>;
using stringstream = basic_stringstream<char>;
using ofstream = basic_ofstream<char>;

// ---- Fixed-width fields --------------------------------------------------------------------

// One byte. At the end of the data: end-of-file and fail, the target unchanged.
void Get(istream& in, unsigned char& byte);
void Get(istream& in, char& byte);
void Get(istream& in, signed char& byte);

// The next byte (0 to 255) without consuming it, or -1 at the end of the data, where only
// end-of-file is set: a body whose optional tail is absent stays good.
int Peek(istream& in);

// count bytes copied into the target as they lie in the data. All or nothing: when the data
// end first, end-of-file and fail are set and the target is unchanged.
void Read(istream& in, void* target, std::size_t count);
inline void ReadBytes(istream& in, void* target, std::size_t count) { Read(in, target, count); }

// Writes the bytes in order; a failing put sets the bad state.
void Write(ostream& out, const void* bytes, std::size_t count);

template <class T>
concept Field = (std::is_arithmetic_v<T> || std::is_enum_v<T>) && !std::is_same_v<std::remove_cv_t<T>, bool>
                && (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);

namespace detail {
template <class T>
T FromLittleEndian(T value) noexcept
{
    if constexpr (std::endian::native == std::endian::little || sizeof(T) == 1) {
        return value;
    } else {
        auto bytes = std::bit_cast<std::array<unsigned char, sizeof(T)>>(value);
        for (std::size_t i = 0; i < sizeof(T) / 2; ++i)
            std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
        return std::bit_cast<T>(bytes);
    }
}
} // namespace detail

// A little-endian field of the value's width (integers, enumerations, IEEE float and double).
// Same all-or-nothing rule as the raw Read.
template <Field T>
void Read(istream& in, T& value)
{
    T raw;
    unsigned char bytes[sizeof(T)];
    Read(in, bytes, sizeof bytes);
    if (in.fail())
        return;
    std::memcpy(&raw, bytes, sizeof raw);
    value = detail::FromLittleEndian(raw);
}

template <Field T>
void Write(ostream& out, T value)
{
    const T raw = detail::FromLittleEndian(value); // the swap is its own inverse
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &raw, sizeof bytes);
    Write(out, bytes, sizeof bytes);
}

// Writes the bytes of [first, last) in order.
template <class InputIt>
void WriteBytes(InputIt first, InputIt last, ostream& out)
{
    for (; first != last && !out.bad(); ++first) {
        const auto byte = static_cast<char>(static_cast<unsigned char>(*first));
        Write(out, &byte, 1);
    }
}

// ---- Zero-terminated texts -----------------------------------------------------------------

// Empties the text, then appends bytes up to a zero byte (consumed, not stored). A text that
// ends without its zero byte leaves the stream in end-of-file and fail. No length limit: the
// text can grow only as far as the data go.
void ReadCString(istream& in, std::string& text);

// The text's bytes and one zero byte.
void WriteCString(ostream& out, std::string_view text);

// The stream when neither its fail nor its bad state is set, else null; end-of-file alone
// (after a Peek at the end) still counts as good.
template <class Stream>
Stream* IsGood(Stream& stream) noexcept
{
    return stream.fail() ? nullptr : &stream;
}

// Reads the bytes of an input stream one by one until its end (which sets end-of-file and
// fail on the stream, as every read does). The default-built iterator is the end.
class ByteInputIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = unsigned char;
    using difference_type = std::ptrdiff_t;
    using pointer = const unsigned char*;
    using reference = const unsigned char&;

    ByteInputIterator() noexcept = default;
    explicit ByteInputIterator(istream& in) : m_in(&in) { Fetch(); }

    reference operator*() const noexcept { return m_byte; }
    ByteInputIterator& operator++()
    {
        Fetch();
        return *this;
    }
    ByteInputIterator operator++(int)
    {
        ByteInputIterator before = *this;
        Fetch();
        return before;
    }
    friend bool operator==(const ByteInputIterator& a, const ByteInputIterator& b) noexcept
    {
        return a.m_in == b.m_in;
    }

private:
    void Fetch()
    {
        if (m_in == nullptr)
            return;
        Get(*m_in, m_byte);
        if (m_in->fail())
            m_in = nullptr;
    }

    istream* m_in = nullptr;
    unsigned char m_byte = 0;
};

} // namespace bin
