#pragma once
// A private folder for a whole test program, with TMPDIR and PICORA_REGISTRY_DIR pointing into
// it (the temporary folder and the registry), made on the first call: call it before the program
// first uses either. The name is that of the first call.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace test {

inline const std::filesystem::path& Sandbox(const std::string& name)
{
    namespace fs = std::filesystem;
    static const fs::path folder = [&name] {
        fs::path path = fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
        fs::remove_all(path);
        fs::create_directories(path / "tmp");
        fs::create_directories(path / "registry");
        fs::permissions(path, fs::perms::owner_all);
        fs::permissions(path / "tmp", fs::perms::owner_all);
        ::setenv("TMPDIR", (path / "tmp").c_str(), 1);
        ::setenv("PICORA_REGISTRY_DIR", (path / "registry").c_str(), 1);
        return path;
    }();
    return folder;
}

} // namespace test
