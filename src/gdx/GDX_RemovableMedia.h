#pragma once
// A removable drive (a card reader, a USB stick) that carries the map image for handhelds that
// read their maps from such media. On Linux a drive is the mount point of a removable block
// device. The device writes the map image to, or reads user data from, one file on the drive
// behind a progress dialog whose worker does the work.

#include "dio/DIO_Thread.h"
#include "gdx/GDX_Device.h"
#include "tui/TUI_ProgressDlg.h"

#include <filesystem>
#include <memory>
#include <string>

namespace gdx {

// The folder "korvel" in the drive's root and the image "ztilesup.img" in it, each found
// whatever its letter case (the exact name first); names not there are the lower-case ones.
std::filesystem::path RemovableMediaFolder(const std::filesystem::path& drive);
std::filesystem::path RemovableMediaImagePath(const std::filesystem::path& drive);

class RemovableMedia_t : public Device_t {
public:
    RemovableMedia_t(const std::filesystem::path& drive, const std::string& displayName);
    ~RemovableMedia_t() override;

    const std::string& GetName() const override { return m_name; }
    // {0, 4, 23}.
    const std::set<int>& GetDataTypes() const override;
    // The worker decides what moves; the requested types are not passed on. A send replaces
    // the drive's map image by one built from the database's chosen maps.
    void Send(gdb::Database_t& database, const std::set<int>& types) override;
    gdb::Database_t* Receive(const std::set<int>& types) override;
    // The image already on the drive plus the drive's free space: a send replaces the image.
    // A drive that is not there or refuses access: glo::CommunicationsError_t, no text.
    std::uint64_t GetMapCapacity() override;

    const std::filesystem::path& GetDrive() const noexcept { return m_drive; }

private:
    void Transfer(int direction, gdb::Database_t& database);

    std::filesystem::path m_drive;
    std::string m_name;
    std::unique_ptr<gdb::Database_t> m_database;
};

class RemovableMediaXferDialog_t : public tui::ProgressDlg_t {
public:
    RemovableMediaXferDialog_t(int direction, const std::filesystem::path& workFile, gdb::Database_t& database,
                               const std::filesystem::path& drive);
    ~RemovableMediaXferDialog_t() override;

protected:
    // The base initialisation, the title, the status text, then the worker on this window.
    bool OnInitDialog() override;
    void StopWorker() override;

private:
    std::unique_ptr<dio::Thread_t> m_thread;
    int m_direction;
    std::filesystem::path m_workFile;
    gdb::Database_t* m_database;
    std::filesystem::path m_drive;
};

} // namespace gdx
