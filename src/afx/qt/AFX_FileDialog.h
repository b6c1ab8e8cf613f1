#pragma once
// The save-file dialog of the framework, with its filter texts.

#include <QString>

#include <filesystem>
#include <string>

class QWidget;

namespace afx {

// A filter text of the framework ("Bitmap files (*.bmp)|*.bmp|All files (*.*)|*.*||": pairs of
// a description and patterns separated by ";") as Qt's: each description with its patterns in
// parentheses, ";;" between. "*.*" is every file, as it was.
QString FileFilterToQt(const std::string& filter);

// The path the user chose to save to, or empty when cancelled. A name without an extension takes
// the default one; an existing file is replaced only after the user agrees.
std::filesystem::path GetSaveFileName(QWidget* parent, const std::string& defaultExtension, const std::string& filter);

// The object name of the save dialog while it runs.
inline constexpr const char* SaveFileDialogName = "SaveFileDialog";

} // namespace afx
