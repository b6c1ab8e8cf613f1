#pragma once
// The wizard's two settings, kept between runs under the application's settings key: the
// direction of the last transfer and the folder last used.

#include "win/WIN_RegKey.h"
#include "win/WIN_RegValue.h"

#include <filesystem>

namespace app {

class Registry_t {
public:
    enum XferDirection_t : int { Receive = 0, Send = 1 };

    // Each value read (a missing or malformed one takes its default) and written back at once.
    // A direction other than receive or send is repaired to receive. A folder stored as a text
    // this run's code page cannot read takes its default and stays stored as it is until
    // another folder is chosen.
    Registry_t();
    Registry_t(const Registry_t&) = delete;
    Registry_t& operator=(const Registry_t&) = delete;

    win::RegKey_t key;
    win::RegValue_t<XferDirection_t> XferDirection; // REG_BINARY of 4 bytes, default receive
    // REG_SZ, the folder as a text of the program; default empty. A folder whose name is no
    // text of the code page is kept for this run and remembered as none.
    win::RegValue_t<std::filesystem::path> DefaultDirectory;
};

// The process-wide settings, built on first use.
Registry_t& GetRegistry();

} // namespace app
