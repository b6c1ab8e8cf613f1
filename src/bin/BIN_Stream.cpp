/*
 * Implements the byte-level reads and writes declared for the little-endian streams: single bytes,
 * a non-consuming peek, all-or-nothing block reads, block writes and zero-terminated texts. Reads
 * use the stream's own get and read, or go straight to its buffer where the standard sentry's
 * state changes are unwanted. When the data run short, each read leaves its target as it was.
 */
#include "bin/BIN_Stream.h"

#include <vector>

namespace bin {

namespace {

using Traits = std::char_traits<char>;

template <class Byte>
void GetByte(istream& in, Byte& byte)
{
    // get sets end-of-file and fail itself at the end; the target is assigned only when a byte
    // came.
    const Traits::int_type c = in.get();
    if (!Traits::eq_int_type(c, Traits::eof()))
        byte = static_cast<Byte>(static_cast<unsigned char>(Traits::to_char_type(c)));
}

} // namespace

void Get(istream& in, unsigned char& byte) { GetByte(in, byte); }
void Get(istream& in, char& byte) { GetByte(in, byte); }
void Get(istream& in, signed char& byte) { GetByte(in, byte); }

int Peek(istream& in)
{
    // Not istream::peek: its sentry would add the fail state on a second look at the end.
    if (in.fail() || in.rdbuf() == nullptr)
        return -1;
    Traits::int_type c;
    try {
        // sgetc looks without consuming, so a later Get still receives this byte.
        c = in.rdbuf()->sgetc();
    } catch (...) {
        in.setstate(std::ios_base::badbit); // a read error of the file is no end of data
        return -1;
    }
    if (Traits::eq_int_type(c, Traits::eof())) {
        in.setstate(std::ios_base::eofbit);
        return -1;
    }
    return static_cast<unsigned char>(Traits::to_char_type(c));
}

void Read(istream& in, void* target, std::size_t count)
{
    // Read into a scratch buffer first so that a short read leaves the target as it was.
    char small[64];
    std::vector<char> large;
    char* scratch = small;
    if (count > sizeof small) {
        large.resize(count);
        scratch = large.data();
    }
    in.read(scratch, static_cast<std::streamsize>(count));
    // The whole count must have arrived. A zero count copies nothing.
    if (!in.fail() && static_cast<std::size_t>(in.gcount()) == count && count != 0)
        std::memcpy(target, scratch, count);
}

void Write(ostream& out, const void* bytes, std::size_t count)
{
    out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(count));
}

void ReadCString(istream& in, std::string& text)
{
    text.clear();
    // The second argument skips no blanks, so leading spaces are text bytes.
    const istream::sentry ready(in, true);
    if (!ready)
        return;
    std::streambuf& buffer = *in.rdbuf();
    try {
        for (;;) {
            const Traits::int_type c = buffer.sbumpc();
            if (Traits::eq_int_type(c, Traits::eof())) {
                // A text cut before its zero byte keeps the bytes read so far.
                in.setstate(std::ios_base::eofbit | std::ios_base::failbit);
                return;
            }
            const char byte = Traits::to_char_type(c);
            if (byte == '\0')
                return;
            text.push_back(byte);
        }
    } catch (const std::bad_alloc&) {
        // Out of memory passes to the caller; any other exception from the buffer becomes the bad
        // state.
        throw;
    } catch (...) {
        in.setstate(std::ios_base::badbit);
    }
}

void WriteCString(ostream& out, std::string_view text)
{
    Write(out, text.data(), text.size());
    const char zero = '\0';
    Write(out, &zero, 1);
}

} // namespace bin
