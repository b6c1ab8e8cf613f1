#pragma once
// The base of the wizard's pages: a page of one of our layouts inside the sheet, told by the
// sheet when it becomes active, when it is left, and when the user presses Back, Next, Finish or
// Cancel.

#include <QWidget>

#include <cstdint>

namespace app {

class WizardSheet_t;

class PropertyPage_t : public QWidget {
public:
    // What OnWizardNext and OnWizardBack answer to stay on the page.
    static constexpr int Stay = -1;

    explicit PropertyPage_t(std::uint32_t templateId);
    ~PropertyPage_t() override;

    // The sheet the page is in; a page without a parent fails glo::Verify, one in any other
    // window is the standard bad cast.
    WizardSheet_t& GetSheet() const;

    // The page's window, made when the sheet first shows the page: its layout, then
    // OnInitDialog.
    void Create(QWidget* parent);
    bool HasWindow() const noexcept { return m_created; }
    std::uint32_t GetTemplateId() const noexcept { return m_templateId; }

    virtual bool OnInitDialog() { return true; }
    // The page became active; it posts its wizard buttons.
    virtual bool OnSetActive() { return true; }
    // The page is left; false keeps it.
    virtual bool OnKillActive() { return true; }
    // 0 goes on, Stay stays.
    virtual int OnWizardNext() { return 0; }
    virtual int OnWizardBack() { return 0; }
    // True lets the wizard end.
    virtual bool OnWizardFinish() { return true; }
    // The sheet's Cancel: ends the frame's modal run with Cancel. The top-level window must be a
    // dialog (glo::Verify).
    virtual void OnCancel();
    // The sheet's Help button and F1: the program's help at the page's own topic.
    virtual void OnHelp();

protected:
    // Builds the controls of the page's template.
    virtual void BuildLayout() = 0;

private:
    std::uint32_t m_templateId;
    bool m_created = false;
};

} // namespace app
