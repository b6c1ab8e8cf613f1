#pragma once
// Holders of what a drawing routine puts into a painter: each puts back what it replaced when
// it goes out of scope, so a routine stacks them and the painter leaves it as it came in.

#include "glo/GLO_NonCopyable.h"

namespace gdi {

class SmartGdiObj_t : glo::NonCopyable_t {
public:
    virtual ~SmartGdiObj_t() = default;
};

} // namespace gdi
