#pragma once
// The folder browser: the user picks an existing folder, starting at a given one.

#include <cstdint>
#include <string>

class QWidget;

namespace afx {

// The chosen folder's path, or empty when the user cancelled. The start folder must be shorter
// than the system's longest path (glo::Assert_t); the title is the string of the id.
std::string BrowseForFolder(QWidget* owner, const std::string& startFolder, std::uint32_t titleId);

// The object name of the browser's dialog while it runs.
inline constexpr const char* FolderBrowserName = "BrowseForFolder";

} // namespace afx
