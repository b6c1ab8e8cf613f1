#pragma once
// The maker's HotSync conduits, each registered with the conduit manager under a 4-character
// creator code, and the query whether one is registered.

#include "glo/GLO_NonCopyable.h"
#include "os/OS_PalmDesktop.h"

namespace plm {

struct ConduitDescriptor_t {
    const char* name;
    const char* creator;
};

inline constexpr ConduitDescriptor_t TrackConduit{"TrackConduit", "OTRK"};
inline constexpr ConduitDescriptor_t FlightLogConduit{"Skyledger", "OFLT"};
inline constexpr ConduitDescriptor_t RegionTransferConduit{"XferRegionConduit", "dovK"};
inline constexpr ConduitDescriptor_t PdaStatusConduit{"PdaStatusConduit", "UOST"};

// A registered conduit's information block, held while the object lives (its content is not
// read). ConError_t when the conduit manager refuses the creator code.
class Conduit_t : glo::NonCopyable_t {
public:
    explicit Conduit_t(const char* creator);
    virtual ~Conduit_t();

private:
    os::palm::GlobalMemory_t* m_info = nullptr;
};

// The conduit manager must be loaded (the caller holds a Libraries_t).
bool ConduitInstalled(const char* creator);

} // namespace plm
