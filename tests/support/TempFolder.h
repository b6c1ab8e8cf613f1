#pragma once
// A private folder made for a test and removed with everything in it when the object goes. It
// lies in the temporary folder (TMPDIR), or in the base given: a fixed one for a test that
// points TMPDIR elsewhere, memory (MemoryFolderBase) for one whose files are synced often.

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace test {

// /dev/shm where the machine has it and lets us write there, otherwise the temporary folder:
// files synced to disk there cost no disk write.
inline std::filesystem::path MemoryFolderBase()
{
    std::error_code error;
    if (std::filesystem::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK | X_OK) == 0)
        return "/dev/shm";
    return std::filesystem::temp_directory_path();
}

class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "picora-test",
                        const std::filesystem::path& base = std::filesystem::temp_directory_path())
    {
        std::string pattern = (base / (prefix + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a temporary folder in " + base.string());
        m_path = pattern;
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }

    const std::filesystem::path& Path() const noexcept { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

} // namespace test
