/*
 * Converts between the program's code-page strings and QString via UTF-8 using glo's conversions;
 * paths pass directly between their native bytes and UTF-8.
 */
#include "afx/qt/AFX_Text.h"

#include "glo/GLO_StringConv.h"

namespace afx {

QString ToQString(const std::string& text)
{
    const std::string utf8 = glo::ToUtf8(text);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string FromQString(const QString& text)
{
    return glo::FromUtf8(text.toStdString());
}

QString PathToQString(const std::filesystem::path& path)
{
    const std::string& bytes = path.native();
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::filesystem::path PathFromQString(const QString& path)
{
    // toStdString yields UTF-8, which becomes the path's bytes unchanged.
    return path.toStdString();
}

} // namespace afx
