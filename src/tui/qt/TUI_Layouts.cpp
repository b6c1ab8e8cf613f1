/*
 * Builds a progress dialog's controls into an empty QDialog for one of two template ids, tagging
 * each control with its item id so that other code can find it by that id. Every widget is created
 * with the dialog as its Qt parent, which therefore owns it. The helpers make word-wrapped
 * plain-text labels, a bar (plain or moving bands) and a Cancel button. Any other template id
 * throws glo::Assert_t.
 */
#include "tui/qt/TUI_Layouts.h"

#include "afx/qt/AFX_InitControlMember.h"
#include "afx/qt/AFX_Text.h"
#include "glo/GLO_Exception.h"
#include "glo/GLO_StringResource.h"
#include "tui/TUI_ProgressDlg.h"
#include "tui/qt/TUI_IndefiniteProgressCtrl.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tui {

namespace {

constexpr int TextWidth = 380;

QLabel* Text(QDialog& dialog, std::uint32_t id)
{
    auto* label = new QLabel(&dialog);
    afx::SetControlId(*label, id);
    // The minimum width fixes the dialog's width; with word wrap, a long text adds lines instead
    // of widening it.
    label->setMinimumWidth(TextWidth);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QProgressBar* Bar(QDialog& dialog, bool indefinite)
{
    QProgressBar* bar = indefinite ? new IndefiniteProgressCtrl_t(&dialog) : new QProgressBar(&dialog);
    afx::SetControlId(*bar, ItemProgressBar);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->setFixedHeight(18);
    return bar;
}

QPushButton* Cancel(QDialog& dialog)
{
    // The caption is read from the string resource CancelCaptionString.
    auto* button = new QPushButton(afx::ToQString(glo::StringResource_t(CancelCaptionString, GLO_HERE)), &dialog);
    afx::SetControlId(*button, ItemCancel);
    // Enter belongs to the dialog (OK), never to the button.
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setMinimumWidth(90);
    return button;
}

} // namespace

void BuildProgressLayout(QDialog& dialog, std::uint32_t templateId, bool indefinite)
{
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(14, 14, 14, 12);
    layout->setSpacing(8);
    // The buttons row is added last, after a 4-pixel gap; QtProgressView_t::ShowCheckBox relies on
    // this and inserts check boxes before those last two rows.
    auto* buttons = new QHBoxLayout;
    if (templateId == TransferDialogTemplate) {
        // The task above the bar, the percentage and the status below it.
        layout->addWidget(Text(dialog, ItemDetailText));
        layout->addWidget(Bar(dialog, indefinite));
        layout->addWidget(Text(dialog, ItemPercentText));
        layout->addWidget(Text(dialog, ItemStatusText));
        buttons->addStretch(1);
        buttons->addWidget(Cancel(dialog));
    } else if (templateId == DatabaseTransferTemplate) {
        // The status and the task above the bar; the percentage beside Cancel.
        layout->addWidget(Text(dialog, ItemStatusText));
        layout->addWidget(Text(dialog, ItemDetailText));
        layout->addWidget(Bar(dialog, indefinite));
        QLabel* percent = Text(dialog, ItemPercentText);
        // With the 380-pixel minimum, the percentage would widen the button row; stretch 1 instead
        // pushes Cancel to the right.
        percent->setMinimumWidth(0);
        buttons->addWidget(percent, 1);
        buttons->addWidget(Cancel(dialog));
    } else {
        throw glo::Assert_t(GLO_HERE);
    }
    layout->addSpacing(4);
    layout->addLayout(buttons);
    // The dialog takes its layout's size and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    afx::SetTemplateId(dialog, templateId);
}

} // namespace tui
