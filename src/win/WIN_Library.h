#pragma once
// A shared library loaded for as long as the object lives.

#include <filesystem>

namespace win {

class Library_t {
public:
    // Failure: win::Error_t ("WIN_Library", 38).
    explicit Library_t(const std::filesystem::path& fileName);
    Library_t(const Library_t&) = delete;
    Library_t& operator=(const Library_t&) = delete;
    // Frees the library; failures are swallowed.
    ~Library_t();

    // The address of an exported symbol, null when there is none.
    void* GetProcAddress(const char* name) const noexcept;
    const std::filesystem::path& GetFileName() const noexcept { return m_fileName; }

private:
    std::filesystem::path m_fileName;
    void* m_module;
};

// True when the library loads (it is freed again at once).
bool CanLoadLibrary(const std::filesystem::path& fileName);

} // namespace win
