#pragma once
// The last page: what the transfer page did. The file a screen capture wrote with a preview of
// it, or the folder and the files received; after a send it shows nothing. Cancel is off while
// it is active.

#include "afx/qt/AFX_BitmapViewer.h"
#include "afx/qt/AFX_Ctrl.h"
#include "app/qt/PropertyPage.h"

#include <QLabel>
#include <QListWidget>

namespace app {

inline constexpr std::uint32_t FinishPageTemplate = 132;
inline constexpr unsigned ItemFinishList = 1020;
inline constexpr unsigned ItemFinishText = 1021;
inline constexpr unsigned ItemPreview = 1024;
inline constexpr std::uint32_t FinishHeadingString = 9719;

class FinishPage_t : public PropertyPage_t {
public:
    FinishPage_t();

    bool OnInitDialog() override;
    bool OnSetActive() override;
    // Leaving with Back turns Cancel on again.
    bool OnKillActive() override;
    // Ends the wizard frame with OK; the sheet never closes itself.
    bool OnWizardFinish() override;

protected:
    void BuildLayout() override;

private:
    afx::Ctrl_t<QLabel> m_text;
    afx::Ctrl_t<QListWidget> m_files;
    afx::Ctrl_t<afx::BitmapViewer_t> m_preview;
};

} // namespace app
