#pragma once
// The storage-location panel of the Pocket PC handheld: a child of the device selection
// dialog holding one table (control 8262) of the handheld's locations with their usable space;
// the user picks the location that receives the map image. The rows come from
// ppd::SettingsRows.

#include "glo/GLO_Optional.h"
#include "ppd/PPD_OrbyStorageLocation.h"

#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

class QTableWidget;

namespace ppd {

class SettingsDialog_t : public QWidget {
    Q_OBJECT

public:
    static constexpr unsigned LocationList = 8262;

    // map mode: the space shown is free plus reclaimable bytes. No window until CreateChild.
    SettingsDialog_t(std::uint32_t templateId, bool mapMode, std::string rememberedName);
    ~SettingsDialog_t() override;

    // Becomes a child of the parent with the template id as its control id, and builds the table.
    void CreateChild(QWidget* parent);
    // True: the locations are read when there are none yet, then listed. False: the list is
    // emptied and disabled and the locations forgotten.
    void Enable(bool enable);
    // Reads the locations from the handheld; a failure of the handheld, or a list longer than
    // it can hand over, is shown (strings 8214 to 8216) and gives false. Other failures pass.
    bool LoadLocations();
    void FillList();
    // The selected row's location when the list is enabled and has a selection, else the
    // first location; none without locations.
    glo::Optional_t<OrbyStorageLocation_t> GetChosenLocation() const;

    const std::vector<OrbyStorageLocation_t>& Locations() const noexcept { return m_locations; }
    QTableWidget* List() const noexcept { return m_list; }

Q_SIGNALS:
    // The selection of the table changed (the panel's message 0x8009 to its parent).
    void ItemChanged();

private:
    QTableWidget* m_list = nullptr;
    std::vector<OrbyStorageLocation_t> m_locations;
    std::uint32_t m_templateId;
    bool m_mapMode;
    std::string m_rememberedName;
};

} // namespace ppd
