/*
 * Implements the Pocket PC device on the desktop side. The user interface registers a panel
 * factory. The device creates its panel on first request and switches the panel's location list on
 * or off as the requested types gain or lose maps. Send and Receive both go through Transfer: it
 * picks the map location, which is needed only when maps are requested, then runs the modal
 * transfer dialog. That dialog starts the worker thread on a heap record holding the direction,
 * the scratch image path, the database, the types and the location.
 */
#include "gdx/GDX_PocketPD.h"

#include "gdb/GDB_Database.h"
#include "err/ERR_FatalDialog.h"
#include "gdx/GDX_DeviceDatabase.h"
#include "gdx/GDX_PpdXferThread.h"
#include "gdx/GDX_Settings.h"
#include "gdx/GDX_TransferKinds.h"
#include "glo/GLO_StringConv.h"
#include "glo/GLO_StringResource.h"
#include "ppd/PPD_Device.h"
#include "ppd/PPD_DeviceUtilities.h"
#include "tui/TUI_ProgressView.h"
#include "win/WIN_Locale.h"
#include "win/WIN_SmartTempFile.h"

namespace gdx {

namespace {

PpdPanelFactory_t& LocationPanelFactory()
{
    // A function-local static, so it exists before any factory is set and is shared by every
    // PocketPD_t.
    static PpdPanelFactory_t factory;
    return factory;
}

} // namespace

PpdPanelFactory_t SetPpdPanelFactory(PpdPanelFactory_t factory)
{
    // The current factory is moved out before the new one is moved in, so the caller gets back
    // exactly what was installed before.
    PpdPanelFactory_t previous = std::move(LocationPanelFactory());
    LocationPanelFactory() = std::move(factory);
    return previous;
}

bool RequestsMaps(const std::set<int>& types) { return TransferKindsOf(types).count(KindMaps) != 0; }

PocketPD_t::PocketPD_t(const std::string& name) : m_name(name) {}

PocketPD_t::~PocketPD_t() = default;

const std::set<int>& PocketPD_t::GetDataTypes() const
{
    static std::set<int> types;
    // Only a non-empty set counts as cached. With a library version above 110 the set stays empty,
    // so every call creates a device and asks again.
    if (types.empty()) {
        const std::unique_ptr<ppd::Device_t> device = ppd::CreateDevice();
        if (device->ApiVersion() <= 110)
            types = {0, 1, 3, 4, 5, 7, 8, 9, 23};
    }
    return types;
}

QWidget* PocketPD_t::GetSettingsPanel(const std::set<int>& requested, QWidget* parent)
{
    // HasSettings is RequestsMaps, so this call needs maps in the request. That is also why the
    // factory below is always told map mode.
    glo::Verify(HasSettings(requested), GLO_HERE);
    if (!m_panel) {
        glo::Verify(static_cast<bool>(LocationPanelFactory()), GLO_HERE);
        // The remembered location name lets the panel preselect the last choice.
        m_panel = LocationPanelFactory()(RequestsMaps(requested), GetSettings().PpdLocation.GetValue(), parent);
        glo::Verify(m_panel != nullptr, GLO_HERE);
        // The device dialog shows the panel without telling it the request: a new panel lists
        // the locations at once, so that a map send has its choice.
        UpdateSettingsPanel(requested, parent);
    }
    return m_panel->Widget();
}

void PocketPD_t::UpdateSettingsPanel(const std::set<int>& requested, QWidget*)
{
    glo::Verify(m_panel != nullptr, GLO_HERE);
    const bool maps = RequestsMaps(requested);
    // The panel is only switched when the mode changes. Repeated updates with the same request
    // neither re-read nor clear the locations.
    if (maps && !m_mapMode) {
        m_panel->Enable(true);
        m_mapMode = true;
    } else if (!maps && m_mapMode) {
        m_panel->Enable(false);
        m_mapMode = false;
    }
}

// Each call creates its own remote-call object, which is released when the temporary unique_ptr is
// destroyed.
std::uint32_t PocketPD_t::GetUnitId() { return ppd::CreateDevice()->GetUnitId(); }

std::uint64_t PocketPD_t::GetMapCapacity()
{
    if (!m_panel)
        return 0;
    const glo::Optional_t<ppd::OrbyStorageLocation_t> location = m_panel->GetChosenLocation();
    // The capacity is the location's room, or 0 when the panel has no location.
    return location.IsSet() ? location.Get().GetRoom() : 0;
}

glo::Optional_t<ppd::OrbyStorageLocation_t> PocketPD_t::ChooseLocation(const std::set<int>& types)
{
    // Returns no location when there is no panel or the types ask for no maps; the worker only
    // needs one for maps.
    if (!m_panel || !RequestsMaps(types))
        return {};
    glo::Optional_t<ppd::OrbyStorageLocation_t> location = m_panel->GetChosenLocation();
    if (!location.IsSet()) {
        tui::ShowMessageBox(glo::StringResource_t(8409, GLO_HERE).Format(m_name, GLO_HERE), 0, 0);
        throw IncompleteTransfer_t(GLO_HERE);
    }
    // The name is narrowed with the system locale before it is stored as "PpdLocation" for the
    // next panel.
    GetSettings().PpdLocation.Set(glo::ToNarrowString(location.Get().GetName(), GLO_HERE, win::SystemLocale()));
    return location;
}

void PocketPD_t::Send(gdb::Database_t& database, const std::set<int>& types) { Transfer(0, types, database); }

gdb::Database_t* PocketPD_t::Receive(const std::set<int>& types)
{
    // The old database is freed before the new one is made, so a pointer returned earlier is
    // invalid from here on.
    m_database.reset();
    m_database = NewDeviceDatabase();
    Transfer(1, types, *m_database);
    // The transaction is ended even when the worker stored nothing, before the database is handed
    // out.
    m_database->EndTransaction();
    return m_database.get();
}

void PocketPD_t::Transfer(std::uint32_t direction, const std::set<int>& types, gdb::Database_t& database)
{
    // The scratch file outlives the modal dialog, and so the worker too, because it is destroyed
    // only when Transfer returns.
    const win::SmartTempFile_t image(win::ApplicationTempFolder(), "tmp", 0);
    // The location is chosen before the dialog opens, so a missing choice ends the transfer
    // without starting a worker.
    const glo::Optional_t<ppd::OrbyStorageLocation_t> location = ChooseLocation(types);
    PpdXferDialog_t dialog(direction, image.GetName(), database, types, location);
    if (dialog.DoModal() != tui::IdOk)
        throw IncompleteTransfer_t(GLO_HERE);
}

PpdXferDialog_t::PpdXferDialog_t(std::uint32_t direction, const std::filesystem::path& imagePath,
                                 gdb::Database_t& database, const std::set<int>& types,
                                 const glo::Optional_t<ppd::OrbyStorageLocation_t>& location)
    : tui::ProgressDlg_t(0, 0, tui::TransferDialogTemplate, std::make_unique<err::FatalDialog_t>()),
      m_direction(direction), m_imagePath(imagePath), m_database(&database), m_types(types), m_location(location)
{
}

PpdXferDialog_t::~PpdXferDialog_t()
{
    // A destructor must not throw, so any failure while stopping the worker is swallowed.
    try {
        StopWorker();
    } catch (...) {
    }
}

bool PpdXferDialog_t::OnInitDialog()
{
    tui::ProgressDlg_t::OnInitDialog();
    SetTitle(glo::StringResource_t(m_direction == 0 ? 5731 : 5732, GLO_HERE));
    auto params = std::make_unique<PpdXferParams_t>(
        PpdXferParams_t{m_database, m_types, m_direction, m_imagePath, m_location});
    // The worker reports back to this window through dio::ProxyMessage.
    m_thread = std::make_unique<dio::Thread_t>(PpdTransferThreadEntry, Window(), dio::ProxyMessage, params.get(), false);
    // If the Thread_t constructor threw, the unique_ptr would still own the record and free it.
    params.release(); // the worker copies the record and frees it
    return false;
}

// Destroying the thread object is how the worker is stopped.
void PpdXferDialog_t::StopWorker() { m_thread.reset(); }

} // namespace gdx
