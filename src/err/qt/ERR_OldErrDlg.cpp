/*
 * Builds and runs the Qt fallback error dialog, and installs it and a message box as the handlers
 * of the fatal-error report. The constructor lays out the widgets with control ids and wires up
 * the buttons. DoModal calls OnInitDialog to fill the controls from the stored texts, then runs
 * the modal loop. An event filter moves focus from the read-only text box to OK, and the copy
 * button puts the log on the clipboard.
 */
#include "err/qt/ERR_OldErrDlg.h"

#include "afx/qt/AFX_Clipboard.h"
#include "afx/qt/AFX_Guard.h"
#include "afx/qt/AFX_InitControlMember.h"
#include "afx/qt/AFX_MessageBox.h"
#include "afx/qt/AFX_Text.h"
#include "glo/GLO_StringConv.h"
#include "glo/GLO_StringResource.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <iostream>

namespace err {

namespace {

QString Caption(std::uint32_t id, const char* fallback)
{
    try {
        return afx::ToQString(glo::StringResource_t(id, GLO_HERE).GetText());
    } catch (const glo::Exception_t&) {
        // The dialog tells of a failure: it shows even without the language module's texts.
        return QString::fromLatin1(fallback);
    }
}

// Our layout of template 5609.
void BuildLayout(QDialog& dialog)
{
    // The widgets are parented to the dialog, which deletes them. Their control ids let GetDlgItem
    // and InitControlMember find them later.
    auto* layout = new QVBoxLayout(&dialog);
    auto* headline = new QLabel(&dialog);
    afx::SetControlId(*headline, ItemHeadline);
    headline->setWordWrap(true);
    headline->setTextFormat(Qt::PlainText);
    layout->addWidget(headline);

    auto* text = new QPlainTextEdit(&dialog);
    afx::SetControlId(*text, ItemReportText);
    text->setReadOnly(true);
    // With no wrapping, each record line stays on one row and the box scrolls sideways.
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setMinimumSize(520, 220);
    // A stretch factor of 1 gives the text box all the extra height.
    layout->addWidget(text, 1);

    auto* buttons = new QHBoxLayout;
    auto* copy = new QPushButton(Caption(CopyCaptionString, "&Copy"), &dialog);
    afx::SetControlId(*copy, ItemCopy);
    // The copy button is not auto-default, so Enter still triggers OK.
    copy->setAutoDefault(false);
    buttons->addWidget(copy);
    buttons->addStretch(1);
    auto* ok = new QPushButton(Caption(OkCaptionString, "OK"), &dialog);
    afx::SetControlId(*ok, afx::IdOk);
    ok->setDefault(true);
    ok->setMinimumWidth(90);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    afx::SetTemplateId(dialog, OldErrDlgTemplate);
}

} // namespace

OldErrDlg_t::OldErrDlg_t(const std::string& caption, const std::string& headline, const std::string& introduction,
                         const std::string& plainText, const std::string& logText)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_caption(caption), m_headline(headline), m_introduction(introduction), m_plainText(plainText),
      m_logText(logText)
{
    BuildLayout(*this);
    // The buttons are found by control id, so BuildLayout must have run first. The copy handler
    // runs wrapped in afx::Guard.
    QObject::connect(static_cast<QPushButton*>(&afx::GetDlgItem(*this, ItemCopy)), &QPushButton::clicked, this,
                     [this] { afx::Guard([this] { OnCopy(); }); });
    // OK accepts the dialog, which ends exec.
    QObject::connect(static_cast<QPushButton*>(&afx::GetDlgItem(*this, afx::IdOk)), &QPushButton::clicked, this,
                     &QDialog::accept);
}

OldErrDlg_t::~OldErrDlg_t() = default;

bool OldErrDlg_t::OnInitDialog()
{
    // The controls are filled here and not in the constructor, so DoModal must call this before
    // exec.
    setWindowTitle(afx::ToQString(m_caption));
    afx::InitControlMember(*this, ItemHeadline, m_headlineCtrl);
    m_headlineCtrl->setText(afx::ToQString(m_headline));
    afx::InitControlMember(*this, ItemReportText, m_textCtrl);
    // The introduction, a line break, then the record (which begins with its own line break).
    m_textCtrl->setPlainText(afx::ToQString(m_introduction + "\n" + m_plainText));
    // The text box never keeps the caret: its focus moves on to OK at once.
    m_textCtrl->installEventFilter(this);
    m_textCtrl->viewport()->installEventFilter(this);
    // Focus starts on OK so that the text box never begins with the caret.
    afx::GetDlgItem(*this, afx::IdOk).setFocus(Qt::OtherFocusReason);
    return true;
}

void OldErrDlg_t::OnCopy()
{
    // An empty log leaves the clipboard untouched.
    if (m_logText.empty())
        return;
    afx::OClipboard_t clipboard;
    clipboard.SetText(afx::OClipText_t(m_logText));
}

bool OldErrDlg_t::eventFilter(QObject* watched, QEvent* event)
{
    // Only focus arriving at the text box or its viewport is redirected. Returning false still
    // lets the focus event be delivered.
    if (event->type() == QEvent::FocusIn && m_textCtrl.HasWindow() &&
        (watched == m_textCtrl.Get() || watched == m_textCtrl->viewport())) {
        afx::GetDlgItem(*this, afx::IdOk).setFocus(Qt::OtherFocusReason);
        return false;
    }
    return QDialog::eventFilter(watched, event);
}

int OldErrDlg_t::DoModal()
{
    // The controls are filled first, then the modal loop runs until the dialog closes.
    OnInitDialog();
    return exec();
}

void InstallQtDialogs()
{
    SetFallbackDialog([](const FallbackContent_t& content) {
        // Off the user interface thread no widget is created, and the fallback text goes to
        // standard error in the terminal's encoding.
        if (!afx::OnUserInterfaceThread()) {
            std::cerr << glo::ToTerminal(FallbackText(content)) << std::endl;
            return;
        }
        // The dialog lives on the stack and is shown modally, so the handler returns only after it
        // is closed.
        OldErrDlg_t dialog(content.caption, content.headline, content.introduction, content.text, content.logText);
        dialog.DoModal();
    });
    // The message box offers only an OK button.
    SetMessageBox([](const std::string& text) { afx::ShowMessageBox(text, afx::MbOk, 0); });
}

} // namespace err
