/*
 * Fills the wizard's last page from what the transfer page left behind. BuildLayout creates a text
 * label, a file list and a bitmap preview tagged with control ids, and OnInitDialog binds the
 * members to them. Each activation hides all three, then shows only what fits: a capture path with
 * its preview, or, for a receive, the target folder with the names of the chosen images; otherwise
 * the page stays empty. Cancel is disabled on entry and enabled again by OnKillActive, and Finish
 * closes the dialog itself.
 */
#include "app/qt/FinishPage.h"

#include "afx/AFX_MessageBoxTypes.h"
#include "afx/qt/AFX_InitControlMember.h"
#include "afx/qt/AFX_Text.h"
#include "app/Registry.h"
#include "app/qt/PageLayouts.h"
#include "app/qt/TransferImagePage.h"
#include "app/qt/WizardSheet.h"
#include "bio/BIO_ImageFileName.h"
#include "glo/GLO_Exception.h"
#include "glo/GLO_StringConv.h"
#include "glo/GLO_StringResource.h"

#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace app {

FinishPage_t::FinishPage_t() : PropertyPage_t(FinishPageTemplate) {}

void FinishPage_t::BuildLayout()
{
    auto* layout = new QVBoxLayout(this);
    AddHeading(*this, *layout, FinishHeadingString);
    // The text starts empty; OnSetActive sets it on every visit.
    AddText(*this, *layout, QString(), ItemFinishText);
    auto* files = new QListWidget(this);
    afx::SetControlId(*files, ItemFinishList);
    layout->addWidget(files, 1);
    auto* preview = new afx::BitmapViewer_t(this);
    afx::SetControlId(*preview, ItemPreview);
    preview->setMinimumHeight(160);
    layout->addWidget(preview, 1);
    // With nothing to show (after a send) the heading stays at the top.
    layout->addStretch(0);
}

bool FinishPage_t::OnInitDialog()
{
    afx::InitControlMember(*this, ItemFinishText, m_text);
    afx::InitControlMember(*this, ItemFinishList, m_files);
    afx::InitControlMember(*this, ItemPreview, m_preview);
    return PropertyPage_t::OnInitDialog();
}

bool FinishPage_t::OnSetActive()
{
    PropertyPage_t::OnSetActive();
    WizardSheet_t& sheet = GetSheet();
    sheet.SetWizardButtons(WizardSheet_t::WizBack | WizardSheet_t::WizFinish);
    // OnKillActive turns Cancel back on, so these two steps must stay paired.
    afx::GetDlgItem(sheet, afx::IdCancel).setEnabled(false);
    // Everything is hidden first, so a visit after Back never keeps what an earlier visit showed.
    m_text->hide();
    m_files->hide();
    m_preview->hide();

    const TransferImagePage_t& transfer = sheet.GetTransferImagePage();
    // A screen capture takes precedence over the receive case.
    if (transfer.GetCapturePath()) {
        const std::filesystem::path& path = transfer.GetCapturePath().Get();
        m_text->show();
        m_preview->show();
        m_text->setText(afx::ToQString(glo::StringResource_t(2041, GLO_HERE).Format(glo::PathText(path), GLO_HERE)));
        m_preview->LoadBitmapFile(path);
    } else if (sheet.SupportsImageTransfer() && GetRegistry().XferDirection.GetValue() == Registry_t::Receive) {
        m_text->show();
        m_files->show();
        m_text->setText(afx::ToQString(glo::StringResource_t(2038, GLO_HERE)
                                           .Format(glo::PathText(GetRegistry().DefaultDirectory.GetValue()), GLO_HERE)));
        // Cleared first, because each visit rebuilds the list.
        m_files->clear();
        // The names the transfer wrote, from the one function that made them.
        for (std::filesystem::path name : bio::ImageFileNames(transfer.GetChosenImages()))
            m_files->addItem(afx::ToQString(glo::PathText(name += ".bmp")));
    }
    return true;
}

bool FinishPage_t::OnKillActive()
{
    if (!PropertyPage_t::OnKillActive())
        return false;
    afx::GetDlgItem(GetSheet(), afx::IdCancel).setEnabled(true);
    return true;
}

bool FinishPage_t::OnWizardFinish()
{
    if (PropertyPage_t::OnWizardFinish()) {
        auto* dialog = qobject_cast<QDialog*>(window());
        // The page must sit inside a QDialog; if it does not, Verify fails with this unit.
        glo::Verify(dialog != nullptr, GLO_UNIT("FinishPage", 127));
        dialog->done(afx::IdOk);
    }
    // Returning false keeps the sheet from closing on its own; done(IdOk) above is what ends the
    // dialog.
    return false;
}

} // namespace app
