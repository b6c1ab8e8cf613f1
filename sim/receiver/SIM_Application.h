#pragma once
// The receiver's side of the application channel: it answers the product request with its
// product data and (unless it is one that stays silent) its capability list, and answers the
// commands for its unit id, clock, unit name, map memory and turn-off. Plugged into a
// Receiver_t as a frame handler.

#include "sim/receiver/SIM_Scenario.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sim {

struct Product_t {
    std::uint16_t id = 0;
    std::int16_t version = 0;
    std::vector<std::string> descriptions;
};

struct Clock_t {
    std::uint8_t month = 1, day = 1;
    std::uint16_t year = 2000, hour = 0;
    std::uint8_t minute = 0, second = 0;
};

struct MemoryInfo_t {
    std::uint16_t first = 0, second = 0;
    std::uint32_t size = 0;
    std::optional<std::uint8_t> status; // absent: the packet ends after the size
};

struct ApplicationSetup_t {
    Product_t product;
    // Entries as text ("A010 T001 A601"); nullopt: the receiver announces nothing.
    std::optional<std::string> protocols;
    // Replace the data of the product data or of the capability list with these bytes as they
    // are (cut short, a trailing partial entry, ...).
    std::optional<std::vector<std::uint8_t>> rawProductData;
    std::optional<std::vector<std::uint8_t>> rawProtocols;
    std::uint32_t unitId = 0;
    Clock_t clock;
    std::string unitName;
    bool answerUnitName = true; // false: the name request goes unanswered
    MemoryInfo_t memory;
};

class Application_t {
public:
    explicit Application_t(ApplicationSetup_t setup);
    Application_t(const Application_t&) = delete;
    Application_t& operator=(const Application_t&) = delete;

    // The handler to put into Scenario_t::handlers. The application must outlive the receiver.
    FrameHandler_t Handler();

    // Frames the program sent to the application layer, in order (pieces joined).
    std::vector<Frame_t> Requests() const;
    // Command codes received (packet 10), in order.
    std::vector<std::uint16_t> Commands() const;
    std::string UnitName() const;
    // Data requests received (packet 28): their masks.
    std::vector<std::uint16_t> DataRequests() const;

    // Entries parsed from text: ("A010 T001") -> {('A',10), ('T',1)}.
    static std::vector<std::pair<char, std::uint16_t>> ParseEntries(const std::string& text);

private:
    bool OnFrame(Receiver_t& receiver, const Frame_t& frame);
    std::vector<std::uint8_t> ProductData() const;
    std::vector<std::uint8_t> Protocols() const;

    mutable std::mutex m_lock;
    ApplicationSetup_t m_setup;
    std::vector<Frame_t> m_requests;
};

} // namespace sim
