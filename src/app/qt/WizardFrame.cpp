#include "app/qt/WizardFrame.h"

#include "afx/AFX_MessageBoxTypes.h"
#include "afx/qt/AFX_Guard.h"
#include "afx/qt/AFX_InitControlMember.h"
#include "afx/qt/AFX_Text.h"
#include "app/qt/AboutDialog.h"
#include "glo/GLO_ApplicationInfo.h"
#include "glo/GLO_Exception.h"
#include "glo/GLO_StringResource.h"
#include "win/WIN_ResourceModule.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace app {

namespace {

constexpr int FrameWidth = 640;
constexpr int FrameHeight = 480;

} // namespace

WizardFrame_t::WizardFrame_t(const CommandLineInfo_t& commandLine)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_sheet(commandLine)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* placeholder = new QWidget(this);
    afx::SetControlId(*placeholder, ItemSheetPlaceholder);
    layout->addWidget(placeholder);
    afx::SetTemplateId(*this, WizardFrameTemplate);
    setFixedSize(FrameWidth, FrameHeight);
}

// The sheet is a member: its end takes it out of the frame's children before the frame goes.
WizardFrame_t::~WizardFrame_t() = default;

bool WizardFrame_t::OnInitDialog()
{
    setWindowTitle(afx::ToQString(glo::GetApplicationInfo().GetProductName()));
    setWindowIcon(ApplicationIconOf());

    m_sheet.Create(this);
    QWidget* placeholder = afx::FindControl(*this, ItemSheetPlaceholder);
    glo::Verify(placeholder != nullptr, GLO_UNIT("WizardFrame", 108));
    layout()->activate();
    m_sheet.setGeometry(placeholder->geometry());
    placeholder->hide();
    m_sheet.raise();

    // Without a system menu the About item is a button at the left of the sheet's buttons.
    const std::optional<std::string_view> about = win::LanguageModule().FindString(AboutCaptionString);
    if (about && !about->empty()) {
        auto* button = new QPushButton(afx::ToQString(glo::StringResource_t(AboutCaptionString, GLO_HERE).GetText()), &m_sheet);
        afx::SetControlId(*button, AboutCommand);
        button->setAutoDefault(false);
        m_sheet.ButtonRow().insertWidget(0, button);
        QObject::connect(button, &QPushButton::clicked, this, [this] { afx::Guard([this] { OnSysCommand(AboutCommand); }); });
    }
    return true;
}

void WizardFrame_t::OnSysCommand(unsigned command)
{
    if ((command & 0xFFF0) != AboutCommand)
        return;
    AboutDialog_t about(this);
    about.DoModal();
    update();
}

void WizardFrame_t::reject()
{
    // Escape and the close box end the run with Cancel.
    done(afx::IdCancel);
}

int WizardFrame_t::DoModal()
{
    int result = afx::IdCancel;
    {
        afx::ModalFailureScope_t scope([this](std::exception_ptr failure) {
            if (!m_failure)
                m_failure = failure;
            done(afx::IdCancel);
        });
        // A failure while the frame is made ends it before it runs.
        afx::Guard([this] { OnInitDialog(); });
        if (!m_failure)
            result = exec();
    }
    hide();
    if (m_failure)
        std::rethrow_exception(std::exchange(m_failure, nullptr));
    return result;
}

} // namespace app
