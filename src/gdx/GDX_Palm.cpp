/*
 * Connects the program to a Palm handheld through its desktop conduits. GetDataTypes offers types
 * only for installed conduits, and GetSettingsPanel builds a location panel through a replaceable
 * factory. Send reads the panel's choice, remembers it and runs PalmXferDialog_t, which starts the
 * transfer worker with a parameter record. Receive fills a device database from the track
 * conduit's data file; the returned pointer stays owned by the Palm_t until the next Receive or
 * its destruction.
 */
#include "gdx/GDX_Palm.h"

#include "bin/BIN_Stream.h"
#include "doc/DOC_Exception.h"
#include "doc/DOC_FileHeader.h"
#include "doc/DOC_FileHeaderIo.h"
#include "gdb/GDB_Database.h"
#include "gdb/GDB_Exception.h"
#include "gdx/GDX_DeviceDatabase.h"
#include "gdx/GDX_NoCase.h"
#include "gdx/GDX_PalmXferThread.h"
#include "gdx/GDX_Settings.h"
#include "glo/GLO_ApplicationInfo.h"
#include "glo/GLO_StringConv.h"
#include "glo/GLO_StringResource.h"
#include "plm/PLM_Conduit.h"
#include "plm/PLM_Exception.h"
#include "plm/PLM_Libraries.h"
#include "plm/PLM_PdaStatusFile.h"
#include "plm/PLM_Settings.h"
#include "win/WIN_FileStream.h"
#include "win/WIN_SmartTempFile.h"

