#pragma once
// The progress dialog of a data-card transfer: titled for a send or a receive, the programmer's
// name in its status line, and the worker that does the card work started on its window.

#include "dio/DIO_Thread.h"
#include "tui/TUI_ProgressDlg.h"

#include <filesystem>
#include <memory>
#include <set>
#include <string>

namespace gdb {
class Database_t;
}

namespace gdx {

class DcpXferDialog_t : public tui::ProgressDlg_t {
public:
    // direction 0 sends, anything else receives; `kinds` are the worker's transfer kinds.
    DcpXferDialog_t(int direction, const std::filesystem::path& workFile, gdb::Database_t& database,
                    const std::string& displayName, const std::string& devicePath, const std::set<int>& kinds);
    ~DcpXferDialog_t() override;

protected:
    bool OnInitDialog() override;
    void StopWorker() override;

private:
    std::unique_ptr<dio::Thread_t> m_thread;
    int m_direction;
    std::filesystem::path m_workFile;
    gdb::Database_t* m_database;
    std::string m_displayName;
    std::string m_devicePath;
    std::set<int> m_kinds;
};

} // namespace gdx
