#pragma once
// A simulated receiver with image slots on a pseudo-terminal, as the image transfer tests and
// benchmarks use it: product 250 announcing the image protocols, one category "Pictures".

#include "bio/BIO_Packets.h"
#include "sim/receiver/SIM_Application.h"
#include "sim/receiver/SIM_Images.h"
#include "sim/receiver/SIM_Receiver.h"
#include "sim/receiver/SIM_Transport.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace test {

// An 8-bit slot of category 1 showing a picture with its name, placed by the seed (the handle
// when none is given).
inline sim::ImageSlot_t EightBitSlot(std::uint16_t handle, int rows, int width, const std::string& name,
                                     std::uint32_t seed = 0)
{
    return sim::PictureSlot(handle, rows, width, name, seed != 0 ? seed : handle);
}

// The program's entry for a slot, as the receiver's image list gives it.
inline bio::ImageEntry_t EntryOf(const sim::ImageSlot_t& slot)
{
    bio::ImageEntry_t entry;
    entry.handle = slot.handle;
    entry.readOnly = slot.readOnly;
    entry.name = slot.name;
    entry.definition = bio::D908ImgDef_t(slot.definition);
    return entry;
}

class SimImageReceiver_t {
public:
    // `first` handlers see each frame before the application and image layers.
    explicit SimImageReceiver_t(std::vector<sim::ImageSlot_t> slots, sim::Faults_t faults = {},
                                std::vector<sim::FrameHandler_t> first = {}, std::uint16_t product = 250)
    {
        sim::ApplicationSetup_t app;
        app.product = {product, 300, {"Unit Software Version 3.00"}};
        app.protocols = "P000 L001 A010 T001 A907 D908";
        m_application = std::make_unique<sim::Application_t>(std::move(app));
        sim::ImagesSetup_t setup;
        setup.categories = {{1, "Pictures"}};
        setup.slots = std::move(slots);
        m_images = std::make_unique<sim::Images_t>(std::move(setup));
        sim::Scenario_t scenario;
        scenario.faults = std::move(faults);
        scenario.handlers = std::move(first);
        scenario.handlers.push_back(m_application->Handler());
        scenario.handlers.push_back(m_images->Handler());
        auto transport = std::make_unique<sim::PtyTransport_t>();
        m_port = transport->SlavePath();
        m_receiver = std::make_unique<sim::Receiver_t>(std::move(scenario), std::move(transport));
    }
    // Stops the receiver before the layers it calls go.
    ~SimImageReceiver_t() { m_receiver.reset(); }
    SimImageReceiver_t(const SimImageReceiver_t&) = delete;
    SimImageReceiver_t& operator=(const SimImageReceiver_t&) = delete;

    void Start() { m_receiver->Start(); }
    const std::string& Port() const noexcept { return m_port; }
    sim::Receiver_t& Receiver() noexcept { return *m_receiver; }
    sim::Images_t& Images() noexcept { return *m_images; }

private:
    std::unique_ptr<sim::Application_t> m_application;
    std::unique_ptr<sim::Images_t> m_images;
    std::unique_ptr<sim::Receiver_t> m_receiver;
    std::string m_port;
};

} // namespace test
