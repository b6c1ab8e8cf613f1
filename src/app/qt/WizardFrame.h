#pragma once
// The wizard frame: the modal dialog that hosts the wizard sheet, with the About button in the
// sheet's button row (the place of the system menu's About item). Its modal run ends with OK from
// the finish page, or with Cancel from the Cancel button, the close box or Escape.

#include "app/qt/WizardSheet.h"

#include <QDialog>

#include <cstdint>
#include <exception>

namespace app {

class CommandLineInfo_t;

inline constexpr std::uint32_t WizardFrameTemplate = 129;
inline constexpr unsigned ItemSheetPlaceholder = 1007;
// The About command, and the control id of its button.
inline constexpr unsigned AboutCommand = 16;
inline constexpr std::uint32_t AboutCaptionString = 101;

class WizardFrame_t : public QDialog {
public:
    explicit WizardFrame_t(const CommandLineInfo_t& commandLine);
    ~WizardFrame_t() override;

    // Initialisation, then the modal run. A failure of a handler ends the run and is raised
    // here, once the loop has returned.
    int DoModal();

    WizardSheet_t& GetSheet() noexcept { return m_sheet; }

protected:
    virtual bool OnInitDialog();
    // The About command shows the About box; the frame is drawn again afterwards.
    void OnSysCommand(unsigned command);
    void reject() override;

private:
    WizardSheet_t m_sheet;
    std::exception_ptr m_failure;
};

} // namespace app
