#pragma once
// A registry of the test's own: PICORA_REGISTRY_DIR names a fresh folder while the object
// lives, and the hive files in it are read and written whole.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace test {

class RegistryFolder {
public:
    RegistryFolder()
    {
        char name[] = "/tmp/picora-registry-XXXXXX";
        if (::mkdtemp(name) == nullptr)
            throw std::runtime_error("no folder for the test's registry");
        m_path = name;
        ::setenv("PICORA_REGISTRY_DIR", name, 1);
    }
    ~RegistryFolder()
    {
        ::unsetenv("PICORA_REGISTRY_DIR");
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    RegistryFolder(const RegistryFolder&) = delete;
    RegistryFolder& operator=(const RegistryFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

    // The hive's text; empty when it has no file.
    std::string Hive(const char* hive = "HKEY_CURRENT_USER") const
    {
        std::ifstream in(m_path / (std::string(hive) + ".reg"), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void WriteHive(const std::string& text, const char* hive = "HKEY_CURRENT_USER") const
    {
        std::ofstream(m_path / (std::string(hive) + ".reg"), std::ios::binary) << text;
    }

private:
    std::filesystem::path m_path;
};

} // namespace test
