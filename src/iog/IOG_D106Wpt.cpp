/*
 * Carries a D106 waypoint: class and link-class bytes with their subclass fields come ahead of the
 * D105 position, symbol and identifier, followed by a free-text link identifier. Read refuses
 * class bytes outside the accepted sets. ToDatabase turns the class into a key type and subclass
 * code, and LinkInfo turns the link class into a path type and direction.
 */
#include "iog/IOG_D106Wpt.h"

#include "iog/IOG_Fields.h"
#include "iog/IOG_TableValue.h"

namespace iog {

namespace {

bool IsAcceptedClass(std::uint8_t value)
{
    return value == 0 || (value >= 129 && value <= 131) || (value >= 144 && value <= 148);
}

bool IsAcceptedLinkClass(std::uint8_t value)
{
    return (value >= 160 && value <= 167) || value == D106Wpt_t::NoClass;
}

} // namespace

void D106Wpt_t::FromDatabase(const gdb::WaypointId_t& key, const gdb::Waypoint_t& waypoint)
{
    D105Wpt_t::FromDatabase(key, waypoint);
    // Key types 8 to 12 are sent with NoClass, and any other key type is sent with class 0.
    const bool mapPoint = key.GetType() >= 8 && key.GetType() <= 12;
    m_class = mapPoint ? NoClass : 0;
}

void D106Wpt_t::ToDatabase(gdb::WaypointId_t& key, gdb::Waypoint_t& waypoint) const
{
    D105Wpt_t::ToDatabase(key, waypoint);
    switch (m_class) {
    case 0:
        key.SetType(0);
        break;
    case 129:
        key.SetType(8);
        break;
    case 130:
        key.SetType(8);
        // Class 130 becomes type 8 with subclass code 41, and 145 becomes type 8 with code 32.
        // Classes 144 and 146 both become type 11.
        key.SetSubclassCode(41);
        break;
    case 131:
        key.SetType(9);
        break;
    case 144:
    case 146:
        key.SetType(11);
        break;
    case 145:
        key.SetType(8);
        key.SetSubclassCode(32);
        break;
    case 147:
        key.SetType(12);
        break;
    case 148:
        key.SetType(10);
        break;
    default:
        // Any class value not listed above throws glo::Assert_t.
        throw glo::Assert_t(GLO_UNIT("IOG_D106Wpt", 165));
    }
}

void D106Wpt_t::LinkInfo(gdb::Path_t& link) const
{
    // Resets the path first, so fields not set below keep their defaults.
    link = gdb::Path_t();
    // For example, 162 gives type 1 with direction 1, 166 gives type 2 with direction 1, and
    // NoClass gives type 3.
    switch (m_linkClass) {
    case 160:
    case 161:
        link.SetType(1);
        link.SetDirection(0);
        break;
    case 162:
        link.SetType(1);
        link.SetDirection(1);
        break;
    case 163:
        link.SetType(1);
        link.SetDirection(2);
        break;
    case 164:
    case 165:
        link.SetType(2);
        link.SetDirection(0);
        break;
    case 166:
        link.SetType(2);
        link.SetDirection(1);
        break;
    case 167:
        link.SetType(2);
        link.SetDirection(2);
        break;
    case NoClass:
        link.SetType(3);
        link.SetDirection(0);
        break;
    default:
        throw glo::Assert_t(GLO_UNIT("IOG_D106Wpt", 223));
    }
}

void D106Wpt_t::Read(bin::istream& in)
{
    std::uint8_t value = 0;
    bin::Read(in, value);
    if (bin::IsGood(in) && !IsAcceptedClass(value))
        detail::Refuse(in);
    // The stream is checked again after the refusal, so m_class changes only while the stream is
    // still good.
    if (bin::IsGood(in))
        m_class = value;
    bin::Read(in, m_subclassWord1);
    bin::Read(in, m_subclass1);
    bin::Read(in, value);
    if (bin::IsGood(in) && !IsAcceptedLinkClass(value))
        detail::Refuse(in);
    if (bin::IsGood(in))
        m_linkClass = value;
    bin::Read(in, m_subclassWord2);
    bin::Read(in, m_subclass2);
    ReadPosition(in);
    m_symbol.Read(in);
    ReadBoundedText(in, m_identifier, IdentifierLimit);
    // The link identifier comes last, as free text with no length limit passed.
    ReadFreeText(in, m_linkIdentifier);
}

void D106Wpt_t::Write(bin::ostream& out) const
{
    bin::Write(out, m_class);
    bin::Write(out, m_subclassWord1);
    bin::Write(out, m_subclass1);
    bin::Write(out, m_linkClass);
    bin::Write(out, m_subclassWord2);
    bin::Write(out, m_subclass2);
    WritePosition(out);
    m_symbol.Write(out);
    WriteBoundedText(out, m_identifier, IdentifierLimit);
    WriteFreeText(out, m_linkIdentifier);
}

} // namespace iog
