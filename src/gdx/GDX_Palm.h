#pragma once
// A Palm handheld, reached only through the Palm desktop's synchronisation software: a send
// queues the map image for one synchronisation user's handheld or for one of its storage cards;
// a receive reads the data file the track conduit keeps for that user. Discovery makes one
// device per synchronisation user. The settings panel is drawn by the user interface, which
// registers a factory for it; the device only gives it the locations and reads the choice.

#include "dio/DIO_Thread.h"
#include "gdx/GDX_Device.h"
#include "glo/GLO_Optional.h"
#include "plm/PLM_Utilities.h"
#include "tui/TUI_ProgressDlg.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace gdx {

// The install locations a panel lists: the handheld (string 8116) first, then the user's cards
// by name, and the entry to select: the one whose whole text is the remembered location without
// regard to case, else the first.
struct PalmLocations_t {
    std::vector<std::string> entries;
    std::size_t selected = 0;
};
PalmLocations_t PalmLocationChoices(const plm::CardList_t& cards, const std::string& remembered);

// The panel as the device sees it.
class PalmPanel_t {
public:
    virtual ~PalmPanel_t() = default;
    virtual QWidget* Widget() = 0;
    // The selected entry's text; absent when nothing is selected or the list is gone.
    virtual glo::Optional_t<std::string> Selection() const = 0;
};
using PalmPanelFactory_t = std::function<std::unique_ptr<PalmPanel_t>(const PalmLocations_t&, QWidget* parent)>;
// Installed by the user interface; returns the previous factory.
PalmPanelFactory_t SetPalmPanelFactory(PalmPanelFactory_t factory);

class Palm_t : public Device_t {
public:
    explicit Palm_t(const std::string& userName);
    ~Palm_t() override;

    // String 8402, " (", the user name, ")".
    const std::string& GetName() const override { return m_name; }
    // Rebuilt on every call with the libraries loaded: {0}, 7 with the track conduit, 15 with
    // the flight-log conduit, 8 and 9 with the status conduit and then 16 and 17 with the
    // region-transfer conduit as well. One process-wide set, refilled.
    const std::set<int>& GetDataTypes() const override;
    bool HasSettings(const std::set<int>& requested) const override { return requested.count(0) != 0; }
    bool HasSettingsForType(const int& type) const override { return type == 0; }
    // Made on the first call by the registered factory (glo::Assert_t without one, or without
    // type 0 requested) with the locations of PalmLocationChoices; later calls give the same.
    QWidget* GetSettingsPanel(const std::set<int>& requested, QWidget* parent) override;
    // Queues the map image at the panel's chosen location (remembered as "PalmLocation"),
    // the handheld when there is no panel or no choice; gdx::IncompleteTransfer_t unless the
    // transfer dialog ends with OK.
    void Send(gdb::Database_t& database, const std::set<int>& types) override;
    // The track conduit's data file of the user ("FileName" of section "TrackConduit"), merged
    // into a new database. A file of a newer format: string 8408 and IncompleteTransfer_t; a
    // damaged one leaves the database empty; an empty database: string 5762 with 5769 and
    // IncompleteTransfer_t.
    gdb::Database_t* Receive(const std::set<int>& types) override;
    // The "UnitId" of the user's status document; any failure on the way is
    // glo::CommunicationsError_t with its text.
    std::uint32_t GetUnitId() override;

    const std::string& GetUserName() const noexcept { return m_userName; }

private:
    std::string m_name;
    std::string m_userName;
    std::unique_ptr<gdb::Database_t> m_database;
    std::unique_ptr<PalmPanel_t> m_panel;
};

class PalmXferDialog_t : public tui::ProgressDlg_t {
public:
    PalmXferDialog_t(const std::filesystem::path& imagePath, gdb::Database_t& database, const std::set<int>& types,
                     const std::string& userName, const std::string& location);
    ~PalmXferDialog_t() override;

protected:
    // The base initialisation, the title (string 5731), then the worker on this window.
    bool OnInitDialog() override;
    void StopWorker() override;

private:
    std::unique_ptr<dio::Thread_t> m_thread;
    std::filesystem::path m_imagePath;
    gdb::Database_t* m_database;
    std::set<int> m_types;
    std::string m_userName;
    std::string m_location;
};

} // namespace gdx
