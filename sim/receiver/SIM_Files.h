#pragma once
// The receiver's side of a file download (packets 89 to 92): it answers a request for a file
// it holds with an acceptance and the file in data packets of up to 254 bytes whose toggle
// flips from one to the next, and a request for another file with an error. Faults repeat a
// packet, put an unrelated packet or an error in the stream, or answer with bytes as they are.

#include "sim/receiver/SIM_Scenario.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sim {

struct FilesSetup_t {
    std::map<std::string, std::vector<std::uint8_t>> files;
    std::uint16_t missingCode = 2; // the error for a file the receiver does not hold
    std::string missingText;
    // Faults, data packets counted from 1.
    std::optional<std::vector<std::uint8_t>> rawReply; // the reply to the request, id 92
    std::optional<std::uint16_t> replyId;              // the reply to the request carries this id
    bool leadingRepeat = false;  // an extra packet with toggle 1 ahead of the first
    unsigned repeat = 0;          // this data packet goes out twice
    unsigned strayAfter = 0;      // an unrelated packet (id 77) after this data packet
    unsigned errorAfter = 0;      // an error (code 4, "gone") after this data packet
};

class Files_t {
public:
    explicit Files_t(FilesSetup_t setup);
    Files_t(const Files_t&) = delete;
    Files_t& operator=(const Files_t&) = delete;

    FrameHandler_t Handler();

    // The requests received: the three fields and the name.
    struct Request_t {
        std::uint16_t first = 0, second = 0, third = 0;
        std::string name;
    };
    std::vector<Request_t> Requests() const;
    // Errors the program sent (packet 92): their codes.
    std::vector<std::uint16_t> ErrorsReceived() const;

private:
    bool OnFrame(Receiver_t& receiver, const Frame_t& frame);

    mutable std::mutex m_lock;
    FilesSetup_t m_setup;
    std::vector<Request_t> m_requests;
    std::vector<std::uint16_t> m_errors;
};

} // namespace sim
