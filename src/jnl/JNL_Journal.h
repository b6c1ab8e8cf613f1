#pragma once
// Journals of recorded database changes, and the undo journal that collects the
// changes of one unit of work and hands them to the journal installed before it.

#include <cstddef>
#include <memory>
#include <vector>

#include "jnl/JNL_Action.h"

namespace jnl {

class Database_t;
class Journal_t;

class JournalListener_t {
public:
    virtual ~JournalListener_t() = default;
    // Told after every change of the journal's action list.
    virtual void Changed(Journal_t& journal) = 0;
};

class Journal_t {
public:
    explicit Journal_t(JournalListener_t* listener = nullptr) : m_listener(listener) {}
    Journal_t(const Journal_t&) = delete;
    Journal_t& operator=(const Journal_t&) = delete;
    // Clears; a failure of the listener is ignored.
    virtual ~Journal_t();

    // Appends a clone of the action (the caller keeps its own) and tells the listener.
    void Add(const Action_t& action);
    // Appends the action itself and tells the listener; when the append fails the action goes.
    void Add(std::unique_ptr<Action_t> action);
    // Deletes every action, newest first, telling the listener after each. A listener that
    // fails stops the clearing there: the older actions stay.
    void Clear();
    // True when the journal has actions and the last one is no transaction end.
    bool IsInsideTransaction() const;
    // Applies the inverses from the newest action back to the last transaction
    // start, which is applied last. Each action leaves the journal only once its
    // inverse has succeeded, so a failing inverse keeps it for another try.
    void Undo();

    std::size_t Size() const { return m_actions.size(); }
    bool IsEmpty() const { return m_actions.empty(); }
    const Action_t& At(std::size_t index) const { return *m_actions.at(index); }
    void SetListener(JournalListener_t* listener) { m_listener = listener; }

protected:
    void TellListener();
    friend class UndoJournal_t;

    std::vector<std::unique_ptr<Action_t>> m_actions;

private:
    JournalListener_t* m_listener;
};

// Installed on a database for the length of one operation. When it goes, it puts the
// previous journal back and moves its own actions there as one transaction.
class UndoJournal_t : public Journal_t {
public:
    UndoJournal_t(Database_t& database, JournalListener_t* listener = nullptr);
    ~UndoJournal_t() override;

    // The first action must be a transaction start ("JNL_Journal", line 60); every
    // later start is removed, the end markers stay.
    void DropInnerStarts();
    // Adds clones of the other journal's actions in order.
    void AddAll(const Journal_t& other);
    // Undoes an unfinished transaction without recording the inverses anywhere.
    void Rollback();

private:
    // All or nothing: the previous journal receives every action or none.
    void HandOver() noexcept;

    Database_t& m_database;
    Journal_t* m_previous;
};

} // namespace jnl
