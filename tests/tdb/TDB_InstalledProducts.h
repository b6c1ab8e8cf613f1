#pragma once
// A machine hive with the record of installed map products, and their product files, in
// folders of their own; and a way to run a case in a process of its own, where the
// process-wide registry record and product directory are not built yet.

#include "tests/support/ProductFileWriter.h"
#include "tests/support/RegistryFixture.h"
#include "tests/tdb/TDB_TestFiles.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <exception>
#include <typeinfo>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace tdbtest {

using namespace test::trovista;

// The case runs in a forked child; its failures are printed on the child's standard error,
// which the failure here shows.
inline void InOwnProcess(const std::function<void()>& body)
{
    const auto run = [&body] {
        ::testing::TestPartResultArray results;
        std::string escaped;
        {
            const ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
            try {
                body();
            } catch (const std::exception& failure) {
                escaped = std::string("escaped: ") + typeid(failure).name() + ": " + failure.what();
            } catch (...) {
                escaped = "escaped: an exception of unknown type";
            }
        }
        int failures = escaped.empty() ? 0 : 1;
        if (!escaped.empty())
            std::fprintf(stderr, "%s\n", escaped.c_str());
        for (int i = 0; i < results.size(); ++i) {
            const ::testing::TestPartResult& result = results.GetTestPartResult(i);
            if (result.failed()) {
                ++failures;
                std::fprintf(stderr, "%s:%d: %s\n", result.file_name(), result.line_number(), result.message());
            }
        }
        std::fflush(nullptr);
        std::exit(failures == 0 ? 0 : 1);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

class InstalledProducts : public ::testing::Test {
protected:
    // A product file with a header of that id and one leaf, written under that name.
    std::string WriteProductFile(const std::string& fileName, std::uint32_t productId, std::uint16_t version = 300)
    {
        const fs::path path = files / fileName;
        ProductFileWriter()
            .Add(PlainHeader(productId, version))
            .Add(LeafOf(1, 0, "Map " + std::to_string(productId), {1000, 24}))
            .Signature()
            .WriteTo(path);
        return path.string();
    }

    // A product key naming that file.
    static ProductKey KeyFor(const std::string& path)
    {
        ProductKey key;
        key.tdb = path;
        return key;
    }

    // The root with "Products" and "InstallDir" in the hive.
    static test::HiveText Record()
    {
        test::HiveText hive;
        AddRoot(hive, std::string("/opt/trovista"));
        return hive;
    }

    void Write(const test::HiveText& hive) const { registry.WriteHive(hive.Text(), "HKEY_LOCAL_MACHINE"); }

    test::RegistryFolder registry;
    TempFolder files;
};

} // namespace tdbtest
