#pragma once
// The journal hooks of a database: where its changes are recorded, and the journal
// being undone while an undo runs.

namespace jnl {

class Journal_t;

class Database_t {
public:
    Database_t() = default;
    Database_t(const Database_t&) = delete;
    Database_t& operator=(const Database_t&) = delete;
    // Neither consults nor changes any journal.
    virtual ~Database_t() = default;

    // Null records nothing.
    void SetJournal(Journal_t* journal) { m_journal = journal; }
    Journal_t* GetJournal() const { return m_journal; }
    // Non-null only while Undo runs: operations tell an undo from a user change by it.
    Journal_t* GetJournalUnderUndo() const { return m_journalUnderUndo; }

    // Undoes the journal back to its last transaction start. The journal undone must
    // not be the current journal, or the inverses would be recorded into it.
    void Undo(Journal_t& journal);

private:
    Journal_t* m_journal = nullptr;
    Journal_t* m_journalUnderUndo = nullptr;
};

} // namespace jnl
