/*
 * Delivers database change notices to a set of listener pointers, one call per listener, inside a
 * busy window that defers add and remove requests until the broadcast ends. Each Notify method
 * wraps its listener call in a lambda and hands it to Broadcast. Broadcast does nothing while
 * disabled or when no listener is registered. A listener that throws is caught, and its failure is
 * turned into one line of text for the installed failure log; then the loop goes on. The log is a
 * function pointer held atomically, and SetListenerFailureLog swaps it.
 */
#include "gdb/GDB_Broadcaster.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <string>

#include "glo/GLO_Exception.h"
#include "glo/GLO_StringConv.h"

namespace gdb {

namespace {

// The default log: one line on standard error, with the message passed through glo::ToTerminal
// first.
void WriteToStandardError(const char* message)
{
    std::fprintf(stderr, "Picora: a database listener failed: %s\n", glo::ToTerminal(message).c_str());
}

// Atomic, so that one thread can swap the log while another reads it for a failure.
std::atomic<ListenerFailureLog_t> g_failureLog{&WriteToStandardError};

// Must run inside a catch handler, because the bare throw rethrows the exception being handled.
// Each kind of exception is turned into text so that a single log call handles all of them.
void LogListenerFailure()
{
    std::string message;
    try {
        throw;
    } catch (const glo::Exception_t& failure) {
        // A glo exception gives its place as well, in the form "file(12): message".
        message = std::string(failure.GetSourceFile()) + "(" + std::to_string(failure.GetLine()) + "): " +
                  failure.GetMessage();
    } catch (const std::exception& failure) {
        message = failure.what();
    } catch (...) {
        message = "Unknown error.";
    }
    try {
        // The log is read at each failure, so a log swapped between two failures takes effect for
        // the second.
        g_failureLog.load()(message.c_str());
    } catch (...) {
        // A failing log must not stop the other listeners either.
    }
}

} // namespace

ListenerFailureLog_t SetListenerFailureLog(ListenerFailureLog_t log)
{
    // A null log falls back to the default, so g_failureLog never holds null. The returned
    // previous log lets a caller restore it later.
    return g_failureLog.exchange(log != nullptr ? log : &WriteToStandardError);
}

void Broadcaster_t::AddListener(DatabaseListener_t* listener)
{
    // While busy, Broadcast is iterating m_listeners, so the request is parked instead. Each
    // request first cancels the opposite one, so the last request wins. For example, remove and
    // then add during one broadcast leaves the listener registered.
    if (m_busy) {
        m_pendingRemovals.erase(listener);
        m_pendingAdditions.insert(listener);
    } else {
        m_listeners.insert(listener);
    }
}

void Broadcaster_t::RemoveListener(DatabaseListener_t* listener)
{
    if (m_busy) {
        m_pendingAdditions.erase(listener);
        m_pendingRemovals.insert(listener);
    } else {
        m_listeners.erase(listener);
    }
}

void Broadcaster_t::BeginBroadcast()
{
    // A nested broadcast fails here, before the busy flag or the pending sets of the running one
    // are touched.
    glo::Verify(!m_busy, GLO_UNIT("GDB_Broadcaster", 920));
    m_busy = true;
    m_pendingAdditions.clear();
    m_pendingRemovals.clear();
}

void Broadcaster_t::EndBroadcast()
{
    // Because Add and Remove each clear the opposite set, a listener sits in at most one pending
    // set. Applying additions before removals therefore gives the same result either way.
    m_busy = false;
    m_listeners.insert(m_pendingAdditions.begin(), m_pendingAdditions.end());
    for (DatabaseListener_t* listener : m_pendingRemovals)
        m_listeners.erase(listener);
    m_pendingAdditions.clear();
    m_pendingRemovals.clear();
}

template <class Call>
void Broadcaster_t::Broadcast(const Call& call)
{
    if (!m_enabled || m_listeners.empty())
        return;
    BeginBroadcast();
    // A listener added during this loop is only in m_pendingAdditions, so it is first called by
    // the next broadcast.
    for (DatabaseListener_t* listener : m_listeners) {
        // One that an earlier listener removed may be gone already.
        if (m_pendingRemovals.count(listener) != 0)
            continue;
        try {
            call(*listener);
        } catch (...) {
            // Everything a listener throws ends here, so the loop goes on to the next listener and
            // EndBroadcast still clears the busy flag.
            LogListenerFailure();
        }
    }
    EndBroadcast();
}

void Broadcaster_t::NotifyMapInserted(const Map_t& map)
{
    // The lambda captures the arguments by reference; this holds because Broadcast calls every
    // listener before it returns.
    Broadcast([&](DatabaseListener_t& l) { l.OnMapInserted(map); });
}

void Broadcaster_t::NotifyMapErased(const Map_t& map)
{
    Broadcast([&](DatabaseListener_t& l) { l.OnMapErased(map); });
}

void Broadcaster_t::NotifyMapsCleared()
{
    Broadcast([&](DatabaseListener_t& l) { l.OnMapsCleared(); });
}

void Broadcaster_t::NotifyRt0ListCleared()
{
    Broadcast([&](DatabaseListener_t& l) { l.OnRt0ListCleared(); });
}

void Broadcaster_t::NotifyRt0Erased()
{
    Broadcast([&](DatabaseListener_t& l) { l.OnRt0Erased(); });
}

void Broadcaster_t::NotifyRt0Inserted(const Rt0Entry_t& entry)
{
    Broadcast([&](DatabaseListener_t& l) { l.OnRt0Inserted(entry); });
}

void Broadcaster_t::NotifyRouteKeyChanged(const RouteId_t& oldKey, const RouteId_t& newKey)
{
    Broadcast([&](DatabaseListener_t& l) { l.OnRouteKeyChanged(oldKey, newKey); });
}

void Broadcaster_t::NotifyRoutesCleared()
{
    Broadcast([&](DatabaseListener_t& l) { l.OnRoutesCleared(); });
}

void Broadcaster_t::NotifyRouteErased(const RouteId_t& key)
{
    Broadcast([&](DatabaseListener_t& l) { l.OnRouteErased(key); });
}

void Broadcaster_t::NotifyRouteInserted(const RouteId_t& key, const Route_t& route)
{
    Broadcast([&](DatabaseListener_t& l) { l.OnRouteInserted(key, route); });
}

void Broadcaster_t::NotifyRouteUpdated(const RouteId_t& key, const Route_t& route)
{
    Broadcast([&](DatabaseListener_t& l) { l.OnRouteUpdated(key, route); });
}

void Broadcaster_t::NotifyTracksCleared()
{
    Broadcast([&](DatabaseListener_t& l) { l.OnTracksCleared(); });
}

void Broadcaster_t::NotifyTrackErased(const TrackId_t& key)
{
    Broadcast([&](DatabaseListener_t& l) { l.OnTrackErased(key); });
}

void Broadcaster_t::NotifyTrackInserted(const TrackId_t& key, const Track_t& track)
{
    Broadcast([&](DatabaseListener_t& l) { l.OnTrackInserted(key, track); });
}

void Broadcaster_t::NotifyWaypointKeyChanged(const WaypointId_t& oldKey, const WaypointId_t& newKey)
{
    Broadcast([&](DatabaseListener_t& l) { l.OnWaypointKeyChanged(oldKey, newKey); });
}

void Broadcaster_t::NotifyWaypointsCleared()
{
    Broadcast([&](DatabaseListener_t& l) { l.OnWaypointsCleared(); });
}

void Broadcaster_t::NotifyWaypointErased(const WaypointId_t& key)
{
    Broadcast([&](DatabaseListener_t& l) { l.OnWaypointErased(key); });
}

void Broadcaster_t::NotifyWaypointInserted(const WaypointId_t& key, const Waypoint_t& waypoint)
{
    Broadcast([&](DatabaseListener_t& l) { l.OnWaypointInserted(key, waypoint); });
}

void Broadcaster_t::NotifyWaypointUpdated(const WaypointId_t& key, const Waypoint_t& waypoint)
{
    Broadcast([&](DatabaseListener_t& l) { l.OnWaypointUpdated(key, waypoint); });
}

void Broadcaster_t::NotifyVolumeReset()
{
    Broadcast([&](DatabaseListener_t& l) { l.OnVolumeReset(); });
}

void Broadcaster_t::NotifyVolumeUpdated(const Volume_t& volume)
{
    Broadcast([&](DatabaseListener_t& l) { l.OnVolumeUpdated(volume); });
}

void Broadcaster_t::NotifyTransactionBegins()
{
    Broadcast([&](DatabaseListener_t& l) { l.OnTransactionBegins(); });
}

void Broadcaster_t::NotifyTransactionComplete(std::uint32_t modifiedBits)
{
    Broadcast([&](DatabaseListener_t& l) { l.OnTransactionComplete(modifiedBits); });
}

} // namespace gdb
