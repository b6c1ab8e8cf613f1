// Threads asking for the process-wide registry record, family table and product directory at
// the same moment: one build, one object, and after a failed build nothing left behind.

#include "tdb/TDB_Exception.h"
#include "tdb/TDB_ProductDir.h"
#include "tdb/TDB_Registry.h"
#include "tests/tdb/TDB_InstalledProducts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

namespace {

using namespace tdbtest;

constexpr int Threads = 8;

// Runs the call on every thread at once; the results in thread order (no bool: a vector of
// them shares bytes between threads).
template <class Result, class Call>
std::vector<Result> AllAtOnce(Call call)
{
    std::vector<Result> results(Threads);
    std::barrier start(Threads);
    std::vector<std::thread> threads;
    for (int i = 0; i < Threads; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            results[static_cast<std::size_t>(i)] = call();
        });
    for (std::thread& thread : threads)
        thread.join();
    return results;
}

using InstanceThreads = InstalledProducts;

TEST_F(InstanceThreads, EveryThreadGetsTheOneDirectoryAndFamilyTable)
{
    test::HiveText hive = Record();
    AddProduct(hive, "A", KeyFor(WriteProductFile("A.TDB", 0x20001)));
    AddFamily(hive, "F", FamilyKey{FamilyId(2), std::nullopt, "/f.img", "/f.idx"});
    AddFamilyProduct(hive, "F", "B", KeyFor(WriteProductFile("B.TDB", 0x20002)));
    Write(hive);
    InOwnProcess([] {
        const auto dirs = AllAtOnce<const tdb::ProductDir_t*>([] { return &tdb::ProductDir_t::Instance(); });
        for (const tdb::ProductDir_t* dir : dirs)
            EXPECT_EQ(dir, dirs.front());
        EXPECT_EQ(dirs.front()->GetProducts().size(), 3u);

        const auto tables = AllAtOnce<const tdb::FamilyTable_t*>([] { return &tdb::Registry_t::Instance().GetFamilies(); });
        for (const tdb::FamilyTable_t* table : tables)
            EXPECT_EQ(table, tables.front());
        EXPECT_EQ(tables.front()->size(), 1u);
    });
}

TEST_F(InstanceThreads, AFailedBuildFailsForEveryThreadAndLeavesNothing)
{
    test::HiveText hive = Record();
    AddProduct(hive, "A", KeyFor((files / "MISSING.TDB").string()));
    Write(hive);
    test::HiveText mended = Record();
    AddProduct(mended, "A", KeyFor(WriteProductFile("A.TDB", 0x20001)));
    InOwnProcess([&] {
        const auto failed = AllAtOnce<int>([] {
            try {
                tdb::ProductDir_t::Instance();
                return 0;
            } catch (const tdb::ProductDir_t::TdbFileError_t&) {
                return 1;
            }
        });
        for (const int f : failed)
            EXPECT_EQ(f, 1);
        Write(mended);
        const auto dirs = AllAtOnce<const tdb::ProductDir_t*>([] { return &tdb::ProductDir_t::Instance(); });
        for (const tdb::ProductDir_t* dir : dirs)
            EXPECT_EQ(dir, dirs.front());
    });
}

} // namespace
