#include "jnl/JNL_Journal.h"

#include <iterator>

#include "glo/GLO_Exception.h"
#include "jnl/JNL_Database.h"

namespace jnl {

Journal_t::~Journal_t()
{
    try {
        Clear();
    } catch (...) {
        // The listener's failure cannot leave a destructor; the actions are freed anyway.
    }
}

void Journal_t::TellListener()
{
    if (m_listener != nullptr)
        m_listener->Changed(*this);
}

void Journal_t::Add(const Action_t& action)
{
    Add(std::unique_ptr<Action_t>(action.Clone()));
}

void Journal_t::Add(std::unique_ptr<Action_t> action)
{
    m_actions.push_back(std::move(action));
    TellListener();
}

void Journal_t::Clear()
{
    // The listener hears of every removal, as it heard of every addition.
    while (!m_actions.empty()) {
        m_actions.pop_back();
        TellListener();
    }
}

bool Journal_t::IsInsideTransaction() const
{
    return !m_actions.empty() && !m_actions.back()->IsTransactionEnd();
}

void Journal_t::Undo()
{
    if (m_actions.empty())
        return;
    for (;;) {
        glo::Verify(!m_actions.empty(), GLO_UNIT("JNL_Journal", 31));
        Action_t& last = *m_actions.back();
        last.Apply();
        const bool start = last.IsTransactionStart();
        m_actions.pop_back();
        TellListener();
        if (start)
            return;
    }
}

UndoJournal_t::UndoJournal_t(Database_t& database, JournalListener_t* listener)
    : Journal_t(listener), m_database(database), m_previous(database.GetJournal())
{
    m_database.SetJournal(this);
}

UndoJournal_t::~UndoJournal_t()
{
    m_database.SetJournal(m_previous);
    if (m_previous != nullptr && !m_actions.empty())
        HandOver();
    try {
        Clear();
    } catch (...) {
        // As for every journal: the listener's failure cannot leave a destructor.
    }
}

void UndoJournal_t::DropInnerStarts()
{
    glo::Verify(!m_actions.empty() && m_actions.front()->IsTransactionStart(), GLO_UNIT("JNL_Journal", 60));
    std::size_t kept = 1;
    for (std::size_t i = 1; i < m_actions.size(); ++i)
        if (!m_actions[i]->IsTransactionStart())
            m_actions[kept++] = std::move(m_actions[i]);
    m_actions.resize(kept);
}

void UndoJournal_t::AddAll(const Journal_t& other)
{
    for (const std::unique_ptr<Action_t>& action : other.m_actions)
        Add(*action);
}

void UndoJournal_t::HandOver() noexcept
{
    try {
        DropInnerStarts();
        // Room first: once it is there, moving the actions cannot fail, so the previous
        // journal never holds part of this unit of work.
        m_previous->m_actions.reserve(m_previous->m_actions.size() + m_actions.size());
    } catch (...) {
        return;
    }
    std::move(m_actions.begin(), m_actions.end(), std::back_inserter(m_previous->m_actions));
    m_actions.clear();
    try {
        m_previous->TellListener();
    } catch (...) {
        // The actions are in place; only the owner's notice failed.
    }
}

void UndoJournal_t::Rollback()
{
    if (m_actions.empty() || m_actions.back()->IsTransactionEnd())
        return;
    // The inverses are recorded nowhere; the current journal comes back also when an
    // inverse fails.
    struct Restore_t {
        Database_t& database;
        Journal_t* journal;
        ~Restore_t() { database.SetJournal(journal); }
    } restore{m_database, m_database.GetJournal()};
    m_database.SetJournal(nullptr);
    m_database.Undo(*this);
}

} // namespace jnl
