/*
 * Builds the panel's table once in CreateChild, then fills or empties it through Enable. The
 * locations are read only when none are held, through a device that lives just for that read. A
 * failure is shown in a message box and leaves the list empty and disabled. FillList lays out the
 * rows from SettingsRows and stores each location's vector index in its name cell.
 * GetChosenLocation reads that index back, so a row still finds its location when smaller
 * locations were skipped. A selection change reaches the parent as the ItemChanged signal.
 */
#include "ppd/qt/PPD_SettingsDialog.h"

#include "afx/AFX_MessageBoxTypes.h"
#include "afx/AFX_WaitCursor.h"
#include "afx/qt/AFX_InitControlMember.h"
#include "afx/qt/AFX_Text.h"
#include "glo/GLO_ApplicationInfo.h"
#include "glo/GLO_StringResource.h"
#include "ppd/PPD_Device.h"
#include "ppd/PPD_DeviceUtilities.h"
#include "ppd/PPD_Exception.h"
#include "ppd/PPD_SettingsRows.h"
#include "tui/TUI_ProgressView.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ppd {

namespace {

// Any exception while showing the message is swallowed, so a failure report raised inside
// LoadLocations' catch blocks cannot throw out of them.
void ShowFailure(std::uint32_t id, const std::vector<std::string>& arguments)
{
    try {
        tui::ShowMessageBox(glo::StringResource_t(id, GLO_HERE).Format(arguments, GLO_HERE), afx::MbIconError, 0);
    } catch (...) {
    }
}

} // namespace

SettingsDialog_t::SettingsDialog_t(std::uint32_t templateId, bool mapMode, std::string rememberedName)
    : m_templateId(templateId), m_mapMode(mapMode), m_rememberedName(std::move(rememberedName))
{
}

SettingsDialog_t::~SettingsDialog_t() = default;

void SettingsDialog_t::CreateChild(QWidget* parent)
{
    setParent(parent);
    afx::SetTemplateId(*this, m_templateId);
    afx::SetControlId(*this, m_templateId);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new QTableWidget(0, 2, this);
    afx::SetControlId(*m_list, LocationList);
    m_list->setHorizontalHeaderLabels(
        {afx::ToQString(glo::StringResource_t(8210, GLO_HERE).GetText()),
         afx::ToQString(glo::StringResource_t(m_mapMode ? 8211 : 8213, GLO_HERE).GetText())});
    m_list->horizontalHeaderItem(0)->setTextAlignment(Qt::AlignCenter);
    m_list->horizontalHeaderItem(1)->setTextAlignment(Qt::AlignCenter);
    m_list->setColumnWidth(0, 120);
    m_list->setColumnWidth(1, 80);
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->verticalHeader()->hide();
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The minimum height leaves room for the header and four rows.
    m_list->setMinimumHeight(m_list->horizontalHeader()->sizeHint().height() + 4 * m_list->verticalHeader()->defaultSectionSize());
    layout->addWidget(m_list);
    connect(m_list, &QTableWidget::itemSelectionChanged, this, &SettingsDialog_t::ItemChanged);
    // The table stays disabled until Enable(true) fills it, so until then GetChosenLocation falls
    // back to the first location.
    m_list->setEnabled(false);
}

void SettingsDialog_t::Enable(bool enable)
{
    if (enable) {
        // Locations already read are reused, so enabling again only rebuilds the rows;
        // Enable(false) clears them, so the next enable reads the handheld afresh.
        if (m_locations.empty())
            LoadLocations();
        FillList();
        return;
    }
    m_list->setRowCount(0);
    m_list->setEnabled(false);
    m_locations.clear();
}

bool SettingsDialog_t::LoadLocations()
{
    try {
        const afx::WaitCursor_t waitCursor;
        const std::unique_ptr<Device_t> device = CreateDevice();
        device->GetStorageLocations(m_locations);
        return true;
    } catch (const InitializationError_t& failure) {
        ShowFailure(8214, {failure.GetDeviceName()});
    } catch (const UnknownApiVersion_t& failure) {
        ShowFailure(8215, {failure.GetDeviceName(), glo::GetApplicationInfo().GetProductName()});
    } catch (const Error_t& failure) {
        ShowFailure(8216, {failure.GetDeviceName()});
    } catch (const MemoryOverflow_t& failure) {
        // More locations than the largest answer holds: the handheld's list cannot be had.
        ShowFailure(8216, {failure.GetDeviceName()});
    }
    // Clearing drops any entries a failed read may have left, so an empty vector marks the failure
    // for FillList and GetChosenLocation.
    m_locations.clear();
    return false;
}

void SettingsDialog_t::FillList()
{
    m_list->setRowCount(0);
    if (m_locations.empty()) {
        m_list->setEnabled(false);
        return;
    }
    const SettingsRows_t rows = SettingsRows(m_locations, m_mapMode, m_rememberedName);
    // The blocker keeps itemSelectionChanged quiet while rows are rebuilt. It is still in scope at
    // selectRow below, so the initial selection sends no ItemChanged either.
    const QSignalBlocker quiet(m_list);
    m_list->setRowCount(static_cast<int>(rows.rows.size()));
    for (std::size_t r = 0; r < rows.rows.size(); ++r) {
        auto* name = new QTableWidgetItem(afx::ToQString(rows.rows[r].name));
        // The vector index is stored because skipped locations make row numbers differ from
        // indices.
        name->setData(Qt::UserRole, static_cast<qulonglong>(rows.rows[r].index));
        auto* space = new QTableWidgetItem(afx::ToQString(rows.rows[r].space));
        space->setTextAlignment(Qt::AlignCenter);
        m_list->setItem(static_cast<int>(r), 0, name);
        m_list->setItem(static_cast<int>(r), 1, space);
    }
    m_list->setEnabled(true);
    // Every location may be under 1 KB, leaving the table enabled but empty, with no row to
    // select.
    if (!rows.rows.empty()) {
        m_list->selectRow(static_cast<int>(rows.selected));
        m_list->setCurrentCell(static_cast<int>(rows.selected), 0);
    }
}

glo::Optional_t<OrbyStorageLocation_t> SettingsDialog_t::GetChosenLocation() const
{
    if (m_locations.empty())
        return {};
    // A missing or disabled table, an empty selection or an out-of-range index all fall back to
    // the first held location, which need not be one of the listed rows.
    if (m_list != nullptr && m_list->isEnabled()) {
        const auto selected = m_list->selectionModel()->selectedRows();
        if (!selected.isEmpty()) {
            const QTableWidgetItem* item = m_list->item(selected.front().row(), 0);
            const auto index = item->data(Qt::UserRole).toULongLong();
            if (index < m_locations.size())
                return m_locations[index];
        }
    }
    return m_locations.front();
}

} // namespace ppd
