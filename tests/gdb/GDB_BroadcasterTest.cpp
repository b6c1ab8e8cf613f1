/*
 * Exercises the database's broadcaster with listeners that throw, that change the database from
 * inside a notice, or that edit the listener list mid-broadcast, and checks each time that the
 * change itself, the journal and the other listeners are unaffected. A failure thrown by a
 * listener goes to a replaceable log function, which the first test points at Capture and restores
 * at its end; the other tests use the database's own waypoint insert as the notice that sets
 * things off.
 */
#include <gtest/gtest.h>

#include "GDB_DatabaseFixture.h"

using namespace gdbtest;

namespace {

// Filled by Capture; it outlives each test, so the test that reads it clears it first.
std::vector<std::string> g_logged;

void Capture(const char* message) { g_logged.push_back(message); }

// Throws only from its insert notice; every other notice comes from LogListener_t and is logged as
// usual.
class FailingListener_t : public LogListener_t {
    void OnWaypointInserted(const gdb::WaypointId_t&, const gdb::Waypoint_t&) override
    {
        throw glo::Exception_t("Viewer", 12, "viewer broke");
    }
};

// A listener that changes the database from a notice.
class MeddlingListener_t : public gdb::DatabaseListener_t {
public:
    explicit MeddlingListener_t(gdb::Database_t& db) : m_db(db) {}
    std::string failure;

    void OnWaypointInserted(const gdb::WaypointId_t& key, const gdb::Waypoint_t&) override
    {
        // Only the insert of A meddles; without this guard the later insert of C would again try
        // to insert B from inside its notice.
        if (key.GetName().GetText() != "A")
            return;
        try {
            m_db.InsertWaypoint(Key("B"), Point(2));
        } catch (const glo::Assert_t& assertion) {
            // The assertion is caught here, inside the notice, so the outer InsertWaypoint returns
            // normally; the test then compares the source file and position the assertion reports.
            failure = std::string(assertion.GetSourceFile()) + " " + std::to_string(assertion.GetLine());
        }
    }

private:
    gdb::Database_t& m_db;
};

class RemovingListener_t : public LogListener_t {
public:
    gdb::Broadcaster_t* broadcaster = nullptr;
    gdb::DatabaseListener_t* victim = nullptr;
    void OnWaypointInserted(const gdb::WaypointId_t& key, const gdb::Waypoint_t& w) override
    {
        // Logs first, then removes the victim and re-adds itself while the broadcast is still
        // running.
        LogListener_t::OnWaypointInserted(key, w);
        broadcaster->RemoveListener(victim);
        // The remover's log must still hold exactly one line per insert, so re-adding a listener
        // that is already registered does not double its notices.
        broadcaster->AddListener(this);
    }
};

TEST(Broadcaster, AFailingListenerIsLoggedAndTheChangeAndTheOtherListenersStand)
{
    g_logged.clear();
    // Returns the previous log function so it can be put back at the end; EXPECT failures do not
    // stop the test, so the restore always runs.
    const gdb::ListenerFailureLog_t previous = gdb::SetListenerFailureLog(&Capture);
    gdb::Database_t db("Unit", 10);
    jnl::Journal_t journal;
    db.SetJournal(&journal);
    FailingListener_t failing;
    LogListener_t first, second;
    db.GetBroadcaster().AddListener(&first);
    db.GetBroadcaster().AddListener(&failing);
    db.GetBroadcaster().AddListener(&second);

    EXPECT_NO_THROW(db.InsertWaypoint(Key("A"), Point(1)));
    EXPECT_TRUE(db.HasWaypoint(gdb::Name_t("A")));
    EXPECT_EQ(ActionNames(journal), (std::vector<std::string>{"Start", "WptInsert"}));
    EXPECT_EQ(first.log, std::vector<std::string>{"WaypointInserted A"});
    EXPECT_EQ(second.log, std::vector<std::string>{"WaypointInserted A"});
    // The failure is written as source(line): message from the values the listener threw, and the
    // listener after the failing one is still told.
    EXPECT_EQ(g_logged, std::vector<std::string>{"Viewer(12): viewer broke"});
    gdb::SetListenerFailureLog(previous);
    db.SetJournal(nullptr);
}

TEST(Broadcaster, AChangeFromInsideANoticeFailsBeforeItChangesAnything)
{
    gdb::Database_t db("Unit", 10);
    jnl::Journal_t journal;
    db.SetJournal(&journal);
    MeddlingListener_t meddler(db);
    db.GetBroadcaster().AddListener(&meddler);

    db.InsertWaypoint(Key("A"), Point(1));
    // The expected text names the broadcaster's source and the position of its assertion, showing
    // that a change from inside a notice is refused there, before B is stored or recorded.
    EXPECT_EQ(meddler.failure, "GDB_Broadcaster 920");
    EXPECT_FALSE(db.HasWaypoint(gdb::Name_t("B")));
    EXPECT_EQ(ActionNames(journal), (std::vector<std::string>{"Start", "WptInsert"}));
    // The refused change must not leave the broadcaster marked busy, or the next insert would be
    // refused too.
    EXPECT_FALSE(db.GetBroadcaster().IsBusy());
    // The broadcaster works on afterwards.
    db.InsertWaypoint(Key("C"), Point(1));
    EXPECT_EQ(db.GetWaypoints().size(), 2u);
    db.SetJournal(nullptr);
}

TEST(Broadcaster, ListenersChangedDuringABroadcastChangeWhenItEnds)
{
    gdb::Database_t db("Unit", 10);
    RemovingListener_t remover;
    LogListener_t victim;
    remover.broadcaster = &db.GetBroadcaster();
    remover.victim = &victim;
    db.GetBroadcaster().AddListener(&remover);
    db.GetBroadcaster().AddListener(&victim);

    db.InsertWaypoint(Key("A"), Point(1));
    db.InsertWaypoint(Key("B"), Point(1));
    EXPECT_EQ(remover.log, (std::vector<std::string>{"WaypointInserted A", "WaypointInserted B"}));
    // Removed during the first notice: told at most that one, never again.
    EXPECT_LE(victim.log.size(), 1u);
    for (const std::string& line : victim.log)
        EXPECT_EQ(line, "WaypointInserted A");
}

TEST(Broadcaster, TransactionNoticesAndTheSwitch)
{
    gdb::Database_t db("Unit", 10);
    LogListener_t listener(true);
    db.GetBroadcaster().AddListener(&listener);
    db.BeginTransaction();
    db.InsertWaypoint(Key("A"), Point(1));
    db.EndTransaction();
    // Two begins: one for BeginTransaction and one sent by the insert itself; the completion
    // carries 1, the waypoint bit, and ending the transaction clears the modified bits.
    EXPECT_EQ(listener.log, (std::vector<std::string>{"TransactionBegins", "TransactionBegins", "WaypointInserted A",
                                                      "TransactionComplete 1"}));
    EXPECT_EQ(db.GetModifiedBits(), 0u);
    listener.log.clear();
    // With broadcasting switched off the insert still happens, but no listener hears of it.
    db.GetBroadcaster().Enable(false);
    db.InsertWaypoint(Key("B"), Point(1));
    EXPECT_TRUE(listener.log.empty());
}

} // namespace
