#pragma once
// A registry of the test's own: PICORA_REGISTRY_DIR names a fresh folder while the object
// lives (and what it named before afterwards), and the hive files in it are read and written
// whole.

#include "tests/support/HostFiles.h"
#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace test {

class RegistryFolder {
public:
    RegistryFolder()
    {
        if (const char* old = std::getenv("PICORA_REGISTRY_DIR"))
            m_oldEnv = old;
        ::setenv("PICORA_REGISTRY_DIR", Path().c_str(), 1);
    }
    ~RegistryFolder()
    {
        if (m_oldEnv)
            ::setenv("PICORA_REGISTRY_DIR", m_oldEnv->c_str(), 1);
        else
            ::unsetenv("PICORA_REGISTRY_DIR");
    }
    RegistryFolder(const RegistryFolder&) = delete;
    RegistryFolder& operator=(const RegistryFolder&) = delete;

    const std::filesystem::path& Path() const { return m_folder.Path(); }
    std::filesystem::path HiveFile(const char* hive = "HKEY_CURRENT_USER") const
    {
        return Path() / (std::string(hive) + ".reg");
    }

    // The hive's text; empty when it has no file.
    std::string Hive(const char* hive = "HKEY_CURRENT_USER") const { return ReadHostFile(HiveFile(hive)); }
    // Replaces the hive file whole: written aside and renamed over it, so that a reader sees
    // the old hive or the new one, and sees that it changed.
    void WriteHive(const std::string& text, const char* hive = "HKEY_CURRENT_USER") const
    {
        const std::filesystem::path target = HiveFile(hive);
        const std::filesystem::path aside = target.string() + ".new";
        {
            std::ofstream out(aside, std::ios::binary | std::ios::trunc);
            out << text;
            out.close();
            if (!out)
                throw std::runtime_error("cannot write " + aside.string());
        }
        std::filesystem::rename(aside, target);
    }

private:
    TempFolder m_folder{"picora-registry"};
    std::optional<std::string> m_oldEnv;
};

} // namespace test
