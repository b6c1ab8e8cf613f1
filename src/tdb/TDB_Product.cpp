/*
 * Reads a product file: a 'P' header record, then records sent by their type byte to the region
 * directory, the notices, the region and sub-region names or the signature, with other types
 * skipped. The header's optional groups are read only while bytes remain. A header that has no
 * family takes it from a table of known product names, and for one family from the file's year. A
 * product that has no notice record gets the default notice line.
 */
#include "tdb/TDB_Product.h"

#include "bin/BIN_Record.h"
#include "glo/GLO_StringResource.h"
#include "glo/GLO_Time.h"
#include "tdb/TDB_Body.h"
#include "win/WIN_FoundFile.h"

#include <map>
#include <utility>

namespace tdb {

namespace {

// The product id whose header without group 2 still has ext2 set.
constexpr std::uint32_t RoadsProductId = 0x20001;

// Product files of the maker's early products end their header after the name; their family
// comes from this table. A family of version 0 takes its version from the file's date.
struct LegacyFamily_t {
    std::string name;
    std::uint16_t version; // major x 100 + minor
};

// Several product names share one family object, and a lookup by exact name gives that family's
// name and version (200 meaning 2.00).
const std::map<std::string, const LegacyFamily_t*>& LegacyProducts()
{
    static const LegacyFamily_t roads{"Trovista Roads", 200};
    static const LegacyFamily_t waters{"Trovista Waters", 200};
    static const LegacyFamily_t terrain{"Trovista Terrain", 0};
    static const std::map<std::string, const LegacyFamily_t*> products = {
        {"Korvel Roads Alpine", &roads},     {"Korvel Roads Atlantic", &roads}, {"Korvel Roads Nordic", &roads},
        {"Korvel Coastal Charts", &waters},  {"Korvel Lake Charts", &waters},   {"Korvel River Charts", &waters},
        {"Korvel Terrain East", &terrain},   {"Korvel Terrain West", &terrain},
    };
    return products;
}

// The year (UTC) in which the file was last written.
int FileYear(const std::filesystem::path& path)
{
    win::FoundFile_t found;
    found.Find(path);
    glo::Verify(!found.IsEmpty(), GLO_HERE);
    try {
        // The year field counts from 1900, so 98 becomes 1998. A time that cannot be converted
        // fails the verify instead.
        return glo::Time_t::FromSeconds(found.GetData().lastWriteTime).ToUtc().year + 1900;
    } catch (const glo::OutOfRange_t&) {
        glo::Verify(false, GLO_UNIT("TDB_Product", 182));
    }
    return 0;
}

} // namespace

Product_t::Product_t(std::string location_, std::string baseMap_, std::filesystem::path tdbPath_, std::string notice_,
                     std::vector<std::string> startupLogos_, std::vector<std::string> aboutLogos_, bool partialInstall_)
    : location(std::move(location_)),
      baseMap(std::move(baseMap_)),
      tdbPath(std::move(tdbPath_)),
      startupLogos(std::move(startupLogos_)),
      aboutLogos(std::move(aboutLogos_)),
      notice(std::move(notice_)),
      partialInstall(partialInstall_ ? 1 : 0)
{
}

Product_t::Product_t(std::uint32_t productId_)
    : productId(productId_), name(glo::StringResource_t(1, GLO_HERE).GetText()), regionDir(false, productId_)
{
}

void Product_t::Read(bin::istream& file)
{
    bin::oldrecord_t header;
    bin::ReadOldRecord(file, header);
    if (!bin::IsGood(file) || header.GetType() != 'P')
        throw glo::Exception_t(GLO_HERE);
    ReadHeader(header);
    // The region directory is given the id just read from the header, which may differ from the id
    // it was built with.
    regionDir.SetProductId(productId);

    // Each pass peeks at the next record's type without consuming it, and leaves the whole record
    // to the reader it picks.
    while (HasMore(file)) {
        switch (bin::Peek(file)) {
        case 'B':
        case 'L':
            // The regions are one run; a second run may follow only a first without data.
            if (regionDir.GetDataSize() != 0)
                throw glo::Exception_t(GLO_HERE);
            regionDir.Read(file);
            break;
        case 'C':
        case 'D':
            // A second notice record is refused once the first one produced notices; after a first
            // one that produced none, another may follow.
            if (!notices.notices.empty())
                throw glo::Exception_t(GLO_HERE);
            notices.Read(file);
            break;
        case 'R':
            regionNames.Read(file);
            break;
        case 'S':
            subRegionNames.Read(file);
            break;
        case 'T':
            signature.Read(file);
            break;
        default: {
            // Records of an unknown type are read whole and discarded, so the loop moves past
            // them.
            bin::oldrecord_t dropped;
            bin::ReadOldRecord(file, dropped);
            break;
        }
        }
    }
    if (notices.notices.empty())
        notices.AddLine(DefaultNoticeLine());
}

void Product_t::ReadHeader(bin::istream& header)
{
    bin::Read(header, productId);
    bin::Read(header, formatVersion);
    bin::ReadCString(header, name);
    if (!bin::IsGood(header))
        throw glo::Exception_t(GLO_HERE);
    // Only the major part is checked: formatVersion 305 gives 3, which is refused when the highest
    // supported major is below 3.
    if (formatVersion / 100 > HighestMajorVersion)
        throw UnsupportedFormatVersion_t(GLO_HERE);

    if (HasMore(header)) {
        bin::Read(header, familyVersion);
        bin::ReadCString(header, familyName);
    } else {
        ApplyLegacyFamily();
    }

    // Groups 1 to 8: each is read when the body still has a byte where it begins.
    if (HasMore(header)) {
        bin::Read(header, ext1.data(), ext1.size());
        std::uint32_t dropped = 0;
        // Group 1 ends with four bytes that are read and discarded.
        bin::Read(header, dropped);
    }
    if (HasMore(header))
        bin::Read(header, ext2);
    else if (productId == RoadsProductId)
        ext2 = 24;
    if (HasMore(header)) {
        bin::Read(header, ext3.data(), ext3.size());
        std::int32_t corners[4] = {0, 0, 0, 0}; // north-east latitude, longitude; south-west
        for (std::int32_t& value : corners)
            bin::Read(header, value);
        // The bounds change only when all four corners were read and at least one is non-zero; an
        // all-zero box leaves them as they were.
        if (bin::IsGood(header) && (corners[0] != 0 || corners[1] != 0 || corners[2] != 0 || corners[3] != 0))
            bounds = geo::Box_t(geo::Position_t(corners[0], corners[1]), geo::Position_t(corners[2], corners[3]));
    }
    if (HasMore(header))
        bin::Read(header, codePage);
    if (HasMore(header))
        bin::Read(header, ext5);
    if (HasMore(header))
        bin::Read(header, ext6);
    if (HasMore(header))
        bin::Read(header, ext7.data(), ext7.size());
    if (HasMore(header)) {
        std::uint32_t a = 0;
        std::uint32_t b = 0;
        bin::Read(header, a);
        bin::Read(header, b);
        // A zero value counts as not given and leaves ext8a or ext8b at its previous value.
        if (a != 0)
            ext8a = a;
        if (b != 0)
            ext8b = b;
    }
}

void Product_t::ApplyLegacyFamily()
{
    const auto& products = LegacyProducts();
    const auto row = products.find(name);
    glo::Verify(row != products.end(), GLO_HERE);
    const LegacyFamily_t& family = *row->second;
    familyName = family.name;
    // A family version with a non-zero major, such as 200, is used as it is. Version 0 is worked
    // out from the year tdbPath was last written, so tdbPath must name the file being read.
    if (family.version / 100 != 0) {
        familyVersion = family.version;
        return;
    }
    // 1998 gives 200 and 1999 gives 201; any other year is refused.
    switch (FileYear(tdbPath)) {
    case 1998:
        familyVersion = 200;
        break;
    case 1999:
        familyVersion = 201;
        break;
    default:
        throw glo::Exception_t(GLO_HERE);
    }
}

} // namespace tdb
