#include "bin/BIN_Record.h"

#include "bin/BIN_LittleEndian.h"
#include "glo/GLO_Exception.h"

#include <algorithm>
#include <string>

namespace bin {

namespace {

// Copies up to count bytes into body, a chunk at a time, so that a length that lies about the
// data grows nothing beyond the bytes that are really there. True when all count bytes came.
bool CopyBody(istream& in, std::uint32_t count, std::string& body)
{
    constexpr std::size_t Chunk = 64 * 1024;
    std::size_t remaining = count;
    while (remaining != 0) {
        const std::size_t want = std::min(remaining, Chunk);
        const std::size_t before = body.size();
        body.resize(before + want);
        in.read(body.data() + before, static_cast<std::streamsize>(want));
        const auto got = static_cast<std::size_t>(in.gcount());
        body.resize(before + got);
        if (got != want)
            return false;
        remaining -= got;
    }
    return true;
}

template <class Record>
void Unframe(istream& in, Record& record, unsigned char type, std::uint32_t length)
{
    std::string body;
    const bool whole = CopyBody(in, length, body);
    record.str(std::move(body));
    record.clear();
    record.SetType(type);
    if (!whole)
        in.setstate(std::ios_base::badbit);
}

} // namespace

void WriteOldRecord(ostream& out, const oldrecord_t& record)
{
    const std::string_view body = record.view();
    if (body.size() > oldrecord_t::MaxBodySize)
        throw glo::OutOfRange_t(GLO_UNIT("BIN_oldrecord", 89));
    Write(out, record.GetType());
    Write(out, static_cast<std::uint16_t>(body.size()));
    Write(out, body.data(), body.size());
}

void ReadOldRecord(istream& in, oldrecord_t& record)
{
    unsigned char type = 0;
    Get(in, type);
    if (in.fail())
        return; // the end of the data (or an input that had already failed)
    std::uint16_t length = 0;
    Read(in, length);
    if (in.fail()) {
        in.setstate(std::ios_base::badbit);
        return;
    }
    Unframe(in, record, type, length);
}

void WriteRecord(ostream& out, const record_t& record)
{
    const std::string_view body = record.view();
    if (body.size() > record_t::MaxBodySize)
        throw glo::OutOfRange_t(GLO_HERE);
    Write(out, static_cast<std::uint32_t>(body.size()));
    Write(out, record.GetType());
    Write(out, body.data(), body.size());
}

void ReadRecord(istream& in, record_t& record)
{
    unsigned char lengthBytes[4];
    in.read(reinterpret_cast<char*>(lengthBytes), sizeof lengthBytes);
    const auto got = in.gcount();
    if (got == 0)
        return; // the end of the data (or an input that had already failed)
    if (got != sizeof lengthBytes) {
        in.setstate(std::ios_base::badbit); // cut inside the length
        return;
    }
    const std::uint32_t length = GetU32(lengthBytes);
    unsigned char type = 0;
    Get(in, type);
    if (in.fail()) {
        in.setstate(std::ios_base::badbit);
        return;
    }
    Unframe(in, record, type, length);
}

} // namespace bin
