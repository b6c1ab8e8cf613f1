#pragma once
// Texts of the program are narrow strings in the system code page; Qt speaks UTF-16. Every text
// reaches a widget through these, and a path keeps the bytes the file system holds.

#include <QString>

#include <string>

namespace afx {

// A byte the code page cannot read becomes "?"; these never fail.
QString ToQString(const std::string& text);
std::string FromQString(const QString& text);

QString PathToQString(const std::string& path);
std::string PathFromQString(const QString& path);

} // namespace afx
