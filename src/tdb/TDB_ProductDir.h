#pragma once
// The process-wide directory of the installed map products, built once from the product keys
// of the registry and each product's file, and then only read.

#include "glo/GLO_Exception.h"
#include "tdb/TDB_Product.h"

#include <cstdint>
#include <map>

namespace tdb {

class ProductDir_t {
public:
    // Message: "Product <id> not found.\n".
    class ProductNotFound_t : public glo::Exception_t {
    public:
        ProductNotFound_t(const char* sourceFile, int line, std::uint32_t productId);
    };
    // A product file that does not open, or whose signature block does not match the file.
    class TdbFileError_t : public glo::Exception_t {
    public:
        TdbFileError_t(const char* sourceFile, int line) : glo::Exception_t(sourceFile, line) {}
    };

    ProductDir_t(const ProductDir_t&) = delete;
    ProductDir_t& operator=(const ProductDir_t&) = delete;

    // The directory, built by the first call; two threads asking at once get the one
    // directory. A failed build leaves none, and the next call builds again. Failures: those
    // of the registry (tdb::NoProductsInstalled_t, tdb::BadProductInstallation_t,
    // win::RegError_t), tdb::NoProductsInstalled_t ("TDB_ProductDir") when no product is
    // recorded, TdbFileError_t, the product file's failures, glo::Exception_t
    // ("TDB_ProductDir") for two products of the same id.
    static ProductDir_t& Instance();

    // The product of that id, for the life of the process; ProductNotFound_t ("TDB_ProductDir")
    // when there is none.
    const Product_t& GetProduct(std::uint32_t productId) const;

    // Accepts the product when its file matches the signature block read from it, or when it
    // needs none (format below 400, ext1[0] 0, no block). A block required or present but not
    // 20 bytes fails glo::Verify ("TDB_ProductDir"); a file that does not match (changed, cut,
    // shorter than its block, or with a record after the block) raises TdbFileError_t.
    static void CheckSignature(const Product_t& product);

    const std::map<std::uint32_t, Product_t>& GetProducts() const noexcept { return m_products; }

    // The product that the map lookup works in: the first by id, the empty product 0.
    std::uint32_t currentProductId = 0;

private:
    ProductDir_t();

    std::map<std::uint32_t, Product_t> m_products;
};

} // namespace tdb
