#pragma once
// Typed registry values read through a key: texts are REG_SZ; every other type is REG_BINARY
// of exactly its size (1 byte for bool, 2 for unsigned short, 4 for unsigned int and every
// enumeration). A value of another type or size is not accepted when read.
//
// A folder or file (std::filesystem::path) is kept as the text of the program that names it,
// REG_SZ in the code page as every text of the registry is. A text that names no path exactly
// under this run's code page (one written under another page) cannot be read: a setting takes
// its default for this run and leaves the stored text as it is, for a run under the page that
// wrote it, until a value is set; a value without a default refuses it. A path that no text
// names exactly (a character the code page lacks) is kept as none, the empty text: the next run
// does not go to a folder of another name.

#include "glo/GLO_Optional.h"
#include "glo/GLO_StringConv.h"
#include "win/WIN_Exception.h"
#include "win/WIN_RegKey.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <type_traits>

namespace win {

namespace detail {

// How a value of type T is stored.
template <typename T>
struct RegStorage {
    static_assert(std::is_trivially_copyable_v<T>, "a registry value is a text or a plain value");
    // Enumerations take 4 bytes whatever the compiler makes of them.
    using Stored = std::conditional_t<std::is_enum_v<T>, std::uint32_t, T>;

    // Reads the stored value into `value`; true when it could be read (see the folder's below).
    static bool Read(const RegKey_t& key, const std::string& name, glo::Optional_t<T>& value)
    {
        if constexpr (std::is_same_v<T, bool>) {
            // Any non-zero byte is true; copying another byte into a bool would not be.
            std::uint8_t byte = 0;
            key.QueryValue(name, RegBinary, &byte, 1);
            value.Set(byte != 0);
        } else {
            Stored stored{};
            key.QueryValue(name, RegBinary, &stored, sizeof stored);
            value.Set(static_cast<T>(stored));
        }
        return true;
    }

    static void Write(const RegKey_t& key, const std::string& name, const T& value)
    {
        if constexpr (std::is_same_v<T, bool>) {
            const std::uint8_t byte = value ? 1 : 0;
            key.SetValue(name, RegBinary, &byte, 1);
        } else {
            const Stored stored = static_cast<Stored>(value);
            key.SetValue(name, RegBinary, &stored, sizeof stored);
        }
    }
};

template <>
struct RegStorage<std::string> {
    static bool Read(const RegKey_t& key, const std::string& name, glo::Optional_t<std::string>& value)
    {
        std::string text;
        key.QueryString(name, text);
        value.Set(text);
        return true;
    }
    static void Write(const RegKey_t& key, const std::string& name, const std::string& value)
    {
        key.SetString(name, value);
    }
};

template <>
struct RegStorage<std::filesystem::path> {
    // False, and `value` as it was, for a text that names no path exactly under this run's page.
    static bool Read(const RegKey_t& key, const std::string& name, glo::Optional_t<std::filesystem::path>& value)
    {
        std::string text;
        key.QueryString(name, text);
        std::filesystem::path path;
        if (!glo::ExactTextPath(text, path))
            return false;
        value.Set(path);
        return true;
    }
    static void Write(const RegKey_t& key, const std::string& name, const std::filesystem::path& value)
    {
        std::string text;
        if (!glo::ExactPathText(value, text))
            text.clear();
        key.SetString(name, text);
    }
};

} // namespace detail

template <typename T>
class ConstRegValue_t {
public:
    // Reads at once; the value stays empty when the key has no value of that name.
    ConstRegValue_t(const RegKey_t& key, std::string name) : m_key(key), m_name(std::move(name)) { Read(); }
    virtual ~ConstRegValue_t() = default;

    // When a value of that name exists, reads and holds it (RegError_t when it has another
    // type or size, or is a text this run's code page cannot read); otherwise the held value
    // stays as it was.
    void Read()
    {
        if (!ReadStored())
            throw RegError_t(GLO_UNIT("WIN_RegKey", 293), m_name, 0);
    }

    // Empty raises glo::Assert_t ("GLO_Optional", 94).
    const T& GetValue() const { return m_value.Get(); }
    const glo::Optional_t<T>& GetOptional() const noexcept { return m_value; }
    const std::string& GetName() const noexcept { return m_name; }
    const RegKey_t& GetKey() const noexcept { return m_key; }

protected:
    // Holds `initial` and does not read.
    ConstRegValue_t(const RegKey_t& key, std::string name, const glo::Optional_t<T>& initial)
        : m_key(key), m_name(std::move(name)), m_value(initial)
    {
    }

    // As Read, but a stored text this run's code page cannot read gives false (the held value as
    // it was) instead of a failure.
    bool ReadStored()
    {
        return !m_key.ValueExists(m_name) || detail::RegStorage<T>::Read(m_key, m_name, m_value);
    }

    RegKey_t m_key;
    std::string m_name;
    glo::Optional_t<T> m_value;
};

template <typename T>
class RegValue_t : public ConstRegValue_t<T> {
public:
    // Reads with the default: a missing value keeps the default; a value of the wrong type or
    // size, or any other registry failure, gives the default (and is raised when there is no
    // default). A value held afterwards is written back at once, so that a setting read once
    // exists with the right type and a broken one is repaired. A text this run's code page
    // cannot read is no broken setting: it gives the default (raised without one, as above) and
    // stays stored as it is until a value is assigned.
    RegValue_t(const RegKey_t& key, std::string name, const glo::Optional_t<T>& defaultValue)
        : ConstRegValue_t<T>(key, std::move(name), defaultValue), m_default(defaultValue)
    {
        bool readable = true;
        try {
            readable = this->ReadStored();
        } catch (const RegError_t&) {
            if (!m_default)
                throw;
            this->m_value = m_default;
        }
        if (!readable && !m_default)
            throw RegError_t(GLO_UNIT("WIN_RegKey", 293), this->m_name, 0);
        m_keepStored = !readable;
        Flush();
    }

    // Replaces the held value without writing.
    void Assign(const T& value)
    {
        this->m_value.Set(value);
        m_keepStored = false;
    }
    // Replaces the held value and writes it at once.
    void Set(const T& value)
    {
        Assign(value);
        Flush();
    }
    // Writes the held value; nothing when empty, or while it stands in for a stored text this
    // run cannot read.
    void Flush()
    {
        if (this->m_value && !m_keepStored)
            detail::RegStorage<T>::Write(this->m_key, this->m_name, this->m_value.Get());
    }

    const glo::Optional_t<T>& GetDefault() const noexcept { return m_default; }

private:
    glo::Optional_t<T> m_default;
    // The held value is the default in place of a stored text this run cannot read, which a
    // write would destroy for the run that can.
    bool m_keepStored = false;
};

} // namespace win
