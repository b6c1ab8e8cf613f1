#pragma once
// Registry keys: a shared handle, the key's own name, and the fixed keys every caller starts
// from.

#include "glo/GLO_NonCopyable.h"
#include "glo/GLO_RefCounter.h"
#include "glo/GLO_SmartPtr.h"
#include "os/OS_RegistryStore.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace win {

// Value types.
inline constexpr std::uint32_t RegNone = os::RegNone;
inline constexpr std::uint32_t RegSz = os::RegSz;
inline constexpr std::uint32_t RegExpandSz = os::RegExpandSz;
inline constexpr std::uint32_t RegBinary = os::RegBinary;
inline constexpr std::uint32_t RegDword = os::RegDword;

// The code of a key or value that does not exist (ENOENT).
inline constexpr std::uint32_t RegNotFound = 2;

// One open key: its hive and its path below the hive's root.
class RegKeyHandle_t : public glo::RefCounter_t, glo::NonCopyable_t {
public:
    RegKeyHandle_t(os::Hive_t hive, std::string path) : m_hive(hive), m_path(std::move(path)) {}
    ~RegKeyHandle_t() override = default;

    os::Hive_t GetHive() const noexcept { return m_hive; }
    const std::string& GetPath() const noexcept { return m_path; }
    // The path of a subkey of this key.
    std::string SubPath(const std::string& subkey) const { return m_path.empty() ? subkey : m_path + "\\" + subkey; }

private:
    os::Hive_t m_hive;
    std::string m_path;
};

class RegKey_t {
public:
    // Opens one level of a path.
    class KeyInitializer_t {
    public:
        virtual ~KeyInitializer_t() = default;
        virtual RegKeyHandle_t* Open(const RegKeyHandle_t& parent, const std::string& subkey) const = 0;
    };
    // An existing subkey, for reading. Failure: RegError_t ("WIN_RegKey", 554).
    class KeyReader_t : public KeyInitializer_t {
    public:
        RegKeyHandle_t* Open(const RegKeyHandle_t& parent, const std::string& subkey) const override;
    };
    // The subkey, created when missing. Failure: RegError_t ("WIN_RegKey", 499).
    class KeyCreator_t : public KeyInitializer_t {
    public:
        RegKeyHandle_t* Open(const RegKeyHandle_t& parent, const std::string& subkey) const override;
    };

    // A hive's root, named "HKEY_CURRENT_USER" or "HKEY_LOCAL_MACHINE".
    RegKey_t(os::Hive_t root, std::string name);
    // The key at `path` below the parent, every level opened by the initializer. A path that
    // begins with a backslash or holds two in a row fails glo::Verify ("WIN_RegKey", 226).
    RegKey_t(const RegKey_t& parent, const std::string& path, const KeyInitializer_t& initializer = KeyReader_t());
    // The parent's subkey at that index of its enumeration, opened for reading.
    RegKey_t(const RegKey_t& parent, std::uint32_t index);

    const std::string& GetName() const noexcept { return m_name; }
    const RegKeyHandle_t& GetHandle() const noexcept { return *m_handle; }

    std::uint32_t GetSubKeyCount() const;
    std::uint32_t GetValueCount() const;
    // The name of the value at that index of the enumeration; empty when enumerating fails.
    std::string GetValueName(std::uint32_t index) const;
    // False when the subkey does not exist; other failures are raised.
    bool SubKeyExists(const std::string& name) const;
    // Whether a value of that name can be queried.
    bool ValueExists(const std::string& name) const;

    // A REG_SZ value, up to its first zero.
    void QueryString(const std::string& name, std::string& text) const;
    // A value of exactly that type and size into the buffer.
    void QueryValue(const std::string& name, std::uint32_t expectedType, void* buffer, std::size_t expectedSize) const;
    // REG_SZ with its terminating zero.
    void SetString(const std::string& name, const std::string& text) const;
    void SetValue(const std::string& name, std::uint32_t type, const void* data, std::size_t size) const;

private:
    RegKey_t() = default;
    void OpenPath(const RegKey_t& parent, const std::string& path, const KeyInitializer_t& initializer);

    glo::SmartPtr_t<RegKeyHandle_t> m_handle;
    std::string m_name;
};

// The fixed keys: built on first use and kept; a failure leaves a key unbuilt, and the next
// call tries again.
const RegKey_t& CurrentUserKey();
const RegKey_t& LocalMachineKey();
// "Software\Korvel\" below the current user, created when missing.
const RegKey_t& CompanyUserKey();
// "Software\Korvel\" below the local machine, read-only; RegError_t when it does not exist.
const RegKey_t& CompanyMachineKey();
// The application's product name below CompanyUserKey, then "Settings"; both created.
const RegKey_t& ApplicationSettingsKey();
bool CompanyMachineKeyExists();

} // namespace win
