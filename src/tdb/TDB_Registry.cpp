#include "tdb/TDB_Registry.h"

#include "tdb/TDB_Exception.h"
#include "win/WIN_Exception.h"

#include <memory>
#include <mutex>

namespace tdb {

namespace {

// The data of the key's REG_SZ values, in value index order.
std::vector<std::string> ReadLogoList(const win::RegKey_t& logos, const std::string& name)
{
    std::vector<std::string> list;
    if (!logos.SubKeyExists(name))
        return list;
    const win::RegKey_t key(logos, name);
    for (std::uint32_t index = 0; index < key.GetValueCount(); ++index) {
        std::string text;
        key.QueryString(key.GetValueName(index), text);
        list.push_back(std::move(text));
    }
    return list;
}

void AppendProducts(const win::RegKey_t& parent, std::vector<ProductEntry_t>& entries)
{
    // The count is asked again before each step, as the key may change meanwhile.
    for (std::uint32_t index = 0; index < parent.GetSubKeyCount(); ++index)
        entries.emplace_back(win::RegKey_t(parent, index));
}

const char* const GloboraFamily = "Globora v3.02";

} // namespace

ProductEntry_t::ProductEntry_t(const win::RegKey_t& key)
    : tdb(key, "TDB"), bmap(key, "Bmap"), loc(key, "Loc"), notice(key, "Notice"), partialInstall(key, "Partial Install")
{
    if (key.SubKeyExists("Logos")) {
        const win::RegKey_t logos(key, "Logos");
        startupLogos = ReadLogoList(logos, "Startup");
        aboutLogos = ReadLogoList(logos, "About");
    }
    if (!tdb.GetOptional() || !bmap.GetOptional() || !loc.GetOptional())
        throw BadProductInstallation_t(GLO_HERE);
}

Registry_t::Registry_t()
    : m_root(win::CompanyMachineKey(), "Trovista"),
      m_products(m_root, "Products"),
      installDir(m_products, "InstallDir")
{
    if (m_root.SubKeyExists("Families"))
        m_families = win::RegKey_t(m_root, "Families");
}

Registry_t& Registry_t::Instance()
{
    static std::mutex lock;
    static std::unique_ptr<Registry_t> instance;
    const std::lock_guard<std::mutex> guard(lock);
    if (!instance) {
        try {
            instance.reset(new Registry_t());
        } catch (const win::RegError_t& failure) {
            throw NoProductsInstalled_t(failure.GetSourceFile(), failure.GetLine());
        }
    }
    return *instance;
}

std::vector<ProductEntry_t> Registry_t::GetProducts() const
{
    std::vector<ProductEntry_t> entries;
    AppendProducts(m_products, entries);
    if (m_families) {
        const win::RegKey_t& families = m_families.Get();
        for (std::uint32_t index = 0; index < families.GetSubKeyCount(); ++index)
            AppendProducts(win::RegKey_t(families, index), entries);
    }
    return entries;
}

const FamilyTable_t& Registry_t::GetFamilies() const
{
    // Two tables that never change once a caller may hold them: the empty one, and the one
    // published by the first scan that found a family.
    static std::mutex lock;
    static const FamilyTable_t empty;
    static std::unique_ptr<const FamilyTable_t> published;
    const std::lock_guard<std::mutex> guard(lock);
    if (published)
        return *published;
    if (!m_families)
        return empty;

    // Filled aside and published whole: a scan that fails part-way leaves the table empty, so
    // the next call scans again instead of serving the entries found before the failure.
    FamilyTable_t scanned;
    const win::RegKey_t& families = m_families.Get();
    for (std::uint32_t index = 0; index < families.GetSubKeyCount(); ++index) {
        const win::RegKey_t family(families, index);
        if (family.GetName() == GloboraFamily)
            continue;
        const win::ConstRegValue_t<std::uint16_t> id(family, "ID");
        if (!id.GetOptional())
            throw BadProductInstallation_t(GLO_HERE);
        FamilyEntry_t entry;
        entry.familyId = id.GetValue();
        if (family.ValueExists("MDR")) {
            const win::ConstRegValue_t<std::string> mdr(family, "MDR");
            const win::ConstRegValue_t<std::string> idx(family, "IDX");
            if (!idx.GetOptional())
                throw BadProductInstallation_t(GLO_HERE);
            entry.mdrPath = mdr.GetOptional();
            entry.idxPath = idx.GetOptional();
        }
        // A later key of the same id replaces an earlier one.
        scanned[entry.familyId] = std::move(entry);
    }
    // An empty scan is not published: the table stays empty and is scanned again.
    if (scanned.empty())
        return empty;
    published = std::make_unique<const FamilyTable_t>(std::move(scanned));
    return *published;
}

} // namespace tdb
