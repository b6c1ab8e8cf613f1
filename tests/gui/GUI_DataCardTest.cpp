// The data-card transfer dialog in its Qt window against the simulated programmer: a send of user
// data from its first phase to the finished dialog, Cancel pressed while the programmer holds a
// transfer, and a receive from a card without an image, which ends in its message.

#include "gdx/GDX_DataCardProgrammer.h"
#include "glo/GLO_StringResource.h"
#include "tests/support/DcpRig.h"
#include "thr/THR_Progress.h"
#include "tui/TUI_ProgressDlg.h"

#include "afx/AFX_MessageBoxTypes.h"
#include "afx/qt/AFX_InitControlMember.h"
#include "tests/gui/GUI_Support.h"
#include "tui/qt/TUI_QtProgressView.h"

#include <QLabel>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

namespace gui {
// Sends `count` waypoints to the device (GUI_DataCardDatabase.cpp).
void SendWaypoints(gdx::DataCardProgrammer_t& device, int count);
} // namespace gui

namespace {

// The Qt view that saves a picture of the finished dialog and tells that it is finished.
class FinishedView_t : public tui::QtProgressView_t {
public:
    FinishedView_t(const tui::ViewSpec_t& spec, std::string& picture, bool& finished)
        : tui::QtProgressView_t(spec), m_picture(picture), m_finished(finished)
    {
    }
    void SetCancelCaption(const std::string& caption) override
    {
        tui::QtProgressView_t::SetCancelCaption(caption);
        if (!m_picture.empty() && Window().isVisible())
            gui::SaveScreenshot(Window(), m_picture);
        m_finished = true;
    }

private:
    std::string& m_picture;
    bool& m_finished;
};

class DataCardTest : public testing::Test {
protected:
    void SetUp() override
    {
        tui::InstallQtViews();
        tui::SetViewFactory([this](const tui::ViewSpec_t& spec) -> std::unique_ptr<tui::ProgressView_t> {
            return std::make_unique<FinishedView_t>(spec, m_finishedPicture, m_finished);
        });
        m_rig.PlantTable(0, {{3, 100}});
        auto card = m_rig.Open();
        thr::PhasedProgress_t<usb::Phase_t> progress(0, usb::Phase_t::Started);
        card->Erase(progress);
    }
    void TearDown() override
    {
        tui::SetViewFactory(tui::ViewFactory_t());
        tui::SetMessageBoxView(tui::MessageBoxView_t());
    }

    static QWidget* Dialog() { return gui::FindDialog(tui::TransferDialogTemplate); }
    static std::string Text(std::uint32_t id) { return glo::StringResource_t(id, GLO_HERE).GetText(); }
    static std::string Label(std::uint32_t item)
    {
        return static_cast<QLabel&>(afx::GetDlgItem(*Dialog(), item)).text().toStdString();
    }

    test::DcpRig_t m_rig{{0x98, 0xEA, 1, true}};
    std::string m_finishedPicture;
    bool m_finished = false;
    // Devices may raise from their destructors; the fixture's may not.
    std::unique_ptr<gdx::DataCardProgrammer_t> m_owned =
        std::make_unique<gdx::DataCardProgrammer_t>("Data card programmer", "krvl1200-0");
    gdx::DataCardProgrammer_t& m_device = *m_owned;
};

TEST_F(DataCardTest, ASendEndsFinishedAndClosedByTheUser)
{
    m_finishedPicture = "data_card_send_done";
    std::string status, finalText;
    gui::When([&] { return m_finished && Dialog() != nullptr; },
              [&] {
                  status = Label(tui::ItemStatusText);
                  finalText = Label(tui::ItemDetailText);
                  QTest::mouseClick(&afx::GetDlgItem(*Dialog(), tui::ItemCancel), Qt::LeftButton);
              });
    EXPECT_NO_THROW(gui::SendWaypoints(m_device, 40));
    EXPECT_EQ(finalText, Text(5712));
    EXPECT_EQ(status, "") << "the programmer's name gives way to the final text";
}

// The programmer holds a transfer of the send (the first block going back to the card): the
// dialog shows the phase, and Cancel ends it.
TEST_F(DataCardTest, CancelWhileTheProgrammerHoldsATransferEndsTheDialog)
{
    const auto closeWhenFinished = [&] {
        m_finished = false;
        gui::When([&] { return m_finished && Dialog() != nullptr; },
                  [&] { QTest::mouseClick(&afx::GetDlgItem(*Dialog(), tui::ItemCancel), Qt::LeftButton); });
    };
    closeWhenFinished();
    gui::SendWaypoints(m_device, 40); // the image the next sends find
    m_rig.Programmer().SetFaults({});
    m_rig.Programmer().ClearLog();
    closeWhenFinished();
    gui::SendWaypoints(m_device, 40);
    // The first block that goes back to the card in a send like the next: the number of its
    // first bulk write among the bulk transfers.
    std::uint64_t transfers = 0;
    for (const auto& entry : m_rig.Programmer().Log()) {
        if (entry.kind == sim::dcp::LogEntry_t::Kind_t::Vendor)
            continue;
        ++transfers;
        if (entry.kind == sim::dcp::LogEntry_t::Kind_t::Write)
            break;
    }
    ASSERT_GT(transfers, 10u);

    sim::dcp::CardFaults_t faults;
    faults.waitingTransferAt = transfers;
    m_rig.Programmer().SetFaults(faults);
    m_rig.Programmer().ClearLog();
    const auto held = [&] {
        for (const auto& entry : m_rig.Programmer().Log())
            if (entry.kind != sim::dcp::LogEntry_t::Kind_t::Vendor && entry.refused)
                return true;
        return false;
    };
    std::string phase;
    gui::When([&] { return Dialog() != nullptr && held() && Label(tui::ItemDetailText) == Text(5724); },
              [&] {
                  phase = Label(tui::ItemDetailText);
                  gui::SaveScreenshot(*Dialog(), "data_card_send_waiting");
                  QTest::mouseClick(&afx::GetDlgItem(*Dialog(), tui::ItemCancel), Qt::LeftButton);
              },
              20000, [&] { ADD_FAILURE() << "held " << held() << " shows '" << (Dialog() ? Label(tui::ItemDetailText) : "") << "'"; });
    EXPECT_THROW(gui::SendWaypoints(m_device, 40), gdx::IncompleteTransfer_t);
    EXPECT_EQ(phase, Text(5724));
}

TEST_F(DataCardTest, AReceiveFromACardWithoutAnImageEndsInItsMessage)
{
    std::string message;
    gui::When([] { return gui::FindMessageBox() != nullptr; },
              [&] {
                  QWidget& box = *gui::FindMessageBox();
                  message = static_cast<QMessageBox&>(box).text().toStdString();
                  gui::SaveScreenshot(box, "data_card_no_image");
                  gui::ClickMessageBoxButton(box, afx::IdOk);
              });
    EXPECT_THROW(m_device.Receive({1}), gdx::IncompleteTransfer_t);
    EXPECT_EQ(message, Text(5761));
}

} // namespace
