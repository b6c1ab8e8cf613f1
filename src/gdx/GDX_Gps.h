#pragma once
// A GPS receiver as a device: its data types come from the protocols it announced and its
// product id; every operation opens a link of its own, performs one exchange and closes it.

#include "gdx/GDX_Device.h"
#include "glo/GLO_AutoPtr.h"
#include "ioa/IOA_ProductData.h"
#include "ioa/IOA_Protocols.h"
#include "iol/IOL_Link.h"
#include "thr/THR_Event.h"

#include <memory>
#include <optional>
#include <set>

namespace gdx {

// The D numbers a protocol's entries may carry.
const ioa::Protocols_t::DataTypeSets_t::value_type& WaypointTypeNumbers();
const ioa::Protocols_t::DataTypeSets_t::value_type& RouteHeaderTypeNumbers();
const ioa::Protocols_t::DataTypeSets_t::value_type& RouteLinkTypeNumbers();
const ioa::Protocols_t::DataTypeSets_t::value_type& TrackPointTypeNumbers();
const ioa::Protocols_t::DataTypeSets_t::value_type& TrackHeaderTypeNumbers();

// The device's data-type set. A list whose A entry lacks the D entries a test needs raises
// ioa::Exception_t: such a receiver is not made into a device.
std::set<int> ReceiverDataTypes(const ioa::Protocols_t& protocols, const ioa::ProductData_t& product);

class Gps_t : public Device_t {
public:
    Gps_t(const ioa::Protocols_t& protocols, const ioa::ProductData_t& product);
    ~Gps_t() override;

    const std::set<int>& GetDataTypes() const override { return m_dataTypes; }
    std::string GetUnitName() override;
    // No reply is awaited.
    void SetUnitName(const std::string& name) override;
    // Sent as it is with the link's default time-out; no channel.
    void SendPacket(const iol::Packet_t& packet) override;
    std::uint64_t GetMapCapacity() override;

    // The fitness exchanges talk over the link without a channel; large frames follow the
    // capability list the receiver announced when it was found.
    // Refuses before its first packet (glo::OutOfRange_t) more than 65535 workouts or
    // occurrences and a workout of more than 20 steps, and (iol::BadFrame_t) a packet the link
    // cannot carry.
    void SendWorkouts(const std::set<ftx::Workout_t>& workouts,
                      const std::set<ftx::WorkoutOccurrence_t>& occurrences) override;
    std::set<ftx::Workout_t> ReceiveWorkouts() override;
    // Runs the fitness transfer dialog; one that does not end with OK raises
    // gdx::IncompleteTransfer_t.
    void ReceiveFitnessHistory(ftx::Runs_t& runs, ftx::Laps_t& laps, ftx::Tracks_t& tracks) override;
    ftx::UserProfile_t GetUserProfile() override;
    ftx::WorkoutLimits_t GetWorkoutLimits() override;

    // A new link to this receiver whose abort event is the stop event when one was given, else
    // one of its own that nothing sets, so that an exchange ends by completing or by the link's
    // time-outs.
    virtual glo::AutoPtr_t<iol::Link_t> OpenLink() = 0;
    // Every wait of the links opened from now on (the queries; a transfer dialog has its own
    // Cancel) also ends, with glo::Terminate_t, once `stop` is set: a command-line run's request
    // to stop. The device keeps a duplicate of it.
    void SetStopEvent(const thr::Event_t& stop) { m_stop.emplace(stop.Duplicate()); }

    // The database transfer of the requested data types (as the device publishes them) behind
    // the receiver's transfer dialog: direction 0 sends the caller's database, 1 receives into a
    // new one that the device owns until its next Receive. A dialog that does not end with OK
    // raises gdx::IncompleteTransfer_t.
    void Send(gdb::Database_t& database, const std::set<int>& types) override;
    gdb::Database_t* Receive(const std::set<int>& types) override;
    // Runs the dialog with a work file of its own, deleted however the dialog ends; the data
    // types become the worker's transfer kinds here.
    virtual void Transfer(int direction, const std::set<int>& types, gdb::Database_t& database) = 0;

protected:
    // The abort event of a new link (OpenLink).
    thr::Event_t LinkAbortEvent() const { return m_stop ? m_stop->Duplicate() : thr::Event_t(true, false); }

private:
    // A fresh link with large frames as the capability list says.
    glo::AutoPtr_t<iol::Link_t> OpenFitnessLink();

    std::set<int> m_dataTypes;
    ioa::Protocols_t m_protocols;
    std::unique_ptr<gdb::Database_t> m_database; // of the last Receive
    std::optional<thr::Event_t> m_stop;
};

} // namespace gdx
