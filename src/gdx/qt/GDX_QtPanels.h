#pragma once
// The Qt settings panels of the devices, and the one call that installs every Qt view and hook
// of the user interface.

#include "gdx/GDX_Palm.h"
#include "gdx/GDX_PocketPD.h"
#include "gdx/GDX_SettingsPanel.h"

namespace gdx {

// A label string the serial panel's layout held.
inline constexpr std::uint32_t RateLabelString = 9703;

// A panel of one of our layouts (8409, the serial receiver's transfer rate); another layout is
// a glo::Assert_t.
std::unique_ptr<ComboPanel_t> MakeQtPanel(std::uint32_t templateId, std::uint32_t comboId, QWidget* parent);
// The Palm handheld's panel of our layout 8411: its install locations in list box 8412.
inline constexpr std::uint32_t PalmPanelTemplate = 8411;
inline constexpr unsigned PalmLocationList = 8412;
// A label string the Palm panel's layout held.
inline constexpr std::uint32_t PalmLocationLabelString = 9708;
std::unique_ptr<PalmPanel_t> MakeQtPalmPanel(const PalmLocations_t& locations, QWidget* parent);
// The Pocket PC handheld's storage-location panel (ppd::SettingsDialog_t).
std::unique_ptr<PpdPanel_t> MakeQtPpdPanel(bool mapMode, const std::string& remembered, QWidget* parent);
// Installs the factories of the panels.
void InstallQtPanels();

// The progress and message views, the fallback error dialog and message box of the fatal-error
// report, the device panels, the key pre-translation of dialogs and the wait cursor, for
// everything made from now on. Needs the Qt application;
// command-line mode never calls it.
void InstallQtUserInterface();

} // namespace gdx
