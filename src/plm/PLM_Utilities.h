#pragma once
// What the program knows of the Palm desktop: its synchronisation users, their folders and
// storage cards, and the queueing of a file for installation at the next synchronisation.
// "Own guard" operations load the libraries themselves; the others need the caller's guard
// (Libraries_t) or libraries bound under an earlier one.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace plm {

// User name -> user id, names compared byte by byte.
using UserList_t = std::map<std::string, std::uint32_t>;
// Card name -> card id.
using CardList_t = std::map<std::string, std::uint32_t>;

// Users whose id or name cannot be read are left out; nothing fails.
UserList_t GetUsers();
// Own guard. Error_t.
std::uint32_t GetUserId(const std::string& userName);
// Own guard. The data root, to which a user's folder name is appended as it stands. Error_t.
std::filesystem::path GetDataRoot();
// Own guard. The data root followed by the user's folder. Error_t.
std::filesystem::path GetUserFolder(std::uint32_t userId);
// The user's cards but the emulator's and the plug-and-play ones. Error_t; no cards: empty.
CardList_t GetCards(const std::string& userName);
// The id of the card of that name (case counts; a later card of the name wins). Error_t with
// the library's code; no cards or no card of that name: Exception_t.
std::uint32_t GetCardSlot(std::uint32_t userId, const std::string& cardName);
// Queue a file for the user's handheld, or for one storage card of it. Error_t.
void InstallToHandheld(const std::string& userName, const std::filesystem::path& path);
void InstallToCard(std::uint32_t userId, std::uint32_t cardId, const std::filesystem::path& path);

// "ZTILESUP.PDB" (the map image as a Palm database) and "ZTILESUP.IMG" (the image itself, for a
// card) in the folder.
std::filesystem::path MapSupportPdbPath(const std::filesystem::path& folder);
std::filesystem::path MapSupportImgPath(const std::filesystem::path& folder);

} // namespace plm
