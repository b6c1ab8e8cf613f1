#include "afx/qt/AFX_Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QThread>

namespace afx {

OClipText_t::OClipText_t(const std::string& text)
    : OClipData_t(QByteArray(text.data(), static_cast<qsizetype>(text.size())))
{
}

OClipboard_t::OClipboard_t() : m_data(std::make_unique<QMimeData>())
{
}

OClipboard_t::~OClipboard_t()
{
    try {
        QGuiApplication* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        if (application == nullptr || QThread::currentThread() != application->thread())
            return;
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->setMimeData(m_data.release());
    } catch (...) {
    }
}

void OClipboard_t::SetText(const OClipText_t& text)
{
    // The bytes go as they are: Qt reads plain text as UTF-8, as the program's texts for the
    // clipboard are.
    m_data->setData(QStringLiteral("text/plain;charset=utf-8"), text.Bytes());
    m_data->setData(QStringLiteral("text/plain"), text.Bytes());
}

} // namespace afx
