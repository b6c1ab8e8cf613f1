#pragma once
// Product files on disk for the product-file tests: a private folder per test and a product
// read from bytes written there.

#include "bin/BIN_Stream.h"
#include "tdb/TDB_Product.h"
#include "tests/support/ProductFileWriter.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace tdbtest {

namespace fs = std::filesystem;
using namespace test::tdbfile;

class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "picora-tdb-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a folder");
        m_path = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    const fs::path& Path() const noexcept { return m_path; }
    fs::path operator/(const std::string& name) const { return m_path / name; }

private:
    fs::path m_path;
};

// A product as its registry key would describe it, for the file at `path`.
inline tdb::Product_t Described(const fs::path& path)
{
    return tdb::Product_t("/maps/test", "BASEMAP", path.string(), "", {}, {}, false);
}

// Writes the bytes to `path` and reads them as the product file there.
inline tdb::Product_t ReadProduct(const std::string& bytes, const fs::path& path)
{
    WriteFile(path, bytes);
    tdb::Product_t product = Described(path);
    bin::ifstream file(path);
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
