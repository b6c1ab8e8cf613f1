#pragma once
// The signature block that guards a product file: the body of its last record 'T' (20 bytes).
// Four fixed positions of the block hold the CRC-32 of every byte of the file before the 'T'
// record; the other sixteen are filler without meaning.

#include "bin/BIN_Stream.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tdb {

inline constexpr std::size_t SignatureBlockSize = 20;

class Signature_t {
public:
    Signature_t() = default;
    Signature_t(const Signature_t&) = default;
    Signature_t(Signature_t&&) noexcept = default;
    Signature_t& operator=(const Signature_t&) = default;
    Signature_t& operator=(Signature_t&&) noexcept = default;
    virtual ~Signature_t() = default;

    // Nothing when the stream has already failed; otherwise reads one record, which must be a
    // whole 'T' record (else glo::Exception_t, "TDB_Signature"), and keeps its body.
    virtual void Read(bin::istream& file);

    // Empty when the file has no 'T' record.
    std::vector<std::uint8_t> bytes;
};

// The CRC table is zlib's own; this only makes sure it exists before the first check.
void InitCrcTable();

// The CRC-32 of ISO HDLC, Ethernet and zlib (reflected 0x04C11DB7, initial and final
// complement); an empty range gives 0.
std::uint32_t Crc32(const void* data, std::size_t length);
// Continues a CRC over the next part of the data (0 to start).
std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t length);

// Writes the 20-byte block of a byte range. The filler comes from a generator of its own: the
// process's C random generator is left alone.
void MakeSignatureBlock(const void* data, std::size_t length, std::uint8_t* block);
// The block that holds this CRC.
void MakeSignatureBlockFromCrc(std::uint32_t crc, std::uint8_t* block);

// False when both blocks hold the same CRC; the filler is not compared.
bool SignatureBlocksDiffer(const std::uint8_t* a, const std::uint8_t* b);

} // namespace tdb
