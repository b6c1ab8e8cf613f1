#pragma once
// Registry fixtures for tests: a hive written as registry export text (REGEDIT4, written here
// from the format, not by the program's store), for a temporary PICORA_REGISTRY_DIR
// (RegistryFolder.h), and the desktop mapping product's record of installed map products in
// the machine hive.

#include "tests/support/RegistryFolder.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test {

// The keys and values of one hive, in the order they were given.
class HiveText {
public:
    explicit HiveText(std::string root = "HKEY_LOCAL_MACHINE") : m_root(std::move(root)) {}

    // Paths lie below the hive's root, parts separated by backslashes. A key is created with
    // its first mention.
    HiveText& Key(const std::string& path);
    HiveText& String(const std::string& path, const std::string& name, const std::string& text);
    HiveText& Binary(const std::string& path, const std::string& name, const std::vector<std::uint8_t>& bytes);
    HiveText& Dword(const std::string& path, const std::string& name, std::uint32_t value);

    // "REGEDIT4", then each key's section with its values.
    std::string Text() const;

private:
    struct Section {
        std::string path;
        std::vector<std::string> lines;
    };
    Section& Find(const std::string& path);

    std::string m_root;
    std::vector<Section> m_sections;
};

// The record of installed map products below HKEY_LOCAL_MACHINE\Software\Korvel\Trovista.
namespace trovista {

inline const std::string RootKey = "Software\\Korvel\\Trovista";
inline const std::string ProductsKey = RootKey + "\\Products";
inline const std::string FamiliesKey = RootKey + "\\Families";

// The values of one product key; an empty option leaves the value out.
struct ProductKey {
    std::optional<std::string> tdb;
    std::optional<std::string> bmap = "BASEMAP";
    std::optional<std::string> loc = "/maps";
    std::optional<std::string> notice;
    // "Partial Install": its bytes as stored (REG_BINARY).
    std::optional<std::vector<std::uint8_t>> partialInstall;
    // "Logos" is written when either list is given; each list is its subkey's values.
    std::optional<std::vector<std::string>> startupLogos;
    std::optional<std::vector<std::string>> aboutLogos;
    bool logosKey = false; // "Logos" even without either list
};

// The values of one family key.
struct FamilyKey {
    // "ID": its bytes as stored (REG_BINARY); FamilyId makes the proper two.
    std::optional<std::vector<std::uint8_t>> id;
    std::optional<std::uint32_t> idAsDword; // "ID" of the wrong type
    std::optional<std::string> mdr;
    std::optional<std::string> idx;
};

// The two little-endian bytes of a family id.
std::vector<std::uint8_t> FamilyId(std::uint16_t id);

// The root key and "Products" (with "InstallDir" when given), present but empty.
void AddRoot(HiveText& hive, const std::optional<std::string>& installDir = std::nullopt);
// A product key below "Products".
void AddProduct(HiveText& hive, const std::string& keyName, const ProductKey& product);
// A family key below "Families".
void AddFamily(HiveText& hive, const std::string& keyName, const FamilyKey& family);
// A product key below a family key.
void AddFamilyProduct(HiveText& hive, const std::string& familyKey, const std::string& keyName,
                      const ProductKey& product);
// The values of a product key at any path.
void AddProductAt(HiveText& hive, const std::string& path, const ProductKey& product);

} // namespace trovista

} // namespace test
