#pragma once
// The proximity waypoint record of A400 with D101Base's fields (62 bytes: the D100 layout and
// the proximity distance f32 at 58).

#include "iog/IOG_D101Wpt.h"

namespace iog {

class D400Prx_t : public D101Base_t {
public:
    explicit D400Prx_t(const ioa::ProtocolEntry_t& protocol) : D101Base_t(protocol) {}
};

} // namespace iog
