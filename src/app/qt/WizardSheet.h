#pragma once
// The wizard sheet: the five pages in a stack with the wizard's button row below them, the
// device chosen for the whole run when the command line preselected one, and the image list
// read from the device. Pages reach it through PropertyPage_t::GetSheet.

#include "afx/qt/AFX_PreTranslate.h"
#include "bio/BIO_Packets.h"

#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class QAbstractButton;
class QHBoxLayout;
class QPushButton;
class QStackedWidget;

namespace gdx {
class Device_t;
}

namespace app {

class CommandLineInfo_t;
class FinishPage_t;
class PropertyPage_t;
class SendOrReceivePage_t;
class TransferImagePage_t;
class UnitSelectionPage_t;
class WelcomePage_t;

class WizardSheet_t : public QWidget, public afx::PreTranslator_t {
public:
    // The wizard buttons a page posts.
    enum Buttons_t : unsigned { WizBack = 1, WizNext = 2, WizFinish = 4, WizDisabledFinish = 8 };
    // The ids of the sheet's buttons.
    static constexpr unsigned IdBack = 0x3023;
    static constexpr unsigned IdNext = 0x3024;
    static constexpr unsigned IdFinish = 0x3025;
    static constexpr unsigned IdHelp = 9;

    // With a USB unit id on the command line the receiver of that id is looked for: one with
    // data types 8 and 11 and a non-empty image list is preselected and the first two pages
    // are left out. Failures of the USB search itself pass to the caller.
    explicit WizardSheet_t(const CommandLineInfo_t& commandLine);
    // The preselected device goes first, then the image list, then the pages.
    ~WizardSheet_t() override;

    // The sheet's window as a child of the parent, on its first page.
    void Create(QWidget* parent);

    int GetPageCount() const noexcept { return static_cast<int>(m_pages.size()); }
    PropertyPage_t* GetPage(int index) const { return m_pages.at(static_cast<std::size_t>(index)); }
    int GetActiveIndex() const noexcept { return m_active; }
    PropertyPage_t* GetActivePage() const { return m_active < 0 ? nullptr : GetPage(m_active); }
    // Shows the page (making its window the first time) and tells it it is active.
    void SetActivePage(int index);
    // Back, Next, Finish (in Next's place) as the flags say.
    void SetWizardButtons(unsigned flags);
    // The button row, for the frame's own buttons.
    QHBoxLayout& ButtonRow() const { return *m_buttonRow; }

    // The preselected device, else the one selected in the unit-selection page; not owned.
    gdx::Device_t* GetDevice() const;
    // Whether that device has data type 11.
    bool SupportsImageTransfer() const;
    // The device's image list replaces the held one; the device's failures pass to the caller.
    void LoadImageList();
    const std::vector<bio::ImageEntry_t>& GetImageList() const noexcept { return m_images; }
    gdx::Device_t* GetPreselectedDevice() const noexcept { return m_preselected.get(); }

    // The active page's default push button, else the sheet's (Next or Finish); none without an
    // active page.
    QAbstractButton* GetDefaultButton() const;
    // Enter clicks the focused push button, or else the default button.
    bool PreTranslateMessage(const QEvent& event) override;

    UnitSelectionPage_t& GetUnitSelectionPage() const { return *m_unitSelection; }
    TransferImagePage_t& GetTransferImagePage() const { return *m_transferImage; }

private:
    void Preselect(unsigned long unitId);
    void OnBack();
    void OnNext();
    void OnFinish();
    void OnCancelButton();
    void OnHelp();
    QPushButton& Button(unsigned id) const;

    std::unique_ptr<WelcomePage_t> m_welcome;
    std::unique_ptr<UnitSelectionPage_t> m_unitSelection;
    std::unique_ptr<SendOrReceivePage_t> m_sendOrReceive;
    std::unique_ptr<TransferImagePage_t> m_transferImage;
    std::unique_ptr<FinishPage_t> m_finish;
    std::vector<bio::ImageEntry_t> m_images;
    std::unique_ptr<gdx::Device_t> m_preselected;

    std::vector<PropertyPage_t*> m_pages;
    int m_active = -1;
    QStackedWidget* m_stack = nullptr;
    QHBoxLayout* m_buttonRow = nullptr;
};

// Captions of the sheet's buttons, texts the templates held.
inline constexpr std::uint32_t BackCaptionString = 9720;
inline constexpr std::uint32_t NextCaptionString = 9721;
inline constexpr std::uint32_t FinishCaptionString = 9722;
inline constexpr std::uint32_t HelpCaptionString = 9724;

} // namespace app
