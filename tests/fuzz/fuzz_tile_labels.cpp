// Decoding the labels of a tile whose LBL sub-file is the input (after two control bytes: text
// flags and a capacity), with a fixed TRE and RGN: labels at many offsets, the text options,
// object labels of the tile's points and the place tables.
// Checks: every call ends in a result code 0 to 3; every text is terminated within its
// capacity and nothing is written past it; a text that does not decode is empty.

#include "FuzzCheck.h"
#include "FuzzTiles.h"
#include "mdb/MDB_Reader.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr std::size_t MaxInput = 1 << 14;

bool IsCode(int r) { return r >= 0 && r <= 3; }

// Text options from a control byte: the flags that need no text of the language module (which
// the replay program does not have), spread over its bits.
std::uint32_t Flags(std::uint8_t b)
{
    constexpr std::uint32_t kFlags[] = {0x1, 0x2, 0x200, 0x10, 0x80, 0x100, 0x20000, 0x40000};
    std::uint32_t flags = 0;
    for (int i = 0; i < 8; ++i)
        if ((b >> i) & 1)
            flags |= kFlags[i];
    return flags;
}

// A buffer with a guard after the capacity.
struct Text {
    explicit Text(std::uint32_t capacity) : capacity(capacity), bytes(capacity + 8, '#') {}
    void Check(int result) const
    {
        FUZZ_CHECK(IsCode(result));
        if (capacity > 0)
            FUZZ_CHECK(std::memchr(bytes.data(), 0, capacity) != nullptr);
        FUZZ_CHECK(bytes.compare(capacity, 8, "########") == 0);
    }
    std::uint32_t capacity;
    std::string bytes;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > MaxInput || size < 2)
        return 0;
    const std::uint32_t flags = Flags(data[0]) | (data[1] & 0x80 ? 0x800 : 0);
    const std::uint32_t capacity = data[1] & 0x7F;
    static const tiletest::Files base = tiletest::BuildTile(tiletest::SmallTile("FUZZTILE"));
    tiletest::Files files = base;
    files["FUZZTILE.LBL"].assign(data + 2, data + size);
    const mpl::DiskImage_t image = fuzztiles::Image(files);
    MDB_map_info_type state;
    if (MDB_open_map(&state, "FUZZTILE", nullptr, mpl::MapVolume_t(image)) != MDB_OK)
        return 0;
    state.image.SetLocale(glo::GetLocale("", "", 1252));

    const std::uint32_t last = std::min<std::uint32_t>(state.lbl.data_length, 48);
    for (std::uint32_t label = 0; label <= last; ++label) {
        Text text(capacity);
        const int r = MDB_decode_label(&state, static_cast<std::int32_t>(label), text.bytes.data(), capacity, flags);
        text.Check(r);
        if (r != MDB_OK && capacity > 0)
            FUZZ_CHECK(text.bytes[0] == '\0');
        if (capacity > 0) {
            Text again(capacity);
            std::memcpy(again.bytes.data(), text.bytes.data(), capacity);
            again.Check(MDB_finish_label(again.bytes.data(), capacity, Flags(static_cast<std::uint8_t>(label))));
        }
    }
    for (std::uint16_t n = 1; n <= 6; ++n) {
        const MDB_label_source_type point{{n, 1}, 0, 0};
        Text text(capacity);
        text.Check(MDB_get_object_label(&state, &point, MDB_LABEL_POINT, text.bytes.data(), capacity, flags));
    }
    for (std::uint32_t n = 0; n <= std::min<std::uint32_t>(state.lbl.city.count + 1, 16); ++n) {
        MDB_city_type city{n, 0, false, {}, 0, 0, 0};
        FUZZ_CHECK(IsCode(MDB_read_city(&state, &city)));
        MDB_ninth_type ninth{n, 0, 0, 0};
        FUZZ_CHECK(IsCode(MDB_read_ninth_record(&state, &ninth)));
        std::int32_t label = 0;
        std::uint32_t country = 0;
        FUZZ_CHECK(IsCode(MDB_read_region(&state, n, &label, &country)));
        FUZZ_CHECK(IsCode(MDB_read_poi_label(&state, static_cast<std::int32_t>(n), &label)));
    }
    return 0;
}
