#pragma once
// The channel through which the receiver's waypoints, routes and tracks move: the start-up
// exchange of the application channel plus the records it collects.

#include "ioa/IOA_Channel.h"
#include "iol/IOL_Frame.h"

#include <vector>

namespace iog {

class Channel_t : public ioa::Channel_t {
public:
    explicit Channel_t(iol::Link_t& link) : ioa::Channel_t(link) {}
    ~Channel_t() override { m_records.clear(); }

    const std::vector<iol::Frame_t>& Records() const noexcept { return m_records; }

protected:
    // Record frames in the order they arrived.
    std::vector<iol::Frame_t> m_records;
};

} // namespace iog
