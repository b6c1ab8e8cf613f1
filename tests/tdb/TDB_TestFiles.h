#pragma once
// Product files on disk for the product-file tests: a private folder per test and a product
// read from bytes written there.

#include "bin/BIN_Stream.h"
#include "tdb/TDB_Product.h"
#include "tests/support/HostFiles.h"
#include "tests/support/ProductFileWriter.h"
#include "tests/support/TempFolder.h"
#include "win/WIN_FileStream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace tdbtest {

namespace fs = std::filesystem;
using namespace test::tdbfile;

using test::TempFolder;

// A product as its registry key would describe it, for the file at `path`.
inline tdb::Product_t Described(const fs::path& path)
{
    return tdb::Product_t("/maps/test", "BASEMAP", path, "", {}, {}, false);
}

// Writes the bytes to `path` and reads them as the product file there.
inline tdb::Product_t ReadProduct(const std::string& bytes, const fs::path& path)
{
    test::WriteHostFile(path, bytes);
    tdb::Product_t product = Described(path);
    win::FileInputStream_t file(path);
    product.Read(file);
    return product;
}

// The source file of the failure that reading these bytes raises, or "" when none.
template <class Failure = glo::Exception_t>
std::string ReadFailure(const std::string& bytes, const fs::path& path)
{
    try {
        ReadProduct(bytes, path);
    } catch (const Failure& failure) {
        return failure.GetSourceFile();
    }
    return "";
}

// A header with the usual family fields.
inline Header PlainHeader(std::uint32_t productId = 0x20001, std::uint16_t version = 300)
{
    Header header;
    header.productId = productId;
    header.formatVersion = version;
    return header;
}

} // namespace tdbtest
