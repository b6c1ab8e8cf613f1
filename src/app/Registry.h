#pragma once
// The wizard's two settings, kept between runs under the application's settings key: the
// direction of the last transfer and the folder last used.

#include "win/WIN_RegKey.h"
#include "win/WIN_RegValue.h"

#include <string>

namespace app {

class Registry_t {
public:
    enum XferDirection_t : int { Receive = 0, Send = 1 };

    // Each value read (a missing or malformed one takes its default) and written back at once.
    // A direction other than receive or send is repaired to receive.
    Registry_t();
    Registry_t(const Registry_t&) = delete;
    Registry_t& operator=(const Registry_t&) = delete;

    win::RegKey_t key;
    win::RegValue_t<XferDirection_t> XferDirection; // REG_BINARY of 4 bytes, default receive
    win::RegValue_t<std::string> DefaultDirectory;  // REG_SZ, default empty
};

// The process-wide settings, built on first use.
Registry_t& GetRegistry();

} // namespace app