namespace gdx {

namespace {

PalmPanelFactory_t& PanelFactory()
{
    // The factory is created on first use and replaced only by SetPalmPanelFactory.
    static PalmPanelFactory_t factory;
    return factory;
}

std::string HandheldLocation() { return glo::StringResource_t(8116, GLO_HERE).GetText(); }

bool HoldsAnything(const gdb::Database_t& database)
{
    return !database.GetWaypoints().empty() || !database.GetRoutes().empty() || !database.GetTracks().empty() ||
           !database.GetMaps().empty();
}

} // namespace

PalmLocations_t PalmLocationChoices(const plm::CardList_t& cards, const std::string& remembered)
{
    PalmLocations_t choices;
    // The handheld itself is always entry 0; each card's name follows in list order.
    choices.entries.push_back(HandheldLocation());
    for (const auto& card : cards)
        choices.entries.push_back(card.first);
    for (std::size_t i = 0; i < choices.entries.size(); ++i) {
        // The first entry matching without case wins. Example: remembered "card a" with one card
        // "Card A" selects 1; with no match the default selection stays.
        if (SameNameNoCase(choices.entries[i], remembered)) {
            choices.selected = i;
            break;
        }
    }
    return choices;
}

PalmPanelFactory_t SetPalmPanelFactory(PalmPanelFactory_t factory)
{
    // The previous factory is returned so a caller can restore it.
    PalmPanelFactory_t previous = std::move(PanelFactory());
    PanelFactory() = std::move(factory);
    return previous;
}

Palm_t::Palm_t(const std::string& userName)
    : m_name(glo::StringResource_t(8402, GLO_HERE).GetText() + " (" + userName + ")"), m_userName(userName)
{
}

Palm_t::~Palm_t()
{
    // The panel is released before the database, in this explicit order.
    m_panel.reset();
    m_database.reset();
}

const std::set<int>& Palm_t::GetDataTypes() const
{
    // The set is static and rebuilt on every call, so every returned reference is to one object
    // that the next call changes.
    static std::set<int> types;
    types.clear();
    const plm::Libraries_t libraries;
    types.insert(0);
    if (plm::ConduitInstalled(plm::TrackConduit.creator))
        types.insert(7);
    if (plm::ConduitInstalled(plm::FlightLogConduit.creator))
        types.insert(15);
    if (plm::ConduitInstalled(plm::PdaStatusConduit.creator)) {
        // Types 16 and 17 are added only when the status conduit is installed as well as the
        // region conduit.
        types.insert({8, 9});
        if (plm::ConduitInstalled(plm::RegionTransferConduit.creator))
            types.insert({16, 17});
    }
    return types;
}

QWidget* Palm_t::GetSettingsPanel(const std::set<int>& requested, QWidget* parent)
{
    glo::Verify(HasSettings(requested), GLO_HERE);
    // The panel is built once and reused; the factory must have been set by then.
    if (!m_panel) {
        glo::Verify(static_cast<bool>(PanelFactory()), GLO_HERE);
        const plm::Libraries_t libraries;
        const PalmLocations_t choices =
            PalmLocationChoices(plm::GetCards(m_userName), GetSettings().PalmLocation.GetValue());
        m_panel = PanelFactory()(choices, parent);
        glo::Verify(m_panel != nullptr, GLO_HERE);
    }
    return m_panel->Widget();
}

void Palm_t::Send(gdb::Database_t& database, const std::set<int>& types)
{
    const plm::Libraries_t libraries;
    const win::SmartTempFile_t image(win::ApplicationTempFolder(), "tmp", 0);
    std::string location = HandheldLocation();
    if (m_panel) {
        const glo::Optional_t<std::string> chosen = m_panel->Selection();
        // Only a panel that reports a selection overrides the handheld default, and only then is
        // the choice saved in the settings.
        if (chosen.IsSet()) {
            location = chosen.Get();
            GetSettings().PalmLocation.Set(location);
        }
    }
    PalmXferDialog_t dialog(image.GetName(), database, types, m_userName, location);
    // Any dialog result other than OK is reported as an incomplete transfer.
    if (dialog.DoModal() != tui::IdOk)
        throw IncompleteTransfer_t(GLO_UNIT("GDX_Palm", 156));
}

gdb::Database_t* Palm_t::Receive(const std::set<int>&)
{
    const plm::Libraries_t libraries;
    // Any earlier database is discarded, so a pointer returned by a previous Receive dangles after
    // this.
    m_database.reset();
    m_database = NewDeviceDatabase();
    try {
        // The conduit names its data file as a text of the program.
        const glo::Optional_t<std::string> file = plm::GetSettings(m_userName).GetText(plm::TrackConduit.name, "FileName");
        win::FileInputStream_t in;
        if (file.IsSet())
            in.open(glo::TextPath(file.Get()));
        // A missing setting or an unopenable file merges nothing, and the database stays empty.
        if (file.IsSet() && in) {
            doc::FileHeader_t header;
            doc::ReadFileHeader(in, header);
            if (!doc::IsReadable(header)) {
                tui::ShowMessageBox(
                    glo::StringResource_t(8408, GLO_HERE).Format(glo::GetApplicationInfo().GetProductName(), GLO_HERE),
                    tui::MbIconWarning, 0);
                throw IncompleteTransfer_t(GLO_HERE);
            }
            doc::FileHeaderIo_t io(header, in);
            m_database->MergeRecords(io);
        }
    } catch (const gdb::BadStream_t&) {
        // A stream that fails to decode empties the database, discarding any partial merge.
        EmptyDatabase(*m_database);
    } catch (const doc::InvalidRecordTypeException_t&) {
        // A header whose records are not a header's: as damaged as a body that does not decode.
        EmptyDatabase(*m_database);
    } catch (const plm::Exception_t&) {
    }
    // The transaction ends only when there is data; an empty result shows string 5762 and throws
    // instead.
    if (HoldsAnything(*m_database)) {
        m_database->EndTransaction();
        return m_database.get();
    }
    tui::ShowMessageBox(
        glo::StringResource_t(5762, GLO_HERE).Format(glo::StringResource_t(5769, GLO_HERE).GetText(), GLO_HERE),
        tui::MbIconWarning, 0);
    throw IncompleteTransfer_t(GLO_HERE);
}

std::uint32_t Palm_t::GetUnitId()
{
    try {
        const plm::Libraries_t libraries;
        plm::PdaStatusFile_t file(plm::PdaStatusFile_t::ForUser_t{}, m_userName);
        file.Read();
        return file.GetStatus().unitId.GetValue();
    } catch (const glo::Exception_t& failure) {
        // Any glo::Exception_t from reading the status file becomes a communications error
        // carrying its text.
        throw glo::CommunicationsError_t(GLO_HERE, failure.what());
    }
}

PalmXferDialog_t::PalmXferDialog_t(const std::filesystem::path& imagePath, gdb::Database_t& database, const std::set<int>& types,
                                   const std::string& userName, const std::string& location)
    : tui::ProgressDlg_t(0, 0, tui::TransferDialogTemplate, std::make_unique<err::FatalDialog_t>()),
      m_imagePath(imagePath), m_database(&database), m_types(types), m_userName(userName), m_location(location)
{
}

PalmXferDialog_t::~PalmXferDialog_t()
{
    // The destructor swallows failures from stopping the worker so that destruction always
    // completes.
    try {
        StopWorker();
    } catch (...) {
    }
}

bool PalmXferDialog_t::OnInitDialog()
{
    // Base initialization runs first, so the window exists when it is handed to the thread.
    tui::ProgressDlg_t::OnInitDialog();
    SetTitle(glo::StringResource_t(5731, GLO_HERE));
    auto params = std::make_unique<PalmXferParams_t>(
        PalmXferParams_t{m_types, m_database, 0, m_imagePath, m_userName, m_location});
    m_thread = std::make_unique<dio::Thread_t>(PalmTransferThreadEntry, Window(), dio::ProxyMessage, params.get(), false);
    // The record is released only after the thread is constructed; if construction throws, the
    // unique_ptr still frees it.
    params.release(); // the worker copies the record and frees it
    return false;
}

void PalmXferDialog_t::StopWorker() { m_thread.reset(); }

} // namespace gdx
