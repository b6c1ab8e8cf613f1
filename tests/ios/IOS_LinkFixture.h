/*
 * Start wires a pseudo-terminal transport into a started simulated receiver and only then opens a
 * SerialLink_t at 9600 on the terminal's slave path, using the fixture's abort event. Tests that
 * need a scenario call Start themselves, and loops call TearDown before starting again. TearDown
 * releases the link before the receiver that owns the transport. The remaining helpers filter,
 * count or wait on the receiver's transcript.
 */
#pragma once
// A serial link on one end of a pseudo-terminal and the simulated receiver on the other.

#include "ios/IOS_SerialLink.h"
#include "sim/receiver/SIM_Receiver.h"

#include <gtest/gtest.h>

#include <memory>

class SimLinkTest : public ::testing::Test {
protected:
    using Bytes = std::vector<std::uint8_t>;

    void Start(sim::Scenario_t scenario = {})
    {
        auto transport = std::make_unique<sim::PtyTransport_t>();
        // The receiver takes ownership of the transport, so this pointer is good only while the
        // receiver exists.
        pty = transport.get();
        // The path is read before the transport is moved away.
        const std::string path = transport->SlavePath();
        receiver = std::make_unique<sim::Receiver_t>(std::move(scenario), std::move(transport));
        receiver->Start();
        link = std::make_unique<ios::SerialLink_t>(abort, path, 9600);
    }
    void TearDown() override
    {
        // Releasing a null pointer does nothing, so a manual TearDown followed by the framework's
        // own call is harmless.
        link.reset();
        receiver.reset();
    }

    // The blocks the program put on the line, in order (ACKs and NAKs included).
    std::vector<sim::Entry_t> FromHost() const
    {
        std::vector<sim::Entry_t> out;
        for (auto& e : receiver->Transcript().Entries())
            if (e.dir == sim::Dir_t::FromHost)
                out.push_back(e);
        return out;
    }
    std::vector<sim::Entry_t> FromHost(std::uint8_t id) const
    {
        std::vector<sim::Entry_t> out;
        for (auto& e : FromHost())
            if (e.id == id)
                out.push_back(e);
        return out;
    }
    std::size_t Count(sim::Dir_t dir, std::uint8_t id) const
    {
        return receiver->Transcript().Count([&](const sim::Entry_t& e) { return e.dir == dir && e.id == id; });
    }
    bool WaitFor(sim::Dir_t dir, std::uint8_t id, std::size_t count, int ms = 5000) const
    {
        return receiver->Transcript().WaitFor(
            [&](const sim::Transcript_t::Entries_t& entries) {
                std::size_t n = 0;
                for (auto& e : entries)
                    n += e.dir == dir && e.id == id ? 1 : 0;
                return n >= count;
            },
            ms);
    }
    std::string Transcript() const { return receiver->Transcript().ToText(); }

    // Shared by the link and the tests; a test sets it to interrupt the link's waits.
    thr::Event_t abort{true, false};
    sim::PtyTransport_t* pty = nullptr;
    std::unique_ptr<sim::Receiver_t> receiver;
    std::unique_ptr<ios::SerialLink_t> link;
};
