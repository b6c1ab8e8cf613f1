// The screen-capture operation of the receiver devices: offered by product, and run as a
// modal screen-shot dialog against the simulated receiver.

#include "gdx/GDX_Gps.h"
#include "gdx/GDX_SerialGps.h"
#include "sim/receiver/SIM_Application.h"
#include "sim/receiver/SIM_Receiver.h"
#include "sim/receiver/SIM_Screen.h"
#include "tui/TUI_ProgressDlgIntf.h"
#include "tests/support/QuietProgressView.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The count of key 12 in the offered set must be 1 or 0 as each case says: 48, 95 and 365 get it,
// while 47, 366 and 100 do not.
TEST(ScreenDataType, OfferedExactlyForProductsWithAScreenFormat)
{
    const ioa::Protocols_t protocols({{'A', 10}});
    struct Case {
        std::uint16_t product;
        bool offered;
    } cases[] = {{95, true}, {365, true}, {48, true}, {100, false}, {47, false}, {366, false}};
    for (const auto& c : cases)
        EXPECT_EQ(gdx::ReceiverDataTypes(protocols, ioa::ProductData_t(c.product, 100, {"x"})).count(12),
                  c.offered ? 1u : 0u)
            << c.product;
}

TEST(SerialGpsScreen, CaptureFillsTheVectorsOrRaisesIncompleteTransfer)
{
    // The progress view and message boxes are replaced for the whole loop, with every box answered
    // OK, so the capture runs headless; the old hooks come back after the loop.
    const auto oldView = tui::SetViewFactory([] { return std::make_unique<test::QuietProgressView_t>(); });
    const auto oldBox = tui::SetMessageBoxView([](const std::string&, std::uint32_t, std::uint32_t) { return tui::IdOk; });
    // Product 95 must capture; product 100 must fail with IncompleteTransfer_t.
    for (const std::uint16_t product : {95, 100}) {
        sim::ScreenSetup_t screen;
        screen.product = product;
        screen.width = 24;
        screen.height = 8;
        screen.bytesPerRow = 3;
        // The picture is put on the simulated screen before the receiver starts, so the capture
        // reads it.
        sim::Screen_t::ShowPicture(screen, sim::Screen_t::Picture(screen, "GPS"));
        sim::ApplicationSetup_t app;
        app.product = {product, 300, {"Unit Software Version 3.00"}};
        app.protocols = "L001 A010";
        sim::Application_t application(app);
        sim::Screen_t simScreen(screen);
        sim::Scenario_t scenario;
        scenario.handlers = {simScreen.Handler(), application.Handler()};
        auto transport = std::make_unique<sim::PtyTransport_t>();
        ioa::DeviceRecord_t record;
        // The device opens the pseudo-terminal's slave side, while the receiver serves the other
        // side.
        record.portName = transport->SlavePath();
        record.displayName = "Unit";
        record.protocols = ioa::Protocols_t({{'A', 10}});
        record.productData = ioa::ProductData_t(product, 300, {"Unit Software Version 3.00"});
        sim::Receiver_t receiver(std::move(scenario), std::move(transport));
        receiver.Start();
        gdx::SerialGps_t device(record);

        std::vector<unsigned char> info, pixels;
        if (product == 100) {
            EXPECT_THROW(device.CaptureScreen(info, pixels), gdx::IncompleteTransfer_t);
            // A failed capture leaves the output vectors untouched, so `info` stays empty.
            EXPECT_TRUE(info.empty());
            continue;
        }
        device.CaptureScreen(info, pixels);
        std::vector<std::uint8_t> expectedInfo, expectedPixels;
        // The expected info and pixel bytes are computed from the same screen setup the simulated
        // receiver was given.
        sim::Screen_t::ReferenceBitmap(screen, {}, expectedInfo, expectedPixels);
        EXPECT_EQ(info, expectedInfo);
        EXPECT_EQ(pixels, expectedPixels);
    }
    tui::SetViewFactory(oldView);
    tui::SetMessageBoxView(oldBox);
}

} // namespace
