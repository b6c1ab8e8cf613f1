/*
 * Sends and receives through a modal transfer dialog that is given a fresh temporary work file.
 * Map capacity is measured by opening the card read-only. Any dialog result other than OK is
 * IncompleteTransfer_t.
 */
#include "gdx/GDX_DataCardProgrammer.h"

#include "gdb/GDB_Database.h"
#include "gdx/GDX_DcpMedia.h"
#include "gdx/GDX_DcpXferDialog.h"
#include "gdx/GDX_DeviceDatabase.h"
#include "gdx/GDX_TransferKinds.h"
#include "thr/THR_Event.h"
#include "usb/USB_Exception.h"
#include "win/WIN_SmartTempFile.h"

namespace gdx {

DataCardProgrammer_t::DataCardProgrammer_t(const std::string& displayName, const std::string& devicePath)
    : m_name(displayName), m_devicePath(devicePath)
{
}

DataCardProgrammer_t::~DataCardProgrammer_t() = default;

const std::set<int>& DataCardProgrammer_t::GetDataTypes() const
{
    static const std::set<int> types{0, 1, 2, 3, 4, 5, 6, 7, 23};
    return types;
}

void DataCardProgrammer_t::Send(gdb::Database_t& database, const std::set<int>& types)
{
    Transfer(0, database, TransferKindsOf(types));
}

gdb::Database_t* DataCardProgrammer_t::Receive(const std::set<int>& types)
{
    // The earlier database is freed before the new one is made, so a pointer from an earlier
    // Receive is no longer valid.
    m_database.reset();
    m_database = NewDeviceDatabase();
    // Direction 1 receives into the database; Send passes 0.
    Transfer(1, *m_database, TransferKindsOf(types));
    m_database->EndTransaction();
    return m_database.get();
}

std::uint64_t DataCardProgrammer_t::GetMapCapacity()
{
    // Nothing cancels the measurement.
    thr::Event_t never(true, false);
    try {
        // Opened read-only; only its size is read.
        DcpMedia_t media(m_devicePath, never, true);
        return media.GetSize();
    } catch (const usb::EzUsbDeviceError_t& failure) {
        // The USB failure becomes a communications error that keeps its text.
        throw glo::CommunicationsError_t(GLO_HERE, failure.what());
    }
}

void DataCardProgrammer_t::Transfer(int direction, gdb::Database_t& database, const std::set<int>& kinds)
{
    // The work file lives until the dialog returns.
    const win::SmartTempFile_t workFile(win::ApplicationTempFolder(), "tmp", 0);
    DcpXferDialog_t dialog(direction, workFile.GetName(), database, m_name, m_devicePath, kinds);
    if (dialog.DoModal() != tui::IdOk)
        throw IncompleteTransfer_t(GLO_UNIT("GDX_DataCardProgrammer", 70));
}

} // namespace gdx
