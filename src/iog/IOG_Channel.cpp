/*
 * Builds the record types for the transfer protocols the receiver lists, and runs the category and
 * data-file transfers. Each CreateA…Types verifies that its entry is listed with the expected
 * number. It then takes the data-type entries that directly follow that entry, in order, and
 * passes them to the Create…Type functions. The transfers use FindProtocol to skip any protocol
 * the receiver does not list. RunTransfer wraps a sequence of steps so that a cancel aborts the
 * receiver side before it propagates.
 */
#include "iog/IOG_Channel.h"

#include "gdb/GDB_Registry.h"
#include "glo/GLO_Exception.h"
#include "glo/GLO_StringResource.h"
#include "ioa/IOA_Exception.h"
#include "iog/IOG_Exception.h"
#include "iog/IOG_TypeFactory.h"
#include "iol/IOL_Exception.h"
#include "win/WIN_FileStream.h"

namespace iog {

namespace {

constexpr std::uint16_t ZftpSecondField = 0;
constexpr std::uint16_t ZftpThirdField = 10;
constexpr const char* DataFileName = "TROVISTA.TVA";
// The receiver's answer for a file it does not hold.
constexpr std::uint32_t ZftpNoSuchFile = 2;

using Entries_t = ioa::Protocols_t::Entries_t;

// The data-type entry after `at`: a list that ends there, or goes on with anything but a data
// type, lacks the entries the protocol needs.
Channel_t::Entry_t DataType(const Entries_t& entries, Channel_t::Entry_t at, const char* sourceFile, int line)
{
    // The data type must be the very next entry. In the list A200, D1, D2 the header is D1 and the
    // waypoint D2; in A200, D1, X2 the second call throws. The caller's unit tag goes into the
    // exception.
    ++at;
    if (at == entries.end() || at->tag != 'D')
        throw ioa::Exception_t(sourceFile, line);
    return at;
}

gdb::WaypointPreferences_t::CategoryNames_t CategoryNames()
{
    return gdb::WaypointCategoryNames(gdb::WaypointPreferences_t::Instance()).GetCategoryNames();
}

} // namespace

// Returns the first match, or end() when there is none, which is why each caller checks the result
// with Lists before using it.
Channel_t::Entry_t Channel_t::FindProtocol(char tag, std::uint16_t number) const
{
    const Entries_t& entries = m_protocols.GetEntries();
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (it->tag == tag && it->number == number)
            return it;
    return entries.end();
}

void Channel_t::CreateA100Types(Entry_t entry, std::unique_ptr<Waypoint_t>& waypoint) const
{
    glo::Verify(Lists(entry) && *entry == ioa::ProtocolEntry_t{'A', 100}, GLO_UNIT("IOG_Channel", 68));
    const Entries_t& entries = m_protocols.GetEntries();
    // Unlike the header, link and track factories, the waypoint factory also gets the protocol
    // entry and the whole protocol list.
    waypoint = CreateWaypointType(*entry, *DataType(entries, entry, GLO_UNIT("IOG_Channel", 73)), m_protocols);
}

void Channel_t::CreateA101Types(Entry_t entry, std::unique_ptr<D120WptCat_t>& category) const
{
    glo::Verify(Lists(entry) && *entry == ioa::ProtocolEntry_t{'A', 101}, GLO_UNIT("IOG_Channel", 89));
    const Entry_t type = DataType(m_protocols.GetEntries(), entry, GLO_UNIT("IOG_Channel", 94));
    // Categories are built only for data type 120; any other type listed after A101 throws
    // DataTypeNotFound_t.
    if (type->number != 120)
        throw ioa::DataTypeNotFound_t(GLO_UNIT("IOG_Channel", 99));
    category = std::make_unique<D120WptCat_t>();
}

void Channel_t::CreateA200Types(Entry_t entry, std::unique_ptr<RouteHeader_t>& header,
                                std::unique_ptr<Waypoint_t>& waypoint) const
{
    glo::Verify(Lists(entry) && *entry == ioa::ProtocolEntry_t{'A', 200}, GLO_UNIT("IOG_Channel", 116));
    const Entries_t& entries = m_protocols.GetEntries();
    const Entry_t headerType = DataType(entries, entry, GLO_UNIT("IOG_Channel", 121));
    const Entry_t waypointType = DataType(entries, headerType, GLO_UNIT("IOG_Channel", 129));
    header = CreateRouteHeaderType(*headerType);
    waypoint = CreateWaypointType(*entry, *waypointType, m_protocols);
}

void Channel_t::CreateA201Types(Entry_t entry, std::unique_ptr<RouteHeader_t>& header,
                                std::unique_ptr<Waypoint_t>& waypoint, std::unique_ptr<RteLink_t>& link) const
{
    glo::Verify(Lists(entry) && *entry == ioa::ProtocolEntry_t{'A', 201}, GLO_UNIT("IOG_Channel", 147));
    const Entries_t& entries = m_protocols.GetEntries();
    const Entry_t headerType = DataType(entries, entry, GLO_UNIT("IOG_Channel", 151));
    const Entry_t waypointType = DataType(entries, headerType, GLO_UNIT("IOG_Channel", 159));
    // A201 needs three data types in a row after its entry: header, then waypoint, then link, with
    // each lookup starting from the previous one.
    const Entry_t linkType = DataType(entries, waypointType, GLO_UNIT("IOG_Channel", 167));
    header = CreateRouteHeaderType(*headerType);
    waypoint = CreateWaypointType(*entry, *waypointType, m_protocols);
    link = CreateRouteLinkType(*linkType);
}

void Channel_t::CreateA300Types(Entry_t entry, std::unique_ptr<TrackPoint_t>& point) const
{
    glo::Verify(Lists(entry) && *entry == ioa::ProtocolEntry_t{'A', 300}, GLO_UNIT("IOG_Channel", 183));
    point = CreateTrackPointType(*DataType(m_protocols.GetEntries(), entry, GLO_UNIT("IOG_Channel", 187)));
}

void Channel_t::CreateA301Types(Entry_t entry, std::unique_ptr<TrackHeader_t>& header,
                                std::unique_ptr<TrackPoint_t>& point) const
{
    // One builder serves both A301 and A302, and both take a header type followed by a point type.
    glo::Verify(Lists(entry) && entry->tag == 'A' && (entry->number == 301 || entry->number == 302), GLO_UNIT("IOG_Channel", 204));
    const Entries_t& entries = m_protocols.GetEntries();
    const Entry_t headerType = DataType(entries, entry, GLO_UNIT("IOG_Channel", 208));
    const Entry_t pointType = DataType(entries, headerType, GLO_UNIT("IOG_Channel", 216));
    header = CreateTrackHeaderType(*headerType);
    point = CreateTrackPointType(*pointType);
}

void Channel_t::CreateA400Types(Entry_t entry, std::unique_ptr<Waypoint_t>& waypoint) const
{
    glo::Verify(Lists(entry) && *entry == ioa::ProtocolEntry_t{'A', 400}, GLO_UNIT("IOG_Channel", 232));
    waypoint = CreateWaypointType(*entry, *DataType(m_protocols.GetEntries(), entry, GLO_UNIT("IOG_Channel", 237)), m_protocols);
}

void Channel_t::SendRecordCount(std::uint32_t count, std::uint32_t stringId)
{
    // The records packet holds the count in 16 bits, so 70000 is refused with the caller's
    // resource text instead of being truncated, while 65535 is still sent.
    if (count > 0xFFFF) {
        const glo::StringResource_t text(stringId, GLO_UNIT("IOG_Channel", 2007));
        throw SendLimitExceeded_t(GLO_UNIT("IOG_Channel", 2008), text.GetText());
    }
    m_link->Send(ioa::RecordsPacket_t(static_cast<std::uint16_t>(count)), m_link->GetDefaultTimeout());
}

void Channel_t::ApplyRename(gdb::WaypointId_t& key) const
{
    // The lookup uses the waypoint's current name text; a name that has no entry keeps its name.
    const auto found = m_renames.find(key.GetName().GetText());
    if (found != m_renames.end())
        key.SetName(found->second);
}

void Channel_t::RunTransfer(const std::function<void()>& steps)
{
    RequireCommandProtocol();
    try {
        steps();
    } catch (const glo::Terminate_t&) {
        // Only Terminate_t triggers Abort; other exceptions pass through untouched, and the
        // original Terminate_t is rethrown even when Abort itself fails.
        try {
            Abort();
        } catch (const glo::Exception_t&) {
            // The receiver may be gone; the user's cancel is still what ends the transfer.
        }
        throw;
    }
}

void Channel_t::ReceiveCategories(Progress_t& progress)
{
    // A receiver that does not list A101 has no categories to transfer, so this returns without
    // sending anything.
    const Entry_t entry = FindProtocol('A', 101);
    if (!Lists(entry))
        return;
    std::unique_ptr<D120WptCat_t> category;
    CreateA101Types(entry, category);
    SendCommand(CmdCategories);
    const std::uint16_t count = ReceiveRecordCount();
    const auto names = CategoryNames();
    // No more records are read than there are local names: a count of 3 with 15 names reads 3, and
    // record i is stored under name i.
    const std::size_t n = std::min<std::size_t>(count, names.size());
    progress.SetPhase(ioa::PhaseCategories, static_cast<std::uint32_t>(n));
    for (std::size_t i = 0; i < n; ++i) {
        m_link->Receive(*category, m_link->GetDefaultTimeout());
        category->ToDatabase(*names[i]);
        progress.Increment();
    }
    ReceiveXferCmplt(CmdCategories);
}

void Channel_t::SendCategories(Progress_t& progress)
{
    const Entry_t entry = FindProtocol('A', 101);
    if (!Lists(entry))
        return;
    std::unique_ptr<D120WptCat_t> category;
    CreateA101Types(entry, category);
    const auto names = CategoryNames();
    progress.SetPhase(ioa::PhaseCategories, gdb::WaypointPreferences_t::CategoryCount);
    glo::Verify(names.size() == gdb::WaypointPreferences_t::CategoryCount, GLO_UNIT("IOG_Channel", 1013));
    // The count sent is the number of names, which the verify above ties to CategoryCount;
    // progress is counted before each record is sent.
    m_link->Send(ioa::RecordsPacket_t(static_cast<std::uint16_t>(names.size())), m_link->GetDefaultTimeout());
    for (const auto* name : names) {
        progress.Increment();
        category->FromDatabase(*name);
        m_link->Send(*category, m_link->GetDefaultTimeout());
    }
    m_link->Send(ioa::XferCmpltPacket_t(CmdCategories), m_link->GetDefaultTimeout());
}

void Channel_t::ReceiveDatabaseFile(gdb::Database_t& database, const std::filesystem::path& localPath,
                                    Progress_t& progress)
{
    // Two progress steps: the download, then the database read.
    progress.SetPhase(ioa::PhaseFileData, 2);
    try {
        ReceiveFile(ioa::ZftpRequest_t(ZftpSecondField, ZftpThirdField, DataFileName), localPath);
    } catch (const ioa::ZftpTransferError_t& e) {
        // Code 2 means the receiver holds no data file, so the phase is marked complete and the
        // database is left untouched; any other refusal propagates.
        if (e.GetCode() != ZftpNoSuchFile)
            throw;
        progress.SetDone(progress.GetTotal());
        return;
    } catch (const iol::Abort_t&) {
        // Before the abort is rethrown, a code-0 error packet with no text is sent to the
        // receiver.
        m_link->Send(ioa::ZftpError_t(0, {}), m_link->GetDefaultTimeout());
        throw;
    }
    progress.Increment();

    // The file exists here only because ReceiveFile committed it, and the verify requires it to be
    // open.
    win::FileInputStream_t file(localPath);
    glo::Verify(file.is_open(), GLO_UNIT("IOG_Channel", 1975));
    // Each of these four database exceptions clears the maps and the method still completes
    // normally. A damaged or doubtful file therefore leaves the maps empty instead of failing the
    // transfer, while other exceptions propagate.
    try {
        database.ReadOldRecords(file);
    } catch (const gdb::BadStream_t&) {
        database.ClearMaps();
    } catch (const gdb::KeyExists_t&) {
        // A record the database refuses (a map twice) makes the file as doubtful as a damaged one.
        database.ClearMaps();
    } catch (const gdb::KeyNotFound_t&) {
        database.ClearMaps();
    } catch (const gdb::InvalidRoute_t&) {
        database.ClearMaps();
    }
    progress.Increment();
}

} // namespace iog
