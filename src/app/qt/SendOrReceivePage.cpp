/*
 * The page that picks the transfer direction with two radio buttons. The direction is read from
 * the setting when the page is made and copied to the buttons once the widgets exist. On Next it
 * is written back to the setting, where later pages read it. Each activation checks again whether
 * sending is possible.
 */
#include "app/qt/SendOrReceivePage.h"

#include "afx/qt/AFX_InitControlMember.h"
#include "app/qt/PageLayouts.h"
#include "app/qt/WizardSheet.h"
#include "glo/GLO_Exception.h"
#include "glo/GLO_StringResource.h"

#include <QButtonGroup>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace app {

SendOrReceivePage_t::SendOrReceivePage_t()
    : PropertyPage_t(SendOrReceivePageTemplate), m_direction(GetRegistry().XferDirection.GetValue())
{
}

void SendOrReceivePage_t::BuildLayout()
{
    auto* layout = new QVBoxLayout(this);
    AddHeading(*this, *layout, SendOrReceiveHeadingString);
    AddText(*this, *layout, QString(), ItemDirectionText);
    layout->addSpacing(8);
    auto* group = new QButtonGroup(this);
    // Receive comes first; each button carries its control id so DoDataExchange and OnSetActive
    // can find it with GetDlgItem.
    for (const auto& [id, caption] : {std::pair{ItemReceive, ReceiveCaptionString}, std::pair{ItemSend, SendCaptionString}}) {
        auto* radio = new QRadioButton(Text(caption), this);
        afx::SetControlId(*radio, id);
        group->addButton(radio);
        layout->addWidget(radio);
    }
    layout->addStretch(1);
}

bool SendOrReceivePage_t::OnInitDialog()
{
    DoDataExchange(false);
    return PropertyPage_t::OnInitDialog();
}

void SendOrReceivePage_t::DoDataExchange(bool saving)
{
    auto& receive = static_cast<QRadioButton&>(afx::GetDlgItem(*this, ItemReceive));
    auto& send = static_cast<QRadioButton&>(afx::GetDlgItem(*this, ItemSend));
    if (!saving) {
        glo::Verify(m_direction == Registry_t::Receive || m_direction == Registry_t::Send, GLO_UNIT("SendOrReceivePage", 40));
        (m_direction == Registry_t::Send ? send : receive).setChecked(true);
        return;
    }
    glo::Verify(receive.isChecked() || send.isChecked(), GLO_UNIT("SendOrReceivePage", 54));
    // With one of the two buttons checked, Send checked gives Send and anything else gives
    // Receive.
    m_direction = send.isChecked() ? Registry_t::Send : Registry_t::Receive;
}

bool SendOrReceivePage_t::OnSetActive()
{
    PropertyPage_t::OnSetActive();
    WizardSheet_t& sheet = GetSheet();
    // Only the sheet's first page hides Back.
    const bool first = sheet.GetActiveIndex() == 0;
    sheet.SetWizardButtons(first ? WizardSheet_t::WizNext : WizardSheet_t::WizBack | WizardSheet_t::WizNext);

    const std::vector<bio::ImageEntry_t>& images = sheet.GetImageList();
    // Sending needs image transfer and at least one writable image; an empty list or only
    // read-only images leave receive as the only choice.
    const bool canSend = sheet.SupportsImageTransfer() &&
                         std::any_of(images.begin(), images.end(), [](const bio::ImageEntry_t& e) { return !e.readOnly; });
    auto& send = static_cast<QRadioButton&>(afx::GetDlgItem(*this, ItemSend));
    auto& text = static_cast<QLabel&>(afx::GetDlgItem(*this, ItemDirectionText));
    if (canSend) {
        send.setEnabled(true);
        text.setText(Text(2040));
    } else {
        send.setEnabled(false);
        // Only the button is checked here; m_direction follows on Next, when DoDataExchange reads
        // the buttons.
        static_cast<QRadioButton&>(afx::GetDlgItem(*this, ItemReceive)).setChecked(true);
        text.setText(Text(2039));
    }
    return true;
}

int SendOrReceivePage_t::OnWizardNext()
{
    DoDataExchange(true);
    // The setting is stored before going on because TransferImagePage reads the direction from the
    // setting, not from this page.
    GetRegistry().XferDirection.Set(m_direction);
    return PropertyPage_t::OnWizardNext();
}

} // namespace app
