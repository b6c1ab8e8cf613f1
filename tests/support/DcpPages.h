#pragma once
// Raw data-card pages and bad-block tables as the tests plant them, written bit by bit from the
// page-format and table layouts, sharing nothing with the program's codec.
//
// Raw page: data, then spare: page number (3 bytes LE), zeros, CRC-16/MCRF4XX (LE) of the data
// and spare bytes 0 to S - 5, the page code (LE) of the data and spare bytes 0 to S - 3.
// Page code: a 32-bit accumulator takes, for every byte (spare bytes numbered from 1536, data
// bytes from 3072), t(byte) << 28 and, when the byte's parity is odd, its number; t(x) holds
// the exclusive-or of the indices of x's set bits in bits 3..1 and the parity in bit 0. The
// accumulator is turned left by 4; bit 0 then takes the parity of bits 1 to 16.

#include <cstdint>
#include <string>
#include <vector>

namespace test::dcp {

inline std::uint16_t BitCrc(std::uint16_t reg, const std::uint8_t* p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        for (int bit = 0; bit < 8; ++bit) {
            const bool in = ((p[i] >> bit) & 1) != ((reg & 1) != 0);
            reg = static_cast<std::uint16_t>(reg >> 1);
            if (in)
                reg ^= 0x8408;
        }
    return reg;
}

inline std::uint16_t BitEcc(const std::uint8_t* data, std::size_t dataLength, const std::uint8_t* spare,
                            std::size_t spareLength)
{
    std::uint32_t a = 0;
    auto take = [&](std::uint8_t byte, std::uint32_t number) {
        std::uint32_t indices = 0, parity = 0;
        for (std::uint32_t bit = 0; bit < 8; ++bit)
            if ((byte >> bit) & 1) {
                indices ^= bit;
                parity ^= 1;
            }
        a ^= ((indices << 1) | parity) << 28;
        if (parity != 0)
            a ^= number;
    };
    for (std::size_t i = 0; i < spareLength; ++i)
        take(spare[i], 1536 + static_cast<std::uint32_t>(i));
    for (std::size_t j = 0; j < dataLength; ++j)
        take(data[j], 3072 + static_cast<std::uint32_t>(j));
    const std::uint32_t r = (a << 4) | (a >> 28);
    std::uint32_t q = 0;
    for (int bit = 1; bit <= 16; ++bit)
        q ^= (r >> bit) & 1;
    return static_cast<std::uint16_t>((r ^ q) & 0xFFFF);
}

// The raw page (data then spare) of `data` as page number `page`.
inline std::vector<std::uint8_t> RawPage(const std::vector<std::uint8_t>& data, std::uint32_t page,
                                         std::uint32_t spareSize)
{
    std::vector<std::uint8_t> raw(data);
    raw.resize(data.size() + spareSize, 0);
    std::uint8_t* spare = raw.data() + data.size();
    spare[0] = static_cast<std::uint8_t>(page);
    spare[1] = static_cast<std::uint8_t>(page >> 8);
    spare[2] = static_cast<std::uint8_t>(page >> 16);
    const std::uint16_t crc = BitCrc(BitCrc(0xFFFF, data.data(), data.size()), spare, spareSize - 4);
    spare[spareSize - 4] = static_cast<std::uint8_t>(crc);
    spare[spareSize - 3] = static_cast<std::uint8_t>(crc >> 8);
    const std::uint16_t ecc = BitEcc(data.data(), data.size(), spare, spareSize - 2);
    spare[spareSize - 2] = static_cast<std::uint8_t>(ecc);
    spare[spareSize - 1] = static_cast<std::uint8_t>(ecc >> 8);
    return raw;
}

// The 512 stored bytes of a bad-block table. `checksumError` is added to the checksum byte.
struct Table_t {
    std::vector<std::uint16_t> bad;
    std::uint8_t creator = 0;
    std::uint8_t reserve = 0;
    std::uint32_t stamp = 0;
    int checksumError = 0;
    std::uint16_t count = 0xFFFF; // 0xFFFF: the number of entries
};

inline std::vector<std::uint8_t> StoredTable(const Table_t& table)
{
    std::vector<std::uint8_t> bytes(512, 0);
    const std::string signature = "XBLKS";
    for (std::size_t i = 0; i < signature.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(signature[i]);
    const std::uint16_t n = table.count != 0xFFFF ? table.count : static_cast<std::uint16_t>(table.bad.size());
    bytes[6] = static_cast<std::uint8_t>(n);
    bytes[7] = static_cast<std::uint8_t>(n >> 8);
    std::size_t at = 8;
    for (std::uint16_t b : table.bad) {
        bytes[at++] = static_cast<std::uint8_t>(b);
        bytes[at++] = static_cast<std::uint8_t>(b >> 8);
    }
    unsigned sum = 0;
    for (std::size_t i = 0; i < 8 + 2 * std::size_t{n} && i < bytes.size(); ++i)
        sum += bytes[i];
    bytes[5] = static_cast<std::uint8_t>(0x100 - (sum & 0xFF) + table.checksumError);
    if (at + 6 <= bytes.size()) {
        bytes[at] = table.creator;
        bytes[at + 1] = table.reserve;
        for (int i = 0; i < 4; ++i)
            bytes[at + 2 + i] = static_cast<std::uint8_t>(table.stamp >> (8 * i));
    }
    return bytes;
}

} // namespace test::dcp
