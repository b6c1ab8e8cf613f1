#pragma once
// A private folder for a whole test program, with TMPDIR and PICORA_REGISTRY_DIR pointing into
// it (the temporary folder and the registry), made on the first call and removed when the
// program ends: call it before the program first uses either. The name is the first call's.

#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace test {

inline const std::filesystem::path& Sandbox(const std::string& name)
{
    namespace fs = std::filesystem;
    static const TempFolder folder(name);
    static const bool ready = [] {
        fs::create_directories(folder / "tmp");
        fs::create_directories(folder / "registry");
        fs::permissions(folder / "tmp", fs::perms::owner_all);
        ::setenv("TMPDIR", (folder / "tmp").c_str(), 1);
        ::setenv("PICORA_REGISTRY_DIR", (folder / "registry").c_str(), 1);
        return true;
    }();
    static_cast<void>(ready);
    return folder.Path();
}

} // namespace test
