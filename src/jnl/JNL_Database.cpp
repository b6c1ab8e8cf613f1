/*
 * Runs a journal's undo while the database names that journal as the one under undo.
 */
#include "jnl/JNL_Database.h"

#include "glo/GLO_Exception.h"
#include "jnl/JNL_Journal.h"
#include "utl/UTL_Saver.h"

namespace jnl {

void Database_t::Undo(Journal_t& journal)
{
    GLO_VERIFY(&journal != m_journal);
    utl::Saver_t<Journal_t*> underUndo(m_journalUnderUndo, &journal);
    journal.Undo();
}

} // namespace jnl
