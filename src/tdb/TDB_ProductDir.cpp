#include "tdb/TDB_ProductDir.h"

#include "bin/BIN_Stream.h"
#include "glo/GLO_StringConv.h"
#include "tdb/TDB_Exception.h"
#include "tdb/TDB_Registry.h"
#include "win/WIN_File.h"
#include "win/WIN_FileStream.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tdb {

namespace {

// The 'T' record: type byte, u16 length, the block.
constexpr std::uint64_t SignatureRecordFraming = 3;
// Reads large enough to cost little each, small enough that the CRC finds them still in the
// cache; the buffer is all the check holds.
constexpr std::size_t CheckChunk = 1 << 17;

std::string NotFoundMessage(std::uint32_t productId)
{
    return "Product " + std::to_string(productId) + " not found.\n";
}

} // namespace

ProductDir_t::ProductNotFound_t::ProductNotFound_t(const char* sourceFile, int line, std::uint32_t productId)
    : glo::Exception_t(sourceFile, line, NotFoundMessage(productId))
{
}

ProductDir_t::ProductDir_t()
{
    Registry_t& registry = Registry_t::Instance();
    const std::vector<ProductEntry_t> entries = registry.GetProducts();
    if (entries.empty())
        throw NoProductsInstalled_t(GLO_HERE);

    for (const ProductEntry_t& entry : entries) {
        glo::Verify(entry.tdb.GetOptional().IsSet(), GLO_HERE);
        // The registry names the product file by a text; one that names no file exactly is a
        // product file that cannot be opened.
        std::filesystem::path path;
        if (!glo::ExactTextPath(entry.tdb.GetValue(), path))
            throw TdbFileError_t(GLO_HERE);
        win::FileInputStream_t file(path);
        if (!file.is_open())
            throw TdbFileError_t(GLO_HERE);

        Product_t product(entry.loc.GetValue(), entry.bmap.GetValue(), path,
                          entry.notice.GetOptional() ? entry.notice.GetValue() : std::string(), entry.startupLogos,
                          entry.aboutLogos, entry.partialInstall.GetOptional() && entry.partialInstall.GetValue());
        product.Read(file);
        file.close(); // a failed close only marks the stream
        CheckSignature(product);

        const std::uint32_t id = product.productId;
        if (!m_products.emplace(id, std::move(product)).second)
            throw glo::Exception_t(GLO_HERE);
    }
    // The empty product, unless a product file declares id 0.
    if (m_products.find(0) == m_products.end())
        m_products.emplace(0, Product_t(0));
    glo::Verify(!m_products.empty(), GLO_HERE);
    currentProductId = m_products.begin()->first;
}

ProductDir_t& ProductDir_t::Instance()
{
    static std::mutex lock;
    static std::unique_ptr<ProductDir_t> instance;
    const std::lock_guard<std::mutex> guard(lock);
    if (!instance)
        instance.reset(new ProductDir_t());
    return *instance;
}

const Product_t& ProductDir_t::GetProduct(std::uint32_t productId) const
{
    const auto found = m_products.find(productId);
    if (found == m_products.end())
        throw ProductNotFound_t(GLO_HERE, productId);
    return found->second;
}

void ProductDir_t::CheckSignature(const Product_t& product)
{
    const std::vector<std::uint8_t>& stored = product.signature.bytes;
    if (product.ext1[0] == 0 && product.formatVersion / 100 < 4 && stored.empty())
        return;
    glo::Verify(stored.size() == SignatureBlockSize, GLO_HERE);

    // Read again from the disk, in large chunks: the file may have changed since it was read.
    win::File_t file(product.tdbPath, win::GenericRead, win::OpenExisting, win::FileAttributeNormal,
                     win::FileShareRead | win::FileShareWrite);
    const std::uint64_t size = file.GetSize();
    const std::uint64_t framed = stored.size() + SignatureRecordFraming;
    if (size < framed)
        throw TdbFileError_t(GLO_HERE);
    const std::uint64_t covered = size - framed;

    InitCrcTable();
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(covered, CheckChunk)));
    std::uint32_t crc = 0;
    for (std::uint64_t offset = 0; offset < covered;) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(covered - offset, buffer.size()));
        const std::size_t got = file.ReadAt(offset, buffer.data(), want);
        if (got != want)
            throw TdbFileError_t(GLO_HERE); // cut while being checked
        crc = Crc32(crc, buffer.data(), got);
        offset += got;
    }

    std::uint8_t fresh[SignatureBlockSize];
    MakeSignatureBlockFromCrc(crc, fresh);
    if (SignatureBlocksDiffer(stored.data(), fresh))
        throw TdbFileError_t(GLO_HERE);
}

} // namespace tdb
