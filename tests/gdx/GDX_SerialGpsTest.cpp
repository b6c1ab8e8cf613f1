// A serial receiver device against the simulated receiver: each query opens its own link at
// 9600 baud, builds a channel, performs one exchange and closes the link again.

#include "gdx/GDX_SerialGps.h"
#include "sim/receiver/SIM_Application.h"
#include "sim/receiver/SIM_Images.h"
#include "sim/receiver/SIM_Receiver.h"
#include "tests/support/Eventually.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Builds a simulated receiver from an application handler and an image handler behind a
// pseudo-terminal transport, and a SerialGps_t device whose record names that terminal's slave
// path.
class SerialGpsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim::ApplicationSetup_t app;
        app.product = {250, 300, {"Unit Software Version 3.00"}};
        app.protocols = "P000 L001 A010 T001 A100 D108 A601 A907 D908";
        app.unitId = 3456789012u;
        // The simulator clock takes month, day and year first, while glo::Time_t in the test takes
        // year, month, day, so the date check depends on that reordering.
        app.clock = {7, 14, 2026, 23, 5, 9};
        app.unitName = "Boat";
        // The third value comes back through GetMapCapacity, widened to 64 bits.
        app.memory = {1, 2, 0xFFFFFFF0u, std::nullopt};
        application = std::make_unique<sim::Application_t>(std::move(app));

        sim::ImagesSetup_t images;
        images.categories = {{3, "Icons"}};
        sim::ImageSlot_t slot;
        slot.handle = 77;
        slot.category = 3;
        slot.name = "Flag";
        slot.definition = sim::MakeDefinition(8, 0, 2, 2, 4);
        // resize value-initialises both buffers, so the slot carries zero-filled palette and pixel
        // bytes.
        slot.palette.resize(1024);
        slot.pixels.resize(8);
        images.slots = {slot};
        this->images = std::make_unique<sim::Images_t>(std::move(images));

        sim::Scenario_t scenario;
        scenario.handlers.push_back(application->Handler());
        scenario.handlers.push_back(this->images->Handler());
        auto transport = std::make_unique<sim::PtyTransport_t>();
        ioa::DeviceRecord_t record;
        // The device is pointed at the terminal the simulator listens on.
        record.portName = transport->SlavePath();
        record.displayName = "Boat";
        record.protocols = ioa::Protocols_t({{'A', 10}, {'A', 100}, {'D', 108}, {'A', 601}, {'A', 907}, {'D', 908}});
        // The product values repeat those given to the simulated application.
        record.productData = ioa::ProductData_t(250, 300, {"Unit Software Version 3.00"});
        receiver = std::make_unique<sim::Receiver_t>(std::move(scenario), std::move(transport));
        // Started before the device exists, so the first query already finds the simulator
        // answering.
        receiver->Start();
        device = std::make_unique<gdx::SerialGps_t>(record);
    }
    void TearDown() override
    {
        // The device is released before the receiver that serves its port.
        device.reset();
        receiver.reset();
    }

    std::unique_ptr<sim::Application_t> application;
    std::unique_ptr<sim::Images_t> images;
    std::unique_ptr<sim::Receiver_t> receiver;
    std::unique_ptr<gdx::SerialGps_t> device;
};

TEST_F(SerialGpsTest, QueriesEachOnAFreshLink)
{
    EXPECT_EQ(device->GetName(), "Boat");
    EXPECT_EQ(device->GetDataTypes(), (std::set<int>{1, 5, 11, 13, 14}));
    EXPECT_TRUE(device->HasSettings({4, 12}));
    EXPECT_FALSE(device->HasSettings({1, 5}));
    EXPECT_TRUE(device->HasSettingsForType(16));

    // The port is opened exclusively: each call below would fail if one before had left it open.
    EXPECT_EQ(device->GetUnitId(), 3456789012u);
    EXPECT_EQ(device->GetDateTime(), glo::Time_t(2026, 7, 14, 23, 5, 9));
    EXPECT_EQ(device->GetUnitName(), "Boat");
    device->SetUnitName("Dinghy");
    EXPECT_EQ(device->GetMapCapacity(), 0xFFFFFFF0ull);
    const auto list = device->GetImageList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "Flag");
    EXPECT_EQ(list[0].categoryName, "Icons");
    device->SendPacket(ioa::CommandPacket_t(58));

    // The rename reaches the application through the simulator, so it is polled for rather than
    // read straight after SendPacket.
    test::Eventually([&] { return application->UnitName() == "Dinghy"; });
    EXPECT_EQ(application->UnitName(), "Dinghy");
    // The image handler must have recorded no violations during the listing.
    EXPECT_EQ(images->Violations(), std::vector<std::string>{});
}

TEST(SerialGpsDevice, MissingPortFailsAsACommunicationError)
{
    ioa::DeviceRecord_t record;
    record.portName = "/dev/picora-no-such-port";
    record.displayName = "Nowhere";
    // Constructing the device does not touch the port; only the first query opens it and fails.
    gdx::SerialGps_t device(record);
    EXPECT_THROW(device.GetUnitId(), glo::CommunicationsError_t);
}

} // namespace
