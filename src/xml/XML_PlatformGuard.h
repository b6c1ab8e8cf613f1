#pragma once
// Keeps the XML library initialised while any object of this module lives.

namespace xml {

// The library counts Initialize and Terminate calls; only the last Terminate releases it.
class PlatformGuard_t {
public:
    PlatformGuard_t();
    PlatformGuard_t(const PlatformGuard_t&);
    PlatformGuard_t& operator=(const PlatformGuard_t&) { return *this; }
    ~PlatformGuard_t();
};

} // namespace xml
