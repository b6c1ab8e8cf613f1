/*
 * Reads and writes the 10-byte footer record and computes its checksum, the unsigned byte sum that
 * the reader compares with the stored one and the writer fills in.
 */
#include "adm/ADM_FileFooterRecord.h"

#include "adm/ADM_Exception.h"
#include "dsk/DSK_File.h"

#include <algorithm>
#include <vector>

namespace adm {

void FileFooterRecord_t::Read(FieldReader_t& in)
{
    if (in.U16() != RecordType)
        throw InvalidFileFormat_t(GLO_UNIT("ADM_FileFooterRecord", 53));
    length = in.U32();
    checksum = in.U32();
}

void FileFooterRecord_t::Write(FieldWriter_t& out) const
{
    out.U16(RecordType);
    out.U32(length);
    out.U32(checksum);
}

std::uint32_t FileFooterRecord_t::Checksum(dsk::File_t& file, std::uint32_t end)
{
    constexpr std::uint32_t Piece = 64 * 1024;
    // The buffer is never larger than the span to sum: for an end of 100 it holds 100 bytes, and
    // for 0 it is empty and the loop never runs.
    std::vector<std::uint8_t> piece(std::min(Piece, end));
    std::uint32_t sum = 0;
    file.Seek(0);
    for (std::uint32_t at = 0; at < end;) {
        const std::uint32_t n = std::min(Piece, end - at);
        file.Read(piece.data(), n);
        sum = AddBytes(sum, piece.data(), n);
        at += n;
    }
    return sum;
}

std::uint32_t FileFooterRecord_t::AddBytes(std::uint32_t sum, const void* bytes, std::size_t size)
{
    const auto* byte = static_cast<const std::uint8_t*>(bytes);
    for (std::size_t i = 0; i < size; ++i)
        sum += byte[i];
    return sum;
}

} // namespace adm
