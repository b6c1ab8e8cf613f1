#include "afx/qt/AFX_FolderBrowser.h"

#include "afx/qt/AFX_Text.h"
#include "glo/GLO_Exception.h"
#include "glo/GLO_StringResource.h"

#include <QFileDialog>

#include <climits>

namespace afx {

std::string BrowseForFolder(QWidget* owner, const std::string& startFolder, std::uint32_t titleId)
{
    glo::Verify(startFolder.size() < PATH_MAX, "AFX_FolderBrowser", 81);
    const std::string title = glo::StringResource_t(titleId, GLO_HERE).GetText();

    // Qt's own dialog everywhere, so that the browser behaves alike on every desktop.
    QFileDialog dialog(owner, ToQString(title), PathToQString(startFolder));
    dialog.setObjectName(QString::fromLatin1(FolderBrowserName));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return {};
    return PathFromQString(chosen.front());
}

} // namespace afx
