/*
 * Runs a data-card transfer's progress dialog: on opening it takes its title from the direction,
 * shows the programmer's name and starts the worker thread on its window with a heap record of the
 * transfer's settings; stopping the worker destroys the thread object.
 */
#include "gdx/GDX_DcpXferDialog.h"

#include "gdx/GDX_DcpXferThread.h"
#include "glo/GLO_StringResource.h"

namespace gdx {

DcpXferDialog_t::DcpXferDialog_t(int direction, const std::filesystem::path& workFile, gdb::Database_t& database,
                                 const std::string& displayName, const std::string& devicePath,
                                 const std::set<int>& kinds)
    : tui::ProgressDlg_t(0, 0, tui::TransferDialogTemplate, std::make_unique<err::FatalDialog_t>()),
      m_direction(direction), m_workFile(workFile), m_database(&database), m_displayName(displayName),
      m_devicePath(devicePath), m_kinds(kinds)
{
}

DcpXferDialog_t::~DcpXferDialog_t()
{
    // A destructor must not throw, so any failure while stopping the worker is swallowed here.
    try {
        StopWorker();
    } catch (...) {
    }
}

bool DcpXferDialog_t::OnInitDialog()
{
    tui::ProgressDlg_t::OnInitDialog();
    SetTitle(glo::StringResource_t(m_direction == 0 ? 5731 : 5732, GLO_HERE));
    SetItemText(tui::ItemStatusText, m_displayName);
    auto params = std::make_unique<DcpXferParams_t>(
        DcpXferParams_t{m_devicePath, m_database, m_direction, m_workFile, m_kinds});
    m_thread = std::make_unique<dio::Thread_t>(DcpTransferThreadEntry, Window(), dio::ProxyMessage, params.get(),
                                               false);
    // Released only once the thread object exists: if its constructor throws, `params` still frees
    // the record.
    params.release(); // the worker copies the record and frees it
    return false;
}

// Destroying the thread object is what joins the worker, as the transfer code relies on for its
// monitor.
void DcpXferDialog_t::StopWorker() { m_thread.reset(); }

} // namespace gdx
