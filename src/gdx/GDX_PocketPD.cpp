#include "gdx/GDX_PocketPD.h"

#include "gdb/GDB_Database.h"
#include "gdx/GDX_Settings.h"
#include "glo/GLO_StringConv.h"
#include "glo/GLO_StringResource.h"
#include "ppd/PPD_Device.h"
#include "ppd/PPD_DeviceUtilities.h"
#include "tui/TUI_ProgressView.h"
#include "win/WIN_Locale.h"

namespace gdx {

namespace {

constexpr const char* kUnit = "GDX_PocketPD";

PpdPanelFactory_t& Factory()
{
    static PpdPanelFactory_t factory;
    return factory;
}

} // namespace

PpdPanelFactory_t SetPpdPanelFactory(PpdPanelFactory_t factory)
{
    PpdPanelFactory_t previous = std::move(Factory());
    Factory() = std::move(factory);
    return previous;
}

bool RequestsMaps(const std::set<int>& types)
{
    return types.count(0) != 0 || types.count(4) != 0 || types.count(23) != 0;
}

PocketPD_t::PocketPD_t(const std::string& name) : m_name(name) {}

PocketPD_t::~PocketPD_t()
{
    m_panel.reset();
    m_database.reset();
}

const std::set<int>& PocketPD_t::GetDataTypes() const
{
    static std::set<int> types;
    if (types.empty()) {
        const std::unique_ptr<ppd::Device_t> device = ppd::CreateDevice();
        if (device->ApiVersion() <= 110)
            types = {0, 1, 3, 4, 5, 7, 8, 9, 23};
    }
    return types;
}

QWidget* PocketPD_t::GetSettingsPanel(const std::set<int>& requested, QWidget* parent)
{
    glo::Verify(HasSettings(requested), kUnit, __LINE__);
    if (!m_panel) {
        glo::Verify(static_cast<bool>(Factory()), kUnit, __LINE__);
        m_panel = Factory()(RequestsMaps(requested), GetSettings().PpdLocation.GetValue(), parent);
        glo::Verify(m_panel != nullptr, kUnit, __LINE__);
        // The device dialog shows the panel without telling it the request: a new panel lists
        // the locations at once, so that a map send has its choice.
        UpdateSettingsPanel(requested, parent);
    }
    return m_panel->Widget();
}

void PocketPD_t::UpdateSettingsPanel(const std::set<int>& requested, QWidget*)
{
    glo::Verify(m_panel != nullptr, kUnit, __LINE__);
    const bool maps = RequestsMaps(requested);
    if (maps && !m_mapMode) {
        m_panel->Enable(true);
        m_mapMode = true;
    } else if (!maps && m_mapMode) {
        m_panel->Enable(false);
        m_mapMode = false;
    }
}

std::uint32_t PocketPD_t::GetUnitId() { return ppd::CreateDevice()->GetUnitId(); }

std::uint64_t PocketPD_t::GetMapCapacity()
{
    if (!m_panel)
        return 0;
    const glo::Optional_t<ppd::OrbyStorageLocation_t> location = m_panel->GetChosenLocation();
    return location.IsSet() ? location.Get().GetRoom() : 0;
}

glo::Optional_t<ppd::OrbyStorageLocation_t> PocketPD_t::ChooseLocation(const std::set<int>& types)
{
    if (!m_panel || !RequestsMaps(types))
        return {};
    glo::Optional_t<ppd::OrbyStorageLocation_t> location = m_panel->GetChosenLocation();
    if (!location.IsSet()) {
        tui::ShowMessageBox(glo::StringResource_t(8409, kUnit, __LINE__).Format(m_name, kUnit, __LINE__), 0, 0);
        throw IncompleteTransfer_t(kUnit, __LINE__);
    }
    GetSettings().PpdLocation.Set(
        glo::ToNarrowString(location.Get().GetName(), kUnit, __LINE__, win::SystemLocale()));
    return location;
}

} // namespace gdx
