// The receiver database transfer dialog in its Qt window against the simulated receiver: the
// turn-off check box below the progress area, ticked by the user while the transfer runs, turns
// the receiver off once when the transfer is done and is remembered when the dialog is closed.

#include "tests/gui/GUI_Support.h"

#include "afx/qt/AFX_InitControlMember.h"
#include "gdx/GDX_GpsXferDialog.h"
#include "gdx/GDX_SerialGps.h"
#include "gdx/GDX_Settings.h"
#include "glo/GLO_StringResource.h"
#include "tests/support/SimDataReceiver.h"
#include "tui/qt/TUI_Layouts.h"
#include "tui/qt/TUI_QtProgressView.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

sim::DataSetup_t Waypoints()
{
    sim::DataSetup_t data;
    data.protocols = "A010 A100 D108";
    for (int i = 0; i < 30; ++i) {
        data.waypoints.push_back(test::SimWaypoint("WPT" + std::to_string(i), 0x1000000 * (i + 1)));
    }
    return data;
}

TEST(DatabaseTransfer, TheTurnOffBoxTickedWhileRunningTurnsTheReceiverOffOnce)
{
    tui::InstallQtViews();
    gdx::GetSettings().TurnOff.Set(false);
    // A paced line: the transfer lasts long enough for the user to tick the box meanwhile.
    test::SimDataReceiver_t receiver(test::Line_t::Pty, Waypoints(), {}, true);
    ioa::DeviceRecord_t record;
    record.portName = receiver.Port();
    record.displayName = "Unit";
    record.productData = ioa::ProductData_t(test::SimDataReceiver_t::ProductId, 300, {"Unit"});
    gdx::SerialGps_t device(record);
    const auto dialog = [] { return gui::FindDialog(tui::DatabaseTransferTemplate); };
    const auto box = [&]() -> QCheckBox* {
        return dialog() ? qobject_cast<QCheckBox*>(afx::FindControl(*dialog(), gdx::GpsXferDialog_t::TurnOffCheckBox))
                        : nullptr;
    };
    const auto cancel = [&]() -> QPushButton* {
        return qobject_cast<QPushButton*>(afx::FindControl(*dialog(), tui::ItemCancel));
    };
    const std::string closeCaption = glo::StringResource_t(5885, GLO_HERE).GetText();
    gui::Script_t script;
    script
        .Step("the box, unticked, while the transfer runs",
              [&] {
                  const auto* status = box() ? qobject_cast<QLabel*>(afx::FindControl(*dialog(), tui::ItemStatusText))
                                             : nullptr;
                  return status != nullptr && box()->isVisible() && !status->text().isEmpty();
              },
              [&] {
                  EXPECT_FALSE(box()->isChecked());
                  EXPECT_EQ(box()->text().toStdString(), glo::StringResource_t(5851, GLO_HERE).GetText());
                  QTest::mouseClick(box(), Qt::LeftButton);
                  EXPECT_TRUE(box()->isChecked());
                  gui::SaveScreenshot(*dialog(), "database_transfer_running");
              })
        .Step("the finished dialog",
              [&] { return dialog() != nullptr && cancel()->text().toStdString() == closeCaption; },
              [&] {
                  gui::SaveScreenshot(*dialog(), "database_transfer_done");
                  QTest::mouseClick(cancel(), Qt::LeftButton);
              });
    script.Start();
    // Waypoints, on a dialog that ends with OK.
    EXPECT_NO_THROW(device.Receive({1}));
    EXPECT_TRUE(script.Done()) << script.Current();
    // The command goes out without waiting for an acknowledgement: give the receiver time to
    // act on it, then it must have come exactly once.
    const auto turnOffs = [&] {
        const auto commands = receiver.Application().Commands();
        return std::count(commands.begin(), commands.end(), 8);
    };
    for (int i = 0; i < 500 && turnOffs() == 0; ++i)
        QTest::qWait(10);
    QTest::qWait(50);
    EXPECT_EQ(turnOffs(), 1) << "turned off once, at the end";
    EXPECT_TRUE(gdx::GetSettings().TurnOff.GetValue()) << "the box is remembered";
}

} // namespace
