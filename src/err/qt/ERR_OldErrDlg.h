#pragma once
// The fallback error dialog, shown when no error reporter can be started: a headline, the new
// error record as plain text, a button that copies the whole error log to the clipboard, and OK.

#include "afx/qt/AFX_Ctrl.h"
#include "err/ERR_FatalDialog.h"

#include <QDialog>

#include <string>

class QLabel;
class QPlainTextEdit;

namespace err {

inline constexpr std::uint32_t OldErrDlgTemplate = 5609;
inline constexpr unsigned ItemHeadline = 5610;
inline constexpr unsigned ItemReportText = 5605;
inline constexpr unsigned ItemCopy = 5604;
// Captions the template held.
inline constexpr std::uint32_t CopyCaptionString = 9702;
inline constexpr std::uint32_t OkCaptionString = 9701;

class OldErrDlg_t : public QDialog {
public:
    // The texts are those of the report: headline and plain text in the system code page, the
    // log the error log's own bytes (UTF-8). The caption is the product name.
    OldErrDlg_t(const std::string& caption, const std::string& headline, const std::string& introduction,
                const std::string& plainText, const std::string& logText);
    ~OldErrDlg_t() override;

    // Runs the dialog: initialisation, then the modal loop until OK.
    int DoModal();

protected:
    virtual bool OnInitDialog();
    // The copy button: the whole log goes to the clipboard; an empty log copies nothing.
    void OnCopy();
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    afx::Ctrl_t<QLabel> m_headlineCtrl;
    afx::Ctrl_t<QPlainTextEdit> m_textCtrl;
    std::string m_caption;
    std::string m_headline;
    std::string m_introduction;
    std::string m_plainText;
    std::string m_logText;
};

// Installs the Qt fallback dialog and message box of the fatal-error report. Asked for off the
// user interface's thread they build no widget: their text goes to standard error.
void InstallQtDialogs();

} // namespace err
