#include "afx/qt/AFX_Text.h"

#include "glo/GLO_Locale.h"
#include "glo/GLO_StringConv.h"

#include <QFile>

namespace afx {

QString ToQString(const std::string& text)
{
    const std::string utf8 = glo::ToUtf8(text, glo::SystemLocale());
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string FromQString(const QString& text)
{
    return glo::FromUtf8(text.toStdString(), glo::SystemLocale());
}

QString PathToQString(const std::string& path)
{
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

std::string PathFromQString(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

} // namespace afx
