#pragma once
// The Qt user interface of the program: the Qt application with every view and hook of ours,
// and the wizard frame.

#include "app/UserInterface.h"

#include <cstdint>
#include <memory>

class QApplication;

namespace app {

// Said when there is no display to show the wizard on.
inline constexpr const char* NoDisplayMessage =
    "Picora: no display to show the wizard on (DISPLAY and WAYLAND_DISPLAY are not set); "
    "use the command line (Picora /? shows how), or set QT_QPA_PLATFORM.";

// Said once in the wizard when the user's settings cannot be written: %0 the folder, %1 why.
inline constexpr std::uint32_t UnkeptSettingsString = 2043;
// Said instead when another program keeps the settings file locked: %0 the file.
inline constexpr std::uint32_t SettingsInUseString = 2044;
// Said instead when the settings file is damaged and cannot be put aside: %0 the file, %1 why.
inline constexpr std::uint32_t DamagedSettingsString = 2045;
// Said instead when something other than a regular file stands in the settings file's place (a
// named pipe, a device): %0 the file.
inline constexpr std::uint32_t SettingsNotAFileString = 2046;
// Said instead when, in a folder another user owns, the settings file leads to a file that user
// does not own (a link, a second name): %0 the file.
inline constexpr std::uint32_t SettingsOfAnotherUserString = 2047;
// Said instead when, in a folder every user may write (sticky, as /tmp), the settings file is a
// link that neither the user nor the folder's owner made: %0 the file.
inline constexpr std::uint32_t SettingsLinkOfAnotherUserString = 2048;

class QtUserInterface_t : public UserInterface_t {
public:
    // The arguments go to the Qt application; they must outlive this object.
    QtUserInterface_t(int& argc, char** argv);
    ~QtUserInterface_t() override;

    // Uses a Qt application that exists already, else makes one. Without a display (no
    // DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM), or when Qt cannot open the one named, it
    // says so on standard error and answers false.
    bool Start() override;
    void RunWizard(Application_t& application) override;

private:
    int& m_argc;
    char** m_argv;
    std::unique_ptr<QApplication> m_application;
};

} // namespace app
