#pragma once
// Texts of the program are narrow strings in the system code page; Qt speaks UTF-16. Every text
// reaches a widget through these (over glo's conversions). Paths are the file system's bytes,
// UTF-8 here, and never pass through the code page.

#include <QString>

#include <filesystem>
#include <string>

namespace afx {

// A byte the code page cannot read becomes "?"; these never fail.
QString ToQString(const std::string& text);
std::string FromQString(const QString& text);

QString PathToQString(const std::filesystem::path& path);
std::filesystem::path PathFromQString(const QString& path);

} // namespace afx
