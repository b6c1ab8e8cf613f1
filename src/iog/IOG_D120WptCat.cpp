/*
 * Carries one waypoint category name between the registry and packet 152. Framing goes through the
 * shared decode and encode helpers, with the three diagnostic sites in D120WptCatSites.
 * FromDatabase and ToDatabase keep the rule that an empty name means the default, and Read trims
 * incoming text so the name never exceeds MaxNameBytes.
 */
#include "iog/IOG_D120WptCat.h"

#include "glo/GLO_Exception.h"
#include "glo/GLO_MBString.h"
#include "iog/IOG_PacketCodec.h"

namespace iog {

namespace {
constexpr detail::CodecSite_t D120WptCatSites{
    {GLO_UNIT("IOG_D120WptCat", 64)}, {GLO_UNIT("IOG_D120WptCat", 72)}, {GLO_UNIT("IOG_D120WptCat", 87)}};
} // namespace

D120WptCat_t::D120WptCat_t(const std::string& name) : iol::Packet_t(Id), m_name(name)
{
    // A longer name is rejected here (17 bytes fails), so Write never sends more than 16 bytes
    // plus the NUL.
    glo::Verify(name.size() <= MaxNameBytes, GLO_UNIT("IOG_D120WptCat", 53));
}

void D120WptCat_t::Decode(const iol::Frame_t& frame)
{
    detail::DecodeFields(GetId(), frame, [this](bin::istream& in) { Read(in); }, D120WptCatSites);
}

iol::Frame_t D120WptCat_t::Encode() const
{
    return detail::EncodeFields(GetId(), [this](bin::ostream& out) { Write(out); }, D120WptCatSites);
}

void D120WptCat_t::FromDatabase(const gdb::WaypointPreferences_t::CategoryName_t& category)
{
    glo::Verify(category.GetDefault().IsSet(), GLO_UNIT("IOG_D120WptCat", 102));
    const std::string& stored = category.GetValue();
    m_name = stored == category.GetDefault().Get() ? std::string() : stored;
}

void D120WptCat_t::ToDatabase(gdb::WaypointPreferences_t::CategoryName_t& category) const
{
    // Returning early keeps the registry's current value, which is what an empty wire name stands
    // for.
    if (m_name.empty())
        return;
    category.Assign(m_name);
    category.Flush();
}

void D120WptCat_t::Read(bin::istream& in)
{
    std::string name;
    bin::ReadCString(in, name);
    // On a failed read the previous name stays unchanged.
    if (!bin::IsGood(in))
        return;
    // Example: 15 one-byte characters followed by a two-byte character make 17 bytes; the cut at
    // 16 splits the last character, so ValidMBPrefix keeps the first 15 bytes.
    m_name = glo::ValidMBPrefix(name.substr(0, MaxNameBytes));
}

void D120WptCat_t::Write(bin::ostream& out) const
{
    bin::WriteCString(out, m_name);
}

} // namespace iog
