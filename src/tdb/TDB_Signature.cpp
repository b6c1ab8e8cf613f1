#include "tdb/TDB_Signature.h"

#include "bin/BIN_Record.h"
#include "glo/GLO_Exception.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>
#include <random>

#include <zlib.h>

namespace tdb {

namespace {

// Where the four bytes of the CRC lie in the block, lowest byte first. Every product file that
// this system accepts uses these positions.
constexpr std::array<std::size_t, 4> CrcPositions = {3, 8, 13, 17};

bool IsCrcPosition(std::size_t index)
{
    return std::find(CrcPositions.begin(), CrcPositions.end(), index) != CrcPositions.end();
}

std::uint32_t CrcOfBlock(const std::uint8_t* block)
{
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < CrcPositions.size(); ++i)
        crc |= std::uint32_t{block[CrcPositions[i]]} << (8 * i);
    return crc;
}

} // namespace

void Signature_t::Read(bin::istream& file)
{
    if (!bin::IsGood(file))
        return;
    bytes.clear();
    bin::oldrecord_t record;
    bin::ReadOldRecord(file, record);
    // A record cut by the end of the file is no signature either.
    if (!bin::IsGood(file) || record.GetType() != 'T')
        throw glo::Exception_t(GLO_HERE);
    const std::string_view body = record.view();
    bytes.assign(body.begin(), body.end());
}

void InitCrcTable()
{
    (void)get_crc_table();
}

std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t length)
{
    if (length == 0)
        return crc; // zlib answers 0 for no data, whatever the CRC so far
    return static_cast<std::uint32_t>(crc32_z(crc, static_cast<const Bytef*>(data), length));
}

std::uint32_t Crc32(const void* data, std::size_t length)
{
    return Crc32(0, data, length);
}

void MakeSignatureBlockFromCrc(std::uint32_t crc, std::uint8_t* block)
{
    // Filler only: any generator will do, as long as it is not the process's shared one.
    thread_local std::minstd_rand filler(static_cast<std::minstd_rand::result_type>(
        std::chrono::system_clock::now().time_since_epoch().count()));
    for (std::size_t index = 0; index < SignatureBlockSize; ++index)
        if (!IsCrcPosition(index))
            block[index] = static_cast<std::uint8_t>(filler());
    for (std::size_t i = 0; i < CrcPositions.size(); ++i)
        block[CrcPositions[i]] = static_cast<std::uint8_t>(crc >> (8 * i));
}

void MakeSignatureBlock(const void* data, std::size_t length, std::uint8_t* block)
{
    MakeSignatureBlockFromCrc(Crc32(data, length), block);
}

bool SignatureBlocksDiffer(const std::uint8_t* a, const std::uint8_t* b)
{
    return CrcOfBlock(a) != CrcOfBlock(b);
}

} // namespace tdb
