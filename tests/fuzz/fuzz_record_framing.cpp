// Record framing over arbitrary bytes, in both forms, read whole and across buffer edges.
// Checks: the records read re-frame to exactly the bytes consumed; the input either ends
// cleanly at a record boundary or is marked bad; every body decodes without harm.

#include "FuzzCheck.h"
#include "bin/BIN_Record.h"
#include "tests/support/ChunkedBuffer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <streambuf>
#include <string>
#include <type_traits>

namespace {

constexpr std::size_t MaxInput = 1 << 16;

// Decodes a body as a reader would: fields until the body runs out.
void DecodeBody(bin::istream& body)
{
    std::string text;
    std::uint16_t u16 = 0;
    std::uint32_t u32 = 0;
    double real = 0;
    unsigned char byte = 0;
    while (bin::IsGood(body) && bin::Peek(body) >= 0) {
        switch (bin::Peek(body) % 5) {
        case 0: bin::ReadCString(body, text); break;
        case 1: bin::Read(body, u16); break;
        case 2: bin::Read(body, u32); break;
        case 3: bin::Read(body, real); break;
        default: bin::Get(body, byte); break;
        }
    }
}

template <class Record>
std::string ReadAll(bin::istream& in, bool& bad)
{
    std::string reframed;
    Record record;
    for (;;) {
        if constexpr (std::is_same_v<Record, bin::oldrecord_t>)
            bin::ReadOldRecord(in, record);
        else
            bin::ReadRecord(in, record);
        if (!bin::IsGood(in))
            break;
        FUZZ_CHECK(record.good() && record.tellg() == 0);
        bin::stringstream frame;
        if constexpr (std::is_same_v<Record, bin::oldrecord_t>)
            bin::WriteOldRecord(frame, record);
        else
            bin::WriteRecord(frame, record);
        reframed += frame.str();
        DecodeBody(record);
    }
    FUZZ_CHECK(in.fail());
    bad = in.bad();
    return reframed;
}

template <class Record>
void Check(const std::string& input)
{
    bin::stringstream whole(input);
    bool bad = false;
    const std::string reframed = ReadAll<Record>(whole, bad);
    FUZZ_CHECK(input.compare(0, reframed.size(), reframed) == 0);
    // A clean end only where the last record ended with the data; anything left over is a cut.
    FUZZ_CHECK(bad == (reframed.size() != input.size()));

    const std::size_t chunk = input.empty() ? 1 : std::size_t{static_cast<unsigned char>(input[0])} % 7 + 1;
    test::ChunkedBuffer buffer(input, chunk);
    bin::istream split(&buffer);
    bool splitBad = false;
    FUZZ_CHECK(ReadAll<Record>(split, splitBad) == reframed);
    FUZZ_CHECK(splitBad == bad);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > MaxInput)
        return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    Check<bin::oldrecord_t>(input);
    Check<bin::record_t>(input);
    return 0;
}
