#pragma once
// The receiver database transfer dialogs: the progress dialog behind which the transfer worker
// moves a database to or from a receiver, with a check box that switches the receiver off once
// the transfer has finished and remembers that choice as the "TurnOff" setting. The serial and
// USB dialogs differ in the link they give the worker and open to switch the receiver off.

#include "dio/DIO_Thread.h"
#include "gdx/GDX_Device.h"
#include "gdx/GDX_GpsXferThread.h"
#include "gdx/GDX_TransferKinds.h"
#include "win/WIN_SmartTempFile.h"
#include "xfr/XFR_ProgressDlg.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace gdb {
class Database_t;
}

namespace gdx {

class GpsXferDialog_t : public xfr::ProgressDlg_t {
public:
    static constexpr std::uint32_t TurnOffCheckBox = 5851;

    // The kinds are transfer kinds (TransferKind_t).
    GpsXferDialog_t(int direction, const std::filesystem::path& workFile, gdb::Database_t& database,
                    const std::set<int>& kinds, bool turnOffAtEnd);
    ~GpsXferDialog_t() override;

    // The base's, then the receiver is switched off when the box is ticked.
    void SetDone() override;
    // A finished transfer stores the box as "TurnOff" and switches the receiver off when the
    // box was ticked after the end; then the base's.
    void OnCancel() override;

    // The user ticks or clears the box (the view calls it; tests play the user with it).
    void SetTurnOffChecked(bool checked);
    bool IsTurnOffChecked() const noexcept { return m_turnOffChecked; }
    bool IsTurnedOff() const noexcept { return m_turnedOff; }

protected:
    bool OnInitDialog() override;
    void StopWorker() override;
    // Opens a fresh link to the receiver and sends it the turn-off command; a receiver that
    // cannot be reached (a communication failure) is left as it is.
    virtual void TurnOffDevice() = 0;
    // The worker's record with the dialog's part filled in.
    std::unique_ptr<GpsXferParams_t> MakeParams() const;
    void StartWorker(std::unique_ptr<GpsXferParams_t> params);
    // Runs the exchange and swallows the communication failures.
    static void SendTurnOff(iol::Link_t& link);
    // The receiver is switched off when the box is ticked, at most once per dialog.
    void TurnOffOnceWhenChecked();

    std::unique_ptr<dio::Thread_t> m_thread;
    int m_direction;
    std::filesystem::path m_workFile;
    gdb::Database_t* m_database;
    std::set<int> m_kinds;
    bool m_turnOffAtEnd;
    bool m_turnOffChecked = false;
    bool m_turnedOff = false;
};

class SerialGpsXferDialog_t : public GpsXferDialog_t {
public:
    SerialGpsXferDialog_t(int direction, const std::filesystem::path& workFile, gdb::Database_t& database,
                          const std::set<int>& kinds, bool turnOffAtEnd, const std::string& portName,
                          std::uint32_t transferRate);

protected:
    bool OnInitDialog() override;
    void TurnOffDevice() override;

private:
    std::string m_portName;
    std::uint32_t m_transferRate;
};

class UsbGpsXferDialog_t : public GpsXferDialog_t {
public:
    UsbGpsXferDialog_t(int direction, const std::filesystem::path& workFile, gdb::Database_t& database,
                       const std::set<int>& kinds, bool turnOffAtEnd, const std::string& devicePath);

protected:
    bool OnInitDialog() override;
    void TurnOffDevice() override;

private:
    std::string m_devicePath;
};

// A receiver's image operation: the dialog run modally; one that does not end with OK is
// gdx::IncompleteTransfer_t at the caller's site (sourceFile, line).
template <class Dialog, class... Args>
void RunImageDialog(const char* sourceFile, int line, Args&&... args)
{
    Dialog dialog(std::forward<Args>(args)...);
    if (dialog.DoModal() != tui::IdOk)
        throw IncompleteTransfer_t(sourceFile, line);
}

// A receiver's database transfer: a work file of its own in the application's temporary
// folder (deleted however the dialog ends), the data types as transfer kinds, the dialog run
// modally; one that does not end with OK is gdx::IncompleteTransfer_t at (unit, line).
template <class Dialog, class... Link>
void RunDatabaseTransfer(const char* unit, int line, int direction, const std::set<int>& types,
                         gdb::Database_t& database, const Link&... link)
{
    const win::SmartTempFile_t workFile(win::ApplicationTempFolder(), "tmp", 0);
    Dialog dialog(direction, workFile.GetName(), database, TransferKindsOf(types), false, link...);
    if (dialog.DoModal() != tui::IdOk)
        throw IncompleteTransfer_t(unit, line);
}

} // namespace gdx
