// Smoke test while the trimmer is written.

#include "mdb/MDB_Mdr.h"
#include "mdb/MPL_MapDirectory.h"
#include "mdr/MDR_Exception.h"
#include "mdr/MDR_Trimmer.h"
#include "mpl/MPL_DiskImage.h"
#include "tests/support/MapProductSet.h"
#include "tests/support/MdrBuilder.h"
#include "tests/support/TempFolder.h"
#include "thr/THR_Event.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

mdrtest::MdrSpec Grouped(mdrtest::MdrSpec spec)
{
    for (mdrtest::Point& p : spec.points)
        p.group = static_cast<std::uint8_t>(p.type - 0x2A + 2);
    return spec;
}

const test::MapProductSet& Products()
{
    static const test::MapProductSet products = [] {
        test::FamilySpec family;
        family.id = 0x0012;
        family.key = "Twelve";
        family.productIds = {0x120001};
        family.index = Grouped(mdrtest::SmallIndex());
        family.leaves = {{0x120001, 1201, false}, {0x120001, 1202, false}};
        return test::MapProductSet({family});
    }();
    return products;
}

TEST(Trimmer, Smoke)
{
    const test::MapProductSet& products = Products();
    thr::Event_t never(true, false);
    const mpl::DiskImage_t image(products.MdrImagePath(0x12).string(), true, never, 32);
    mpl::MapDirectory_t directory(image, test::MapProductSet::IndexName(0x12), 0x12);
    test::TempFolder folder("picora-trim");
    for (const std::vector<std::uint32_t>& ids :
         {std::vector<std::uint32_t>{}, {0x00200181}, {0x00200305}, {0x00200181, 0x00200305}}) {
        mdr::Trimmer_t trimmer(directory.GetInfo());
        const std::uint32_t estimate = trimmer.EstimateSize(ids);
        try {
            trimmer.Trim((folder / "out.mdr").string(), ids, nullptr, nullptr);
        } catch (const mdr::Exception_t& e) {
            ADD_FAILURE() << e.GetSourceFile() << ":" << e.GetLine() << " " << e.what();
            continue;
        }
        EXPECT_LE(fs::file_size(folder / "out.mdr"), estimate) << ids.size();
    }
}

} // namespace
