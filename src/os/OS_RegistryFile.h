#pragma once
// One registry hive in memory, and its text file: the registry export format, so that a
// person can read and edit it.
//
//   REGEDIT4
//
//   ; a comment
//   [HKEY_CURRENT_USER\Software\Korvel\Picora\Settings]
//   "LastDevice"="C:\\said \"hi\""       REG_SZ; \\ and \" escaped
//   "TurnOff"=hex:01                       REG_BINARY
//   "Count"=dword:0000002a                 REG_DWORD, a 32-bit number in hexadecimal
//   "Other"=hex(7):61,00,00                any other type, its number in hexadecimal
//   @="default value"                      the key's unnamed value
//
// hex data may go on over several lines, each but the last ending in a backslash. Key paths
// and value names compare without regard to case. A key without values that has subkeys needs
// no line of its own: the paths of the keys below it make it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace os {

// Value types of the registry.
inline constexpr std::uint32_t RegNone = 0;
inline constexpr std::uint32_t RegSz = 1;
inline constexpr std::uint32_t RegExpandSz = 2;
inline constexpr std::uint32_t RegBinary = 3;
inline constexpr std::uint32_t RegDword = 4;
inline constexpr std::uint32_t RegMultiSz = 7;

// A hive file larger than this is not a settings file.
inline constexpr std::size_t MaxHiveFileSize = 16u * 1024u * 1024u;
// The most levels of keys below a hive's root that a registry holds.
inline constexpr std::size_t MaxKeyDepth = 512;

struct RegistryValue_t {
    std::string name; // empty: the key's unnamed value
    std::uint32_t type = RegNone;
    std::vector<std::uint8_t> data;
};

class HiveParser_t;

struct RegistryKey_t {
    RegistryKey_t() = default;
    // Takes the keys below apart one at a time, so that a deep tree is not dropped by as many
    // nested calls as it has levels.
    ~RegistryKey_t();
    RegistryKey_t(const RegistryKey_t&) = delete;
    RegistryKey_t& operator=(const RegistryKey_t&) = delete;

    std::string name;
    // Both are read freely and changed only through the operations below, which keep them
    // ordered and the values' index beside them.
    std::vector<RegistryValue_t> values;              // in the order they were set
    std::vector<std::unique_ptr<RegistryKey_t>> subkeys; // ordered by name without regard to case

    RegistryKey_t* FindSubkey(std::string_view subkey) const;
    // The subkey, created when missing.
    RegistryKey_t& AddSubkey(std::string_view subkey);
    const RegistryValue_t* FindValue(std::string_view value) const;
    void SetValue(std::string_view value, std::uint32_t type, std::vector<std::uint8_t> data);
    // False when the key has no such value.
    bool DeleteValue(std::string_view value);

private:
    friend class HiveParser_t;

    // The index of `values` by name: the hash of each name and its position.
    std::vector<std::pair<std::size_t, std::size_t>> m_valueIndex;
};

// A hive file that does not parse: what and where.
class RegistryFileError_t : public std::runtime_error {
public:
    RegistryFileError_t(std::size_t line, const std::string& what);
    std::size_t Line() const noexcept { return m_line; }

private:
    std::size_t m_line;
};

bool EqualNoCase(std::string_view a, std::string_view b) noexcept;

// Reads the text of a hive whose root is named `rootName` ("HKEY_CURRENT_USER"); the returned
// key is the root. Raises RegistryFileError_t.
std::unique_ptr<RegistryKey_t> ParseHive(std::string_view text, const std::string& rootName);

// The text of a hive; ParseHive of it gives the same keys and values.
std::string FormatHive(const RegistryKey_t& root);

} // namespace os
