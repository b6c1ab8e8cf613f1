#pragma once
// A file search: whether a file matching a path or pattern exists, and what it is.

#include <cstdint>
#include <filesystem>

namespace win {

// What a search found about one file.
struct FindData_t {
    std::filesystem::path fileName; // without its folder
    std::uint64_t size = 0;
    bool isDirectory = false;
    std::int64_t lastWriteTime = 0; // seconds since 1970
};

class FoundFile_t {
public:
    FoundFile_t() = default;
    FoundFile_t(const FoundFile_t&) = delete;
    FoundFile_t& operator=(const FoundFile_t&) = delete;
    ~FoundFile_t() = default;

    // Looks for the first file that matches `pattern`: a path whose last component may hold
    // the wildcards * and ?. Nothing found, or a folder that does not exist, leaves the
    // holder empty without a failure; any other failure is win::Error_t ("WIN_FoundFile", 81).
    void Find(const std::filesystem::path& pattern);

    bool IsEmpty() const noexcept { return !m_found; }
    explicit operator bool() const noexcept { return m_found; }
    const FindData_t& GetData() const noexcept { return m_data; }

private:
    bool m_found = false;
    FindData_t m_data;
};

} // namespace win
