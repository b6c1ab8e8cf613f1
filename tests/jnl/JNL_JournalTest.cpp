/*
 * Checks that a database records each change as an action in the journal set by SetJournal,
 * bracketed by Start and End markers. A journal listener is told once for every action added or
 * removed. Undo applies inverses back to the last Start as one transaction and drops what it
 * undid. UndoJournal_t installs itself as the database's journal for its scope: Rollback undoes an
 * unfinished transaction there, and at scope end it passes its actions on to the previous journal
 * as one unit, or passes none.
 */
#include <gtest/gtest.h>

#include "tests/gdb/GDB_DatabaseFixture.h"

using namespace gdbtest;
using Names = std::vector<std::string>;

namespace {

// Counts every Changed notice, and throws on it while fail is set, so that tests can see how the
// journal behaves when its owner fails.
class CountingListener_t : public jnl::JournalListener_t {
public:
    int calls = 0;
    bool fail = false;
    void Changed(jnl::Journal_t&) override
    {
        ++calls;
        if (fail)
            throw glo::Exception_t("Owner", 1, "owner broke");
    }
};

TEST(Journal, TransactionMarkersBracketTheChanges)
{
    gdb::Database_t db("Unit", 10);
    db.BeginTransaction();  // no journal: only the notice
    jnl::Journal_t journal;
    db.SetJournal(&journal);
    db.InsertWaypoint(Key("A"), Point(1));
    db.InsertWaypoint(Key("B"), Point(1));
    // The Start marker comes before the first insert even though BeginTransaction ran before the
    // journal was set.
    EXPECT_EQ(ActionNames(journal), (Names{"Start", "WptInsert", "WptInsert"}));
    EXPECT_TRUE(journal.IsInsideTransaction());
    db.EndTransaction();
    // The second EndTransaction adds no second End marker.
    db.EndTransaction();
    EXPECT_EQ(ActionNames(journal), (Names{"Start", "WptInsert", "WptInsert", "End"}));
    EXPECT_FALSE(journal.IsInsideTransaction());
    db.SetJournal(nullptr);
    jnl::Journal_t empty;
    db.SetJournal(&empty);
    // Ending when no transaction is open leaves a new journal untouched.
    db.EndTransaction();
    EXPECT_TRUE(empty.IsEmpty());
    db.SetJournal(nullptr);
}

// The listener follows the action list change by change: one notice per action added and one per
// action removed, also when a clear removes several at once.
TEST(Journal, TheListenerHearsOfEveryActionAddedAndRemoved)
{
    gdb::Database_t db("Unit", 10);
    CountingListener_t owner;
    jnl::Journal_t journal(&owner);
    db.SetJournal(&journal);
    db.InsertWaypoint(Key("A"), Point(1));
    db.InsertWaypoint(Key("B"), Point(1));
    db.EndTransaction();
    ASSERT_EQ(journal.Size(), 4u);
    EXPECT_EQ(owner.calls, 4);
    journal.Clear();
    EXPECT_TRUE(journal.IsEmpty());
    // Clearing four actions gives four more notices: 4 + 4 = 8.
    EXPECT_EQ(owner.calls, 8);
    journal.Clear(); // nothing to remove: nothing to tell
    EXPECT_EQ(owner.calls, 8);

    // A failing listener stops the clear after the action it was told of.
    db.InsertWaypoint(Key("C"), Point(1));
    db.EndTransaction();
    owner.fail = true;
    // C leaves Start, WptInsert, End. The clear removes End, then the listener throws, so Start
    // and WptInsert remain.
    EXPECT_THROW(journal.Clear(), glo::Exception_t);
    EXPECT_EQ(ActionNames(journal), (Names{"Start", "WptInsert"}));
    owner.fail = false;
    db.SetJournal(nullptr);
}

TEST(Journal, UndoRunsBackToTheLastStartAsOneTransaction)
{
    gdb::Database_t db("Unit", 10);
    jnl::Journal_t journal;
    db.SetJournal(&journal);
    db.InsertWaypoint(Key("A"), Point(1));
    db.EndTransaction();
    const std::string afterFirst = Dump(db);
    db.InsertWaypoint(Key("B"), Point(2));
    db.UpdateWaypoint(Key("A"), Point(5, "moved"));
    db.EndTransaction();
    // The journal is detached first: undoing the current journal asserts, as a later test shows.
    db.SetJournal(nullptr);
    LogListener_t listener;
    db.GetBroadcaster().AddListener(&listener);

    db.Undo(journal);
    EXPECT_EQ(Dump(db), afterFirst);
    EXPECT_EQ(ActionNames(journal), (Names{"Start", "WptInsert", "End"}));
    // The inverses run in reverse order, update A before erase B, and only one transaction
    // completes.
    EXPECT_EQ(listener.log, (Names{"WaypointUpdated A", "WaypointErased B", "TransactionComplete 1"}));
    EXPECT_EQ(db.GetJournalUnderUndo(), nullptr);
    db.Undo(journal);
    EXPECT_TRUE(db.GetWaypoints().empty());
    EXPECT_TRUE(journal.IsEmpty());
    // An empty journal leaves the database and the journal unchanged.
    db.Undo(journal);  // nothing left: nothing happens
}

// The action whose inverse fails stays in the journal, so the undo can be tried again.
TEST(Journal, AFailingInverseKeepsItsAction)
{
    gdb::Database_t db("Unit", 10);
    db.InsertWaypoint(Key("A"), Point(1));
    jnl::Journal_t journal;
    db.SetJournal(&journal);
    db.EraseWaypoint(Key("A"));
    db.EndTransaction();
    db.SetJournal(nullptr);
    // Key "a" clashes with "A", so re-inserting A during the undo fails with KeyExists_t.
    db.InsertWaypoint(Key("a"), Point(9));

    EXPECT_THROW(db.Undo(journal), gdb::KeyExists_t);
    EXPECT_EQ(ActionNames(journal), (Names{"Start", "WptErase"}));
    EXPECT_EQ(db.GetJournalUnderUndo(), nullptr);
    db.EraseWaypoint(Key("a"));
    db.Undo(journal);
    EXPECT_TRUE(journal.IsEmpty());
    // Once "a" is removed, the retried undo brings A back at its original latitude.
    EXPECT_EQ(db.GetWaypoints().begin()->second.GetPosition().GetLatitude(), 1);
}

TEST(Journal, UndoGuardsItsPreconditions)
{
    gdb::Database_t db("Unit", 10);
    jnl::Journal_t journal;
    db.SetJournal(&journal);
    db.InsertWaypoint(Key("A"), Point(1));
    // The current journal would record the inverses into itself.
    EXPECT_THROW(db.Undo(journal), glo::Assert_t);
    // The failed Undo left both actions in the journal.
    EXPECT_EQ(journal.Size(), 2u);
    db.SetJournal(nullptr);

    jnl::Journal_t noStart;
    // A journal with no Start marker makes Undo assert inside JNL_Journal.
    noStart.Add(gdb::WptInsert_t(db, Key("A")));
    try {
        db.Undo(noStart);
        ADD_FAILURE();
    } catch (const glo::Assert_t& failure) {
        EXPECT_STREQ(failure.GetSourceFile(), "JNL_Journal");
        EXPECT_EQ(failure.GetLine(), 31);
    }
}

TEST(UndoJournal, RollbackUndoesAnUnfinishedTransactionAndRecordsNothing)
{
    gdb::Database_t db("Unit", 10);
    jnl::Journal_t outer;
    db.SetJournal(&outer);
    LogListener_t listener;
    {
        jnl::UndoJournal_t undo(db);
        // Construction makes the UndoJournal_t the database's journal; leaving the scope restores
        // outer.
        EXPECT_EQ(db.GetJournal(), &undo);
        db.InsertWaypoint(Key("A"), Point(1));
        db.InsertRoute(Named("R"), RouteOf({Key("A")}));
        // The listener is added after the inserts, so it logs only the rollback: the route is
        // erased before the waypoint, in one transaction.
        db.GetBroadcaster().AddListener(&listener);
        undo.Rollback();
        EXPECT_TRUE(undo.IsEmpty());
        EXPECT_EQ(db.GetJournal(), &undo);
    }
    EXPECT_EQ(listener.log, (Names{"RouteErased R", "WaypointErased A", "TransactionComplete 3"}));
    EXPECT_EQ(Dump(db), "V '' auto 1\n");
    EXPECT_TRUE(outer.IsEmpty());
    EXPECT_EQ(db.GetJournal(), &outer);

    {
        jnl::UndoJournal_t undo(db);
        db.InsertWaypoint(Key("A"), Point(1));
        db.EndTransaction();
        // After EndTransaction, Rollback does nothing, and the three actions are handed to outer
        // at scope end.
        undo.Rollback();  // finished: nothing happens
        EXPECT_EQ(undo.Size(), 3u);
    }
    EXPECT_EQ(ActionNames(outer), (Names{"Start", "WptInsert", "End"}));
    db.SetJournal(nullptr);
}

TEST(UndoJournal, HandsItsActionsOverAsOneTransaction)
{
    gdb::Database_t db("Unit", 10);
    jnl::Journal_t outer;
    db.SetJournal(&outer);
    db.InsertWaypoint(Key("A"), Point(1));
    db.EndTransaction();
    const std::string before = Dump(db);
    {
        jnl::UndoJournal_t undo(db);
        db.InsertWaypoint(Key("B"), Point(1));
        db.EndTransaction();
        db.InsertWaypoint(Key("C"), Point(1));
        db.EndTransaction();
    }
    // The second nested Start is not passed on, so one Undo of outer reaches back past both B and
    // C.
    EXPECT_EQ(ActionNames(outer), (Names{"Start", "WptInsert", "End", "Start", "WptInsert", "End", "WptInsert", "End"}));
    db.SetJournal(nullptr);
    db.Undo(outer);
    EXPECT_EQ(Dump(db), before);
}

// The outer journal gets all of the nested unit or nothing of it.
TEST(UndoJournal, TheHandOverIsAllOrNothing)
{
    gdb::Database_t db("Unit", 10);
    CountingListener_t owner;
    jnl::Journal_t outer(&owner);
    db.SetJournal(&outer);
    {
        jnl::UndoJournal_t undo(db);
        db.InsertWaypoint(Key("A"), Point(1));
        db.InsertWaypoint(Key("B"), Point(1));
        db.EndTransaction();
        // The listener fails during the hand-over at scope end, yet outer receives all four
        // actions and no exception leaves the scope.
        owner.fail = true;
    }
    EXPECT_EQ(ActionNames(outer), (Names{"Start", "WptInsert", "WptInsert", "End"}));
    owner.fail = false;
    {
        jnl::UndoJournal_t undo(db);
        // Without a leading Start, nothing is handed over, and outer keeps its four actions.
        undo.Add(gdb::WptInsert_t(db, Key("X")));  // no start marker first
    }
    EXPECT_EQ(outer.Size(), 4u);
    db.SetJournal(nullptr);
}

} // namespace
