#include "afx/qt/AFX_FolderBrowser.h"

#include "afx/qt/AFX_Text.h"
#include "glo/GLO_Exception.h"
#include "glo/GLO_StringResource.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>

#include <climits>

namespace afx {

namespace {

// Qt's own folder dialog, whose answer is the folder the user named. The dialog's own answer is
// the first folder selected in its list, which typing a path does not keep in step with the name
// field: a typed path could come back as the folder shown around it.
class FolderBrowser_t : public QFileDialog {
public:
    FolderBrowser_t(QWidget* owner, const QString& title, const QString& start) : QFileDialog(owner, title, start)
    {
        setObjectName(QString::fromLatin1(FolderBrowserName));
        setFileMode(QFileDialog::Directory);
        setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
        setAcceptMode(QFileDialog::AcceptOpen);
        // Enter in the name field answers with what it holds, even where the dialog, going by its
        // list, has turned its Choose button off.
        if (auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            edit->installEventFilter(this);
    }

    const QString& Chosen() const noexcept { return m_chosen; }

    void accept() override
    {
        const QString folder = Named();
        const QFileInfo info(folder);
        if (!info.isDir()) {
            // The dialog's own words, as it says them for a path it cannot find.
            QMessageBox::warning(this, windowTitle(),
                                 QFileDialog::tr("%1\nDirectory not found.\nPlease verify the correct directory name was given.")
                                     .arg(info.fileName().isEmpty() ? folder : info.fileName()));
            return;
        }
        m_chosen = QDir::cleanPath(info.absoluteFilePath());
        QDialog::accept();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
                accept();
                return true;
            }
        }
        return QFileDialog::eventFilter(watched, event);
    }

private:
    // What the name field holds, taken from the folder shown when it is relative (a name in the
    // list, typed or picked there); with the field empty, the folder shown.
    QString Named() const
    {
        const auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        const QString typed = edit != nullptr ? edit->text() : QString();
        if (typed.isEmpty())
            return directory().absolutePath();
        if (typed == QStringLiteral("~") || typed.startsWith(QStringLiteral("~/")))
            return QDir::homePath() + typed.mid(1);
        if (QDir::isAbsolutePath(typed))
            return typed;
        return directory().absoluteFilePath(typed);
    }

    QString m_chosen;
};

} // namespace

std::filesystem::path BrowseForFolder(QWidget* owner, const std::filesystem::path& startFolder, std::uint32_t titleId)
{
    glo::Verify(startFolder.native().size() < PATH_MAX, GLO_UNIT("AFX_FolderBrowser", 81));
    const std::string title = glo::StringResource_t(titleId, GLO_HERE).GetText();

    // Qt's own dialog everywhere, so that the browser behaves alike on every desktop.
    FolderBrowser_t dialog(owner, ToQString(title), PathToQString(startFolder));
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return PathFromQString(dialog.Chosen());
}

} // namespace afx
