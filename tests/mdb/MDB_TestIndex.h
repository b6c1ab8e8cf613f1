#pragma once
// Map-directory indexes for the index tests: the installed product set of the program (built
// once, before anything reads the process-wide registry), and indexes built from a description
// and opened through the reader.

#include "mdb/MDB_Reader.h"
#include "mpl/MPL_MapDirectory.h"
#include "mpl/MPL_DiskImage.h"
#include "mpl/MPL_MapVolume.h"
#include "tests/mdb/MDB_TestTiles.h"
#include "tests/support/MapProductSet.h"
#include "tests/support/MdrBuilder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace mdbtest {

inline const test::MapProductSet& Products()
{
    static const test::MapProductSet products;
    return products;
}

// Every test builds the products first, so that the registry it reads is theirs.
class WithProducts : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Products(); }
};

// An index opened by the reader, its section-16 table loaded.
struct OpenedIndex {
    mpl::DiskImage_t image;
    std::unique_ptr<MDB_mdr_info_type> state = std::make_unique<MDB_mdr_info_type>();
    std::vector<std::uint8_t> section16;
    mdrtest::MdrLayout layout;
    int result = -1;

    ~OpenedIndex()
    {
        if (state)
            MDB_close_mdr(state.get());
    }
    OpenedIndex() = default;
    OpenedIndex(OpenedIndex&&) = default;
};

inline OpenedIndex OpenIndexFiles(const tiletest::Files& files, bool withSort, std::uint32_t familyId)
{
    OpenedIndex index;
    index.image = OpenImage(files);
    index.result = MDB_open_mdr(index.state.get(), "INDEX", withSort ? "INDEX" : nullptr, mpl::MapVolume_t(index.image));
    if (index.result == MDB_OK) {
        index.state->family_id = familyId;
        index.section16.resize(static_cast<std::size_t>(MDB_mdr_section16_size(index.state.get())));
        index.state->section16 = index.section16.data();
        if (!index.section16.empty())
            index.result = MDB_load_mdr_section16(index.state.get());
    }
    return index;
}

// The index of the description, with its byte-order sort file when withSort.
inline OpenedIndex OpenIndex(const mdrtest::MdrSpec& spec, bool withSort = true, std::uint32_t familyId = 0)
{
    mdrtest::MdrLayout layout;
    tiletest::Files files{{"INDEX.MDR", mdrtest::BuildMdr(spec, &layout)}};
    if (withSort)
        files["INDEX.SRT"] = mdrtest::ByteOrderSrt(spec);
    OpenedIndex index = OpenIndexFiles(files, withSort, familyId);
    index.layout = layout;
    return index;
}

// A record's text, or the reader's code in angle brackets.
inline std::string Text(MDB_mdr_info_type* state, const MDB_mdr_text_source_type& source, int kind,
                        std::uint32_t capacity = 152, std::uint32_t flags = 0)
{
    std::string text(capacity + 1, '#');
    const int r = MDB_get_record_text(state, &source, kind, text.data(), capacity, flags);
    if (r != MDB_OK)
        return "<" + std::to_string(r) + ">";
    return text.c_str();
}

inline std::string String(MDB_mdr_info_type* state, std::uint32_t offset, std::uint32_t capacity = 152)
{
    MDB_mdr_text_source_type source{};
    source.string_offset = offset;
    return Text(state, source, MDB_MDR_TEXT_STRING, capacity);
}

} // namespace mdbtest
