/*
 * Registry keys over os::RegistryStore_t. Each RegKey_t holds a shared handle, which is a hive
 * plus a backslash-joined path below its root, and its own last-level name. Every operation passes
 * that hive and path to the store and turns a nonzero store code into RegError_t. Paths are opened
 * one level at a time through a KeyInitializer_t, which either requires each subkey or creates it.
 * The fixed keys are function-local statics built on first use, chained from the hive roots down
 * to the application's Settings key.
 */
#include "win/WIN_RegKey.h"

#include "glo/GLO_ApplicationInfo.h"

#include "glo/GLO_Exception.h"
#include "win/WIN_Exception.h"

#include <cerrno>
#include <cstring>
#include <vector>

namespace win {

namespace {

os::RegistryStore_t& Store()
{
    return os::RegistryStore_t::Instance();
}

// Used both for counts and as a check that the key can still be queried. A nonzero code is raised
// with the caller's unit and the given name.
os::RegistryKeyInfo_t QueryInfo(const RegKeyHandle_t& handle, const char* sourceFile, int line, const std::string& name)
{
    os::RegistryKeyInfo_t info;
    if (const int code = Store().QueryInfoKey(handle.GetHive(), handle.GetPath(), info))
        throw RegError_t(sourceFile, line, name, static_cast<std::uint32_t>(code));
    return info;
}

// The file a failed change was for.
std::filesystem::path HiveFile(const RegKeyHandle_t& handle)
{
    // Only failures of changes carry this file, so a write error can name the store file it was
    // meant for.
    return os::RegistryStore_t::HiveFile(handle.GetHive());
}

} // namespace

RegKeyHandle_t* RegKey_t::KeyReader_t::Open(const RegKeyHandle_t& parent, const std::string& subkey) const
{
    // Under a root, whose path is empty, "Software" stays "Software". Under "Software" it becomes
    // "Software\App".
    const std::string path = parent.SubPath(subkey);
    if (const int code = Store().KeyExists(parent.GetHive(), path))
        throw RegError_t(GLO_UNIT("WIN_RegKey", 554), subkey, static_cast<std::uint32_t>(code));
    // The raw pointer goes straight into a SmartPtr_t member, which takes it over.
    return new RegKeyHandle_t(parent.GetHive(), path);
}

RegKeyHandle_t* RegKey_t::KeyCreator_t::Open(const RegKeyHandle_t& parent, const std::string& subkey) const
{
    const std::string path = parent.SubPath(subkey);
    if (const int code = Store().CreateKey(parent.GetHive(), path))
        throw RegError_t(GLO_UNIT("WIN_RegKey", 499), subkey, static_cast<std::uint32_t>(code), HiveFile(parent));
    return new RegKeyHandle_t(parent.GetHive(), path);
}

// The root's empty path keeps SubPath from adding a leading backslash.
RegKey_t::RegKey_t(os::Hive_t root, std::string name)
    : m_handle(new RegKeyHandle_t(root, std::string())), m_name(std::move(name))
{
}

RegKey_t::RegKey_t(const RegKey_t& parent, const std::string& path, const KeyInitializer_t& initializer)
{
    OpenPath(parent, path, initializer);
}

void RegKey_t::OpenPath(const RegKey_t& parent, const std::string& path, const KeyInitializer_t& initializer)
{
    // "A\B\" splits into "A" and "B\", then "B" and an empty rest, so a trailing backslash is
    // accepted. A leading one leaves `first` empty.
    const std::size_t slash = path.find('\\');
    const std::string first = path.substr(0, slash);
    const std::string rest = slash == std::string::npos ? std::string() : path.substr(slash + 1);
    glo::Verify(!first.empty(), GLO_UNIT("WIN_RegKey", 226));
    RegKey_t level;
    // Each level opens relative to the one before. Intermediate handles are released once their
    // temporary goes away.
    level.m_handle = initializer.Open(*parent.m_handle, first);
    level.m_name = first;
    if (!rest.empty()) {
        OpenPath(level, rest, initializer);
        return;
    }
    // Every recursive call runs on this same object, so only the deepest level sets m_handle and
    // m_name.
    m_handle = level.m_handle;
    m_name = first;
}

RegKey_t::RegKey_t(const RegKey_t& parent, std::uint32_t index)
{
    glo::Verify(index < parent.GetSubKeyCount(), GLO_UNIT("WIN_RegKey", 174));
    // The new key has no name yet: that is what these failures report.
    QueryInfo(*parent.m_handle, GLO_UNIT("WIN_RegKey", 182), m_name);
    std::string subkey;
    // The index was checked against an earlier count, so a subkey removed in between can still
    // make this fail.
    if (const int code = Store().EnumKey(parent.m_handle->GetHive(), parent.m_handle->GetPath(), index, subkey))
        throw RegError_t(GLO_UNIT("WIN_RegKey", 199), m_name, static_cast<std::uint32_t>(code));
    // The enumerated name is opened again for reading, so a subkey deleted meanwhile raises here.
    m_handle = KeyReader_t().Open(*parent.m_handle, subkey);
    m_name = subkey;
}

std::uint32_t RegKey_t::GetSubKeyCount() const
{
    return QueryInfo(*m_handle, GLO_UNIT("WIN_RegKey", 117), m_name).subkeyCount;
}

std::uint32_t RegKey_t::GetValueCount() const
{
    return QueryInfo(*m_handle, GLO_UNIT("WIN_RegKey", 218), m_name).valueCount;
}

std::string RegKey_t::GetValueName(std::uint32_t index) const
{
    glo::Verify(index < GetValueCount(), GLO_UNIT("WIN_RegKey", 252));
    QueryInfo(*m_handle, GLO_UNIT("WIN_RegKey", 261), m_name);
    std::string name;
    // A failed enumeration gives an empty name instead of raising.
    if (Store().EnumValue(m_handle->GetHive(), m_handle->GetPath(), index, name) != 0)
        name.clear();
    return name;
}

bool RegKey_t::SubKeyExists(const std::string& name) const
{
    try {
        // Only not-found maps to false; for "A\B" with A missing, that is also false. Every other
        // code is raised again.
        RegKey_t probe(*this, name, KeyReader_t());
        return true;
    } catch (const RegError_t& failure) {
        if (failure.GetCode() == RegNotFound)
            return false;
        throw;
    }
}

bool RegKey_t::ValueExists(const std::string& name) const
{
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
    // Any failure of the store, not only a missing value, reads as absent.
    return Store().QueryValue(m_handle->GetHive(), m_handle->GetPath(), name, type, data) == 0;
}

void RegKey_t::QueryString(const std::string& name, std::string& text) const
{
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
    if (const int code = Store().QueryValue(m_handle->GetHive(), m_handle->GetPath(), name, type, data))
        throw RegError_t(GLO_UNIT("WIN_RegKey", 277), name, static_cast<std::uint32_t>(code));
    // A wrong type raises with code 0, unlike store failures, which carry the store's code.
    if (type != RegSz)
        throw RegError_t(GLO_UNIT("WIN_RegKey", 293), name, 0);
    std::size_t length = 0;
    // The text stops at the first zero or at the end of the data. "ab\0cd" gives "ab", and
    // unterminated data is taken whole.
    while (length < data.size() && data[length] != 0)
        ++length;
    text.assign(reinterpret_cast<const char*>(data.data()), length);
}

void RegKey_t::QueryValue(const std::string& name, std::uint32_t expectedType, void* buffer, std::size_t expectedSize) const
{
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
    if (const int code = Store().QueryValue(m_handle->GetHive(), m_handle->GetPath(), name, type, data))
        throw RegError_t(GLO_UNIT("WIN_RegKey", 599), name, static_cast<std::uint32_t>(code));
    // Both type and exact size must match. A 4-byte value asked for with a size of 8 fails, and
    // nothing is copied.
    if (type != expectedType || data.size() != expectedSize)
        throw RegError_t(GLO_UNIT("WIN_RegKey", 599), name, 0);
    // Skipping the copy for size 0 lets a caller pass no buffer at all.
    if (expectedSize != 0)
        std::memcpy(buffer, data.data(), expectedSize);
}

void RegKey_t::SetString(const std::string& name, const std::string& text) const
{
    // The stored size counts the terminating zero, so "abc" takes 4 bytes.
    if (const int code = Store().SetValue(m_handle->GetHive(), m_handle->GetPath(), name, RegSz, text.c_str(), text.size() + 1))
        throw RegError_t(GLO_UNIT("WIN_RegKey", 394), name, static_cast<std::uint32_t>(code), HiveFile(*m_handle));
}

void RegKey_t::SetValue(const std::string& name, std::uint32_t type, const void* data, std::size_t size) const
{
    if (const int code = Store().SetValue(m_handle->GetHive(), m_handle->GetPath(), name, type, data, size))
        throw RegError_t(GLO_UNIT("WIN_RegKey", 620), name, static_cast<std::uint32_t>(code), HiveFile(*m_handle));
}

const RegKey_t& CurrentUserKey()
{
    static const RegKey_t key(os::Hive_t::CurrentUser, "HKEY_CURRENT_USER");
    return key;
}

const RegKey_t& LocalMachineKey()
{
    static const RegKey_t key(os::Hive_t::LocalMachine, "HKEY_LOCAL_MACHINE");
    return key;
}

const RegKey_t& CompanyUserKey()
{
    static const RegKey_t key(CurrentUserKey(), "Software\\Korvel\\", RegKey_t::KeyCreator_t());
    return key;
}

const RegKey_t& CompanyMachineKey()
{
    // With the reader, a missing key throws. Because a throwing static initializer is retried,
    // later calls look again.
    static const RegKey_t key(LocalMachineKey(), "Software\\Korvel\\", RegKey_t::KeyReader_t());
    return key;
}

const RegKey_t& ApplicationSettingsKey()
{
    // Both levels are created when missing, first the product name and then Settings below it.
    static const RegKey_t application(CompanyUserKey(), glo::GetApplicationInfo().GetProductName(),
                                      RegKey_t::KeyCreator_t());
    static const RegKey_t settings(application, "Settings", RegKey_t::KeyCreator_t());
    return settings;
}

bool CompanyMachineKeyExists()
{
    // Any RegError_t, not only a missing key, is reported as false.
    try {
        CompanyMachineKey();
        return true;
    } catch (const RegError_t&) {
        return false;
    }
}

} // namespace win
