/*
 * Derives a receiver's data-type set from its capability list and product id, and implements the
 * receiver operations. Each operation opens a fresh link, exchanges its packets, and lets the link
 * close when the AutoPtr leaves scope. The database transfers go through the subclass's Transfer,
 * and Receive keeps the new database in m_database. The fitness exchanges use OpenFitnessLink,
 * which sets large frames from the stored protocols. They send or read, in order, a records count,
 * the records and a transfer-complete packet. The history read runs the fitness dialog instead.
 */
#include "gdx/GDX_Gps.h"

#include "bio/BIO_ScreenFormat.h"
#include "gdb/GDB_Database.h"
#include "gdx/GDX_DeviceDatabase.h"
#include "gdx/GDX_FitnessXferThread.h"
#include "ioa/IOA_Channel.h"
#include "ioa/IOA_UnitAVDInfo.h"
#include "iol/IOL_Exception.h"

namespace gdx {

namespace {
using Numbers_t = ioa::Protocols_t::DataTypeSets_t::value_type;

// Returns the numbers first through last inclusive plus those in `more`, with duplicates collapsed
// by the set. The counter is unsigned, so a last of 65535 still ends the loop. For example,
// Range(210, 210) gives {210}.
Numbers_t Range(std::uint16_t first, std::uint16_t last, std::initializer_list<std::uint16_t> more = {})
{
    Numbers_t numbers(more);
    for (unsigned n = first; n <= last; ++n)
        numbers.insert(static_cast<std::uint16_t>(n));
    return numbers;
}
} // namespace

const Numbers_t& WaypointTypeNumbers()
{
    // Eleven numbers from 100 to 110 plus seven listed ones make eighteen in all. Each of these
    // getters builds its set once, on first use.
    static const Numbers_t numbers = Range(100, 110, {150, 151, 152, 154, 155, 400, 403});
    return numbers;
}
const Numbers_t& RouteHeaderTypeNumbers()
{
    static const Numbers_t numbers = Range(200, 202);
    return numbers;
}
const Numbers_t& RouteLinkTypeNumbers()
{
    static const Numbers_t numbers = Range(210, 210);
    return numbers;
}
const Numbers_t& TrackPointTypeNumbers()
{
    static const Numbers_t numbers = Range(300, 303);
    return numbers;
}
const Numbers_t& TrackHeaderTypeNumbers()
{
    static const Numbers_t numbers = Range(310, 312);
    return numbers;
}

// Each test adds the data-type numbers for one capability. Supports is asked for a protocol letter
// and number and, where given, the D-number sets the test needs. The tests are independent, so one
// receiver can gain many numbers, and a number added twice appears once.
std::set<int> ReceiverDataTypes(const ioa::Protocols_t& p, const ioa::ProductData_t& product)
{
    std::set<int> types;
    auto add = [&](std::initializer_list<int> numbers) { types.insert(numbers); };
    // Alternatives stop at the first that holds, conditions at the first that fails: a broken
    // list raises only when a call that is made reaches it.
    if (p.Supports('A', 900))
        add({0, 4, 23});
    if (p.Supports('A', 100, {WaypointTypeNumbers()}) || p.Supports('A', 400, {WaypointTypeNumbers()}))
        add({1, 5});
    if (p.Supports('A', 200, {RouteHeaderTypeNumbers(), WaypointTypeNumbers()}) ||
        p.Supports('A', 201, {RouteHeaderTypeNumbers(), WaypointTypeNumbers(), RouteLinkTypeNumbers()}))
        add({2, 6});
    if (p.Supports('A', 300, {TrackPointTypeNumbers()}) ||
        p.Supports('A', 301, {TrackHeaderTypeNumbers(), TrackPointTypeNumbers()}) ||
        p.Supports('A', 302, {TrackHeaderTypeNumbers(), TrackPointTypeNumbers()}))
        add({3, 7});
    if (p.Supports('A', 903))
        add({8});
    if (p.Supports('A', 905, {{900}}))
        add({9});
    if (p.Supports('A', 913, {{913}}))
        add({21, 22});
    if (p.Supports('A', 600))
        add({10});
    if (p.SupportsUnitName())
        add({13, 14});
    // Type 16 comes either from the protocol test or from the product id being in the unit table.
    // A receiver without that protocol entry can therefore still have it.
    if (p.Supports('A', 901, {{901, 902}}) || ioa::GetUnitAVDInfoTable().count(product.GetProductId()) != 0)
        add({16});
    if (p.Supports('A', 901, {{902}}))
        add({17});
    // Both the A and the D entry numbered 650 must be listed.
    if (p.Supports('A', 650) && p.Supports('D', 650))
        add({15});
    if (p.Supports('A', 907, {{907, 908, 909, 910}}))
        add({11});
    // All three tests must hold. && stops at the first that fails, so the lists of the later tests
    // are not checked then.
    if (p.Supports('A', 1002, {{1002}}) && p.Supports('A', 1003, {{1003}}) && p.Supports('A', 1005, {{1005}}))
        add({18});
    if (p.Supports('A', 1000, {{1000, 1010}}) && p.Supports('A', 906, {{1001}}) && p.Supports('A', 302, {{311}}))
        add({19});
    if (p.Supports('A', 1004, {{1004}}))
        add({20});
    // Type 12 depends on the product id alone, not on the capability list.
    if (bio::GetScreenFormats().count(product.GetProductId()) != 0)
        add({12});
    return types;
}

Gps_t::~Gps_t() = default;

void Gps_t::Send(gdb::Database_t& database, const std::set<int>& types)
{
    Transfer(0, types, database);
}

gdb::Database_t* Gps_t::Receive(const std::set<int>& types)
{
    // Replaces the previous Receive's database, which is destroyed here, so a pointer the caller
    // kept from that call no longer holds. If Transfer raises, m_database keeps the new database
    // and EndTransaction is not called.
    m_database = NewDeviceDatabase();
    Transfer(1, types, *m_database);
    m_database->EndTransaction();
    return m_database.get();
}

// The data types are fixed at construction. If ReceiverDataTypes raises, no device is made.
Gps_t::Gps_t(const ioa::Protocols_t& protocols, const ioa::ProductData_t& product)
    : m_dataTypes(ReceiverDataTypes(protocols, product)), m_protocols(protocols)
{
}

std::string Gps_t::GetUnitName()
{
    // The channel is declared after the link, so it is destroyed first, and the link closes after
    // it.
    const glo::AutoPtr_t<iol::Link_t> link = OpenLink();
    ioa::Channel_t channel(*link);
    return channel.GetUnitName();
}

void Gps_t::SetUnitName(const std::string& name)
{
    const glo::AutoPtr_t<iol::Link_t> link = OpenLink();
    ioa::Channel_t channel(*link);
    channel.SetUnitName(name);
}

void Gps_t::SendPacket(const iol::Packet_t& packet)
{
    const glo::AutoPtr_t<iol::Link_t> link = OpenLink();
    link->Send(packet, link->GetDefaultTimeout());
}

std::uint64_t Gps_t::GetMapCapacity()
{
    const glo::AutoPtr_t<iol::Link_t> link = OpenLink();
    ioa::Channel_t channel(*link);
    ioa::ZtileRgnInfo_t info;
    channel.ReceiveMemoryInfo(info);
    return info.memorySize;
}

glo::AutoPtr_t<iol::Link_t> Gps_t::OpenFitnessLink()
{
    glo::AutoPtr_t<iol::Link_t> link = OpenLink();
    // Uses large frames only when the stored capability list has entry T1.
    link->UseLargeFrames(m_protocols.IsListed('T', 1));
    return link;
}

void Gps_t::SendWorkouts(const std::set<ftx::Workout_t>& workouts,
                         const std::set<ftx::WorkoutOccurrence_t>& occurrences)
{
    // Counts travel in 16 bits, and a workout record holds twenty steps: anything more would
    // be announced wrongly, so nothing is sent.
    constexpr std::size_t most = 65535;
    // Checked before any link is opened, so refused input sends nothing.
    if (workouts.size() > most || occurrences.size() > most)
        throw glo::OutOfRange_t(GLO_HERE);
    std::vector<iol::Frame_t> workoutFrames, occurrenceFrames;
    for (const ftx::Workout_t& workout : workouts) {
        if (workout.steps.size() > ftx::Workout_t::StepRecords)
            throw glo::OutOfRange_t(GLO_HERE);
        // Every frame is encoded before the link opens, so a step-count failure also comes before
        // the first packet.
        workoutFrames.push_back(workout.Encode());
    }
    for (const ftx::WorkoutOccurrence_t& occurrence : occurrences)
        occurrenceFrames.push_back(occurrence.Encode());

    const glo::AutoPtr_t<iol::Link_t> link = OpenFitnessLink();
    // Every frame of both sections is checked first. The first one the link cannot carry raises
    // BadFrame_t while nothing has been sent.
    for (const auto* frames : {&workoutFrames, &occurrenceFrames})
        for (const iol::Frame_t& frame : *frames)
            if (!link->Carries(frame))
                throw iol::BadFrame_t(GLO_HERE, frame);

    const int timeout = link->GetDefaultTimeout();
    // Sends one section: a records packet with the frame count (at most 65535, checked above), the
    // frames, then a transfer-complete packet with the section's code.
    const auto section = [&](const std::vector<iol::Frame_t>& frames, std::uint16_t code) {
        link->Send(ioa::RecordsPacket_t(static_cast<std::uint16_t>(frames.size())), timeout);
        for (const iol::Frame_t& frame : frames)
            link->Write(frame, timeout);
        link->Send(ioa::XferCmpltPacket_t(code), timeout);
    };
    // Workouts go before occurrences.
    section(workoutFrames, ioa::CmdTransferWorkouts);
    section(occurrenceFrames, ioa::WorkoutOccurrencesDone);
}

std::set<ftx::Workout_t> Gps_t::ReceiveWorkouts()
{
    const glo::AutoPtr_t<iol::Link_t> link = OpenFitnessLink();
    const int timeout = link->GetDefaultTimeout();
    link->Send(ioa::CommandPacket_t(ioa::CmdTransferWorkouts), timeout);
    ioa::RecordsPacket_t count;
    link->Receive(count, timeout);
    std::set<ftx::Workout_t> workouts;
    // With a count of 0, no records are read and the code goes straight to waiting for the
    // transfer-complete packet.
    for (std::uint16_t i = 0; i < count.GetValue(); ++i) {
        ftx::Workout_t workout;
        link->Receive(workout, timeout);
        workouts.insert(workout); // a name already there keeps the first
    }
    ioa::AwaitXferCmplt(*link, ioa::CmdTransferWorkouts);
    return workouts;
}

void Gps_t::ReceiveFitnessHistory(ftx::Runs_t& runs, ftx::Laps_t& laps, ftx::Tracks_t& tracks)
{
    // The dialog joins its worker before the link closes.
    const glo::AutoPtr_t<iol::Link_t> link = OpenLink();
    // The worker appends straight into the caller's containers. After a Cancel or failure, they
    // may hold the records read before it.
    FitnessXferDialog_t dialog(*link, runs, laps, tracks);
    if (dialog.DoModal() != tui::IdOk)
        throw IncompleteTransfer_t(GLO_UNIT("GDX_Gps", 117));
}

ftx::UserProfile_t Gps_t::GetUserProfile()
{
    // Sends one command and reads one reply packet; no transfer-complete packet is awaited here or
    // in GetWorkoutLimits.
    const glo::AutoPtr_t<iol::Link_t> link = OpenFitnessLink();
    link->Send(ioa::CommandPacket_t(ioa::CmdTransferUserProfile), link->GetDefaultTimeout());
    ftx::UserProfile_t profile;
    link->Receive(profile, link->GetDefaultTimeout());
    return profile;
}

ftx::WorkoutLimits_t Gps_t::GetWorkoutLimits()
{
    const glo::AutoPtr_t<iol::Link_t> link = OpenFitnessLink();
    link->Send(ioa::CommandPacket_t(ioa::CmdTransferWorkoutLimits), link->GetDefaultTimeout());
    ftx::WorkoutLimits_t limits;
    link->Receive(limits, link->GetDefaultTimeout());
    return limits;
}

} // namespace gdx
