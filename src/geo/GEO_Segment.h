#pragma once
// Two positions: the from and the to end of a line on the earth.

#include "geo/GEO_Position.h"

namespace geo {

class Segment_t {
public:
    Segment_t(const Position_t& from, const Position_t& to) : m_from(from), m_to(to) {}

    const Position_t& GetFrom() const { return m_from; }
    const Position_t& GetTo() const { return m_to; }

private:
    Position_t m_from;
    Position_t m_to;
};

} // namespace geo
