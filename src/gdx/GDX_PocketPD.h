#pragma once
// A Pocket PC handheld running the maker's navigation application, reached through the
// handheld library's remote calls. Every operation makes its own remote-call object and
// releases it again. A map send goes into one of the handheld's storage locations, which the
// user picks in a settings panel; the user interface registers the factory that draws it.

#include "dio/DIO_Thread.h"
#include "gdx/GDX_Device.h"
#include "glo/GLO_Optional.h"
#include "ppd/PPD_OrbyStorageLocation.h"
#include "tui/TUI_ProgressDlg.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>

namespace gdx {

// The storage-location panel as the device sees it.
class PpdPanel_t {
public:
    virtual ~PpdPanel_t() = default;
    virtual QWidget* Widget() = 0;
    // True: reads the locations when there are none and lists them; false: empties and
    // disables the list and forgets the locations.
    virtual void Enable(bool enable) = 0;
    // The selected location when the list is enabled and has a selection, else the first;
    // none without locations.
    virtual glo::Optional_t<ppd::OrbyStorageLocation_t> GetChosenLocation() const = 0;
};
// (map mode, remembered location name, parent): the panel, its window a child of the parent.
using PpdPanelFactory_t = std::function<std::unique_ptr<PpdPanel_t>(bool, const std::string&, QWidget*)>;
// Installed by the user interface; returns the previous factory.
PpdPanelFactory_t SetPpdPanelFactory(PpdPanelFactory_t factory);

// Whether a request asks for maps: any data type that translates to the maps kind (0, 4 and 23).
bool RequestsMaps(const std::set<int>& types);

class PocketPD_t : public Device_t {
public:
    // The panel's template, also its control id in its parent.
    static constexpr std::uint32_t PanelTemplate = 8261;

    explicit PocketPD_t(const std::string& name);
    ~PocketPD_t() override;

    const std::string& GetName() const override { return m_name; }
    // {0, 1, 3, 4, 5, 7, 8, 9, 23} when the handheld library's version is at most 110; one
    // process-wide set, filled once. A failing remote call passes and leaves it empty.
    const std::set<int>& GetDataTypes() const override;
    bool HasSettings(const std::set<int>& requested) const override { return RequestsMaps(requested); }
    bool HasSettingsForType(const int& type) const override { return RequestsMaps({type}); }
    // Made on the first call (by the registered factory, in map mode, remembering "PpdLocation")
    // with its location list switched on; later calls give the same.
    QWidget* GetSettingsPanel(const std::set<int>& requested, QWidget* parent) override;
    // Switches the location list on when maps became requested, off when they no longer are.
    void UpdateSettingsPanel(const std::set<int>& requested, QWidget* parent) override;
    std::uint32_t GetUnitId() override;
    // The chosen location's free and reclaimable bytes; 0 without a panel or a location.
    std::uint64_t GetMapCapacity() override;
    // The Pocket PC transfer behind its dialog (direction 0); gdx::IncompleteTransfer_t unless
    // the dialog ends with OK.
    void Send(gdb::Database_t& database, const std::set<int>& types) override;
    // Into a new database that the device keeps until the next receive.
    gdb::Database_t* Receive(const std::set<int>& types) override;

    // The location a map send goes to: the panel's choice (remembered as "PpdLocation").
    // Without one, string 8409 and gdx::IncompleteTransfer_t.
    glo::Optional_t<ppd::OrbyStorageLocation_t> ChooseLocation(const std::set<int>& types);

private:
    void Transfer(std::uint32_t direction, const std::set<int>& types, gdb::Database_t& database);

    std::string m_name;
    std::unique_ptr<gdb::Database_t> m_database;
    std::unique_ptr<PpdPanel_t> m_panel;
    bool m_mapMode = false;
};

class PpdXferDialog_t : public tui::ProgressDlg_t {
public:
    PpdXferDialog_t(std::uint32_t direction, const std::filesystem::path& imagePath, gdb::Database_t& database,
                    const std::set<int>& types, const glo::Optional_t<ppd::OrbyStorageLocation_t>& location);
    ~PpdXferDialog_t() override;

protected:
    // The base initialisation, the title (string 5731 or 5732), then the worker on this window.
    bool OnInitDialog() override;
    void StopWorker() override;

private:
    std::unique_ptr<dio::Thread_t> m_thread;
    std::uint32_t m_direction;
    std::filesystem::path m_imagePath;
    gdb::Database_t* m_database;
    std::set<int> m_types;
    glo::Optional_t<ppd::OrbyStorageLocation_t> m_location;
};

} // namespace gdx
