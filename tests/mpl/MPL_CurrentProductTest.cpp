// The current product's line of every map-layer failure, with and without installed products.
// Each case runs in a process of its own: the product directory is process-wide.

#include "glo/GLO_StringResource.h"
#include "mpl/MPL_Exception.h"
#include "tests/tdb/TDB_InstalledProducts.h"

#include <gtest/gtest.h>

namespace {

using namespace tdbtest;

using CurrentProduct = InstalledProducts;

TEST_F(CurrentProduct, NamesTheCurrentProductWhenProductsAreInstalled)
{
    test::HiveText hive = Record();
    AddProduct(hive, "Roads", KeyFor(WriteProductFile("ROADS.TDB", 0x20001)));
    Write(hive);
    InOwnProcess([] {
        const mpl::MapException_t failure("MPL_Utilities.cpp", 3, "Family id: 2\n");
        EXPECT_EQ(failure.GetMessage(),
                  "Family id: 2\nCurrent Product: " + glo::StringResource_t(1, GLO_HERE).GetText() + " 0\n");
    });
}

TEST_F(CurrentProduct, SaysUnknownWhenNoProductIsInstalled)
{
    Write(Record()); // a record without products
    InOwnProcess([] {
        const mpl::MdbException_t failure("MPL_Map.cpp", 3, 1, "Map: X\n");
        EXPECT_EQ(failure.GetMessage(), "Map: X\nCurrent Product: unknown\nError code: 1\n");
        // The next failure asks again and still keeps its own class.
        EXPECT_THROW(throw mpl::MapException_t("MPL_Map.cpp", 4, ""), mpl::MapException_t);
    });
}

} // namespace
