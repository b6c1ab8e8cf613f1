/*
 * Rewrites the framework's "|"-separated filter strings into Qt's name-filter form, then runs Qt's
 * non-native save dialog with them and turns its answer into a path through PathFromQString.
 */
#include "afx/qt/AFX_FileDialog.h"

#include "afx/qt/AFX_Text.h"

#include <QFileDialog>
#include <QStringList>

namespace afx {

QString FileFilterToQt(const std::string& filter)
{
    const QStringList parts = ToQString(filter).split(QLatin1Char('|'));
    QStringList filters;
    // Parts are read in pairs, and a last part with no partner is dropped. "Bitmap files
    // (*.bmp)|*.bmp|All files (*.*)|*.*||" splits into six parts, and the pair at index 4 has an
    // empty description, so the loop stops there.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        if (description.isEmpty())
            break;
        QStringList patterns;
        for (const QString& pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts))
            patterns << (pattern.trimmed() == QLatin1String("*.*") ? QStringLiteral("*") : pattern.trimmed());
        // Qt reads the patterns from the last parentheses of the text.
        QString text = description;
        // The description's own parenthesised list is cut off so the patterns come only from the
        // second part of the pair: "All files (*.*)" becomes "All files (*)".
        if (text.contains(QLatin1Char('(')))
            text = text.left(text.lastIndexOf(QLatin1Char('('))).trimmed();
        filters << text + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return filters.join(QStringLiteral(";;"));
}

std::filesystem::path GetSaveFileName(QWidget* parent, const std::string& defaultExtension, const std::string& filter)
{
    // Qt's own dialog everywhere, so that it behaves alike on every desktop.
    QFileDialog dialog(parent);
    dialog.setObjectName(QString::fromLatin1(SaveFileDialogName));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOptions(QFileDialog::DontUseNativeDialog);
    dialog.setDefaultSuffix(ToQString(defaultExtension));
    dialog.setNameFilter(FileFilterToQt(filter));
    // Cancelling, or accepting with nothing selected, gives an empty path.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return {};
    return PathFromQString(chosen.front());
}

} // namespace afx
