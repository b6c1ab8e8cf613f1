/*
 * Asks the conduit manager for a creator code's information block and holds it for the object's
 * life. ConduitInstalled answers by building such an object and treating the refusal as "not
 * registered".
 */
#include "plm/PLM_Conduit.h"

#include "plm/PLM_Exception.h"
#include "plm/PLM_Libraries.h"

namespace plm {

namespace {

void FreeInfo(os::palm::GlobalMemory_t* info) noexcept
{
    if (info != nullptr && os::palm::GlobalSize(info) != 0)
        os::palm::GlobalFree(info);
}

} // namespace

Conduit_t::Conduit_t(const char* creator)
{
    detail::Bind(os::palm::Library_t::ConduitManager);
    os::palm::GlobalMemory_t* info = nullptr;
    // The call may fill `info` even when it fails, so the block is freed before the throw.
    const std::int32_t code = os::palm::ConduitInfo(creator, &info);
    if (code != 0) {
        FreeInfo(info);
        throw ConError_t(GLO_HERE, code);
    }
    m_info = info;
}

Conduit_t::~Conduit_t() { FreeInfo(m_info); }

bool ConduitInstalled(const char* creator)
{
    try {
        // The object dies on return and frees the block, so the query holds nothing afterwards.
        Conduit_t conduit(creator);
        return true;
    } catch (const ConError_t&) {
        return false;
    }
}

} // namespace plm
