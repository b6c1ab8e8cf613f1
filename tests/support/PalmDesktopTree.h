#pragma once
// A Palm desktop tree in a private folder, as PICORA_PALM_DESKTOP describes it (see
// src/os/OS_PalmDesktop.h), made from that description alone. The variable points at it for the
// object's lifetime and is restored afterwards.

#include "tests/support/HostFiles.h"
#include "tests/support/TempFolder.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace test {

class PalmDesktopTree_t {
public:
    // With the three libraries in place and no user.
    PalmDesktopTree_t() : m_folder("picora-palm")
    {
        if (const char* old = std::getenv("PICORA_PALM_DESKTOP"))
            m_previous = old;
        ::setenv("PICORA_PALM_DESKTOP", Root().c_str(), 1);
        std::filesystem::create_directories(Root() / "Palm");
        Write("CondMgr.dll", "");
        Write("Palm/UserData.dll", "");
        Write("Palm/InstAide.dll", "");
    }
    PalmDesktopTree_t(const PalmDesktopTree_t&) = delete;
    PalmDesktopTree_t& operator=(const PalmDesktopTree_t&) = delete;
    ~PalmDesktopTree_t()
    {
        if (m_previous)
            ::setenv("PICORA_PALM_DESKTOP", m_previous->c_str(), 1);
        else
            ::unsetenv("PICORA_PALM_DESKTOP");
    }

    const std::filesystem::path& Root() const { return m_folder.Path(); }

    // A file of the tree with exactly these bytes (folders made on the way).
    void Write(const std::string& relative, const std::string& bytes) const { WriteHostFile(Root() / relative, bytes); }
    void Remove(const std::string& relative) const { std::filesystem::remove_all(Root() / relative); }

    // The user at an index: its id, name and folder below the data root (the folder made).
    void AddUser(unsigned index, std::uint32_t id, const std::string& name, const std::string& folder) const
    {
        const std::string user = "Users/" + std::to_string(index) + "/";
        Write(user + "Id", std::to_string(id) + "\n");
        Write(user + "Name", name + "\n");
        Write(user + "Folder", folder + "\n");
        std::filesystem::create_directories(Root() / "Palm" / folder);
    }
    void AddCard(unsigned user, unsigned index, std::uint32_t id, const std::string& type, const std::string& name) const
    {
        const std::string card = "Users/" + std::to_string(user) + "/Cards/" + std::to_string(index) + "/";
        Write(card + "Id", std::to_string(id));
        Write(card + "Type", type);
        Write(card + "Name", name);
    }
    void SetSetting(unsigned user, const std::string& section, const std::string& value, const std::string& text) const
    {
        Write("Users/" + std::to_string(user) + "/Settings/" + section + "/" + value, text);
    }
    void AddConduit(const std::string& creator, const std::string& folder, const std::string& file) const
    {
        Write("Conduits/" + creator + "/Folder", folder);
        Write("Conduits/" + creator + "/File", file);
    }
    // Lines "<library> <ordinal> <code>".
    void ForceCodes(const std::string& lines) const { Write("Codes", lines); }

    // The queues of a user folder.
    std::filesystem::path HandheldQueue(const std::string& folder) const { return Root() / "Palm" / folder / "Install"; }
    std::filesystem::path CardQueue(const std::string& folder, std::uint32_t card) const
    {
        return Root() / "Palm" / folder / "CardInstall" / std::to_string(card);
    }

private:
    TempFolder m_folder;
    std::optional<std::string> m_previous;
};

} // namespace test
