// A unit of work that fails at any step is rolled back to exactly the database it
// started from, and the journal of the caller does not change.

#include <functional>

#include <gtest/gtest.h>

#include "tests/gdb/GDB_DatabaseFixture.h"

using namespace gdbtest;

namespace {

struct InjectedFailure {};

// Fails once, at its n-th call (0: never).
class FailAt_t : public jnl::JournalListener_t {
public:
    explicit FailAt_t(int n) : m_n(n) {}
    int calls = 0;
    void Changed(jnl::Journal_t&) override { Step(); }
    void Step()
    {
        if (++calls == m_n)
            throw InjectedFailure();
    }

private:
    int m_n;
};

const gdb::Map_t West(1, "West", 1, "", "");
const gdb::Map_t East(2, "East", 1, "", "");

void Prepare(gdb::Database_t& db)
{
    db.InsertWaypoint(Key("P1"), Point(1));
    db.InsertWaypoint(Key("P2"), Point(2));
    db.InsertWaypoint(Key("FUEL", 3), Point(3));
    db.InsertRoute(Named("Base"), RouteOf({Key("P1"), Key("P2")}));
    db.InsertTrack(gdb::Name_t("Old"), TrackOf(3));
    db.InsertMap(West);
    db.EndTransaction();
}

// Every kind of change, with the cascades: a renamed route end, the active route's
// erasure with its non-user waypoints, the volume following the maps.
void Unit(gdb::Database_t& db, const std::function<void()>& step)
{
    db.InsertWaypoint(Key("A"), Point(10));
    step();
    db.InsertWaypoint(Key("B", 3), Point(11));
    step();
    db.InsertRoute(Automatic(), RouteOf({Key("A"), Key("FUEL", 3), Key("B", 3)}));
    step();
    db.UpdateWaypoint(Key("P1"), Point(20, "moved"));
    step();
    db.ChangeWaypointKey(Key("A"), Key("AA"));
    step();
    db.InsertTrack(gdb::Name_t("New"), TrackOf(2));
    step();
    db.InsertMap(East);
    step();
    db.InsertRt0(gdb::Rt0Entry_t(gdb::RouteId_t(gdb::Name_t("AA to B"), 1), 1));
    step();
    db.ChangeRouteKey(Named("Base"), Named("Main"));
    step();
    EXPECT_EQ(db.EraseRoute(Named("AA to B")), 1u);
    step();
    db.EraseTrack(gdb::Name_t("Old"));
    step();
    db.EraseMap(West);
    step();
    db.UpdateVolume(gdb::Volume_t("Mine", false));
    step();
}

struct UnitRun_t {
    gdb::Database_t db{"Unit", 10};
    jnl::Journal_t outer;
    std::string snapshot;
    std::vector<std::string> outerActions;
    int changesInUnit = 0;

    UnitRun_t()
    {
        db.SetJournal(&outer);
        Prepare(db);
        snapshot = Dump(db);
        outerActions = ActionNames(outer);
    }
    ~UnitRun_t() { db.SetJournal(nullptr); }

    // Runs the unit under an undo journal and rolls it back on failure; true when it failed.
    bool RunUnit(FailAt_t& journalOwner, const std::function<void()>& step)
    {
        jnl::UndoJournal_t undo(db, &journalOwner);
        try {
            Unit(db, step);
        } catch (const InjectedFailure&) {
            undo.Rollback();
            return true;
        }
        changesInUnit = journalOwner.calls;
        db.EndTransaction();
        return false;
    }
};

TEST(Rollback, AfterAFailureBetweenAnyTwoSteps)
{
    for (int failAt = 1;; ++failAt) {
        SCOPED_TRACE("failure after step " + std::to_string(failAt));
        UnitRun_t s;
        FailAt_t owner(0);
        FailAt_t steps(failAt);
        if (!s.RunUnit(owner, [&] { steps.Step(); }))
            break;
        EXPECT_EQ(Dump(s.db), s.snapshot);
        EXPECT_EQ(ActionNames(s.outer), s.outerActions);
        EXPECT_EQ(s.db.GetModifiedBits(), 0u);
    }
}

// The journal's owner fails while an action is being recorded: the recorded change is
// still made and the failure reaches the unit after it, so the journal and the
// database never disagree.
TEST(Rollback, AfterAFailureWhileAnyActionIsRecorded)
{
    int recorded = 0;
    {
        UnitRun_t s;
        FailAt_t counter(0);
        ASSERT_FALSE(s.RunUnit(counter, [] {}));
        recorded = s.changesInUnit;
    }
    ASSERT_GT(recorded, 20);
    for (int failAt = 1; failAt <= recorded; ++failAt) {
        SCOPED_TRACE("failure at journal change " + std::to_string(failAt));
        UnitRun_t s;
        FailAt_t owner(failAt);
        EXPECT_TRUE(s.RunUnit(owner, [] {}));
        EXPECT_EQ(Dump(s.db), s.snapshot);
        EXPECT_EQ(ActionNames(s.outer), s.outerActions);
    }
}

// Without a failure the whole unit reaches the caller's journal as one transaction,
// and one undo takes it back.
TEST(Rollback, AFinishedUnitIsUndoneInOneStep)
{
    UnitRun_t s;
    FailAt_t owner(0);
    ASSERT_FALSE(s.RunUnit(owner, [] {}));
    EXPECT_EQ(Dump(s.db), "W AA type 0 lat 10 '' symbol 18 time " +
                              std::to_string(s.db.GetWaypoints().begin()->second.GetTime().Get().Seconds()) +
                              "\n"
                              "W P1 type 0 lat 20 'moved' symbol 18 time " +
                              std::to_string(s.db.GetWaypoints().find(Key("P1"))->second.GetTime().Get().Seconds()) +
                              "\n"
                              "W P2 type 0 lat 2 '' symbol 18 time none\n"
                              "R Main auto 0 '': P1/0 P2/0\n"
                              "T New points 2\n"
                              "M 1/2 East\n"
                              "V 'Mine' auto 0\n");
    s.db.SetJournal(nullptr);
    s.db.Undo(s.outer);
    EXPECT_EQ(Dump(s.db), s.snapshot);
    EXPECT_EQ(ActionNames(s.outer), s.outerActions);
}

} // namespace
