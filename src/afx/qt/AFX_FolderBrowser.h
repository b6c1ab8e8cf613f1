#pragma once
// The folder browser: the user picks an existing folder, starting at a given one. The folder
// returned is the one the user named: the path or name typed (a name is taken in the folder
// shown), else the folder shown; a name that is no folder is refused and the browser stays.

#include <cstdint>
#include <filesystem>

class QWidget;

namespace afx {

// The chosen folder's path, or empty when the user cancelled. The start folder must be shorter
// than the system's longest path (glo::Assert_t); the title is the string of the id.
std::filesystem::path BrowseForFolder(QWidget* owner, const std::filesystem::path& startFolder, std::uint32_t titleId);

// The object name of the browser's dialog while it runs.
inline constexpr const char* FolderBrowserName = "BrowseForFolder";

} // namespace afx
