#pragma once
// dsk::MediaPrompter_t lives in the map layer's folder: it shows a message box, which the
// container module below it may not.

#include "dsk/DSK_Media.h"

#include <cstdint>
#include <string>

namespace dsk {

// The default prompt for a missing medium: an OK/Cancel warning box titled "Insert Medium",
// task-modal and topmost. On a worker's thread it is asked through the worker's dialog; in
// command-line mode that is the terminal.
class MediaPrompter_t : public MediaPrompterIntf_t {
public:
    // The message box type the prompt is shown with.
    static constexpr std::uint32_t kBoxType = 0x00000001 /* OK, Cancel */ | 0x00000030 /* warning */ |
                                              0x00002000 /* task-modal */ | 0x00040000 /* topmost */;

    // The first "%s" of the template becomes the medium's name; returns the button chosen
    // (MediaPrompterIntf_t::Cancelled when the user cancelled).
    int Prompt(const std::string& messageTemplate, const std::string& mediaName) override;
};

} // namespace dsk

namespace mpl {

// A prompt's text: the template with its first "%s" replaced by the medium's name.
std::string MediaPromptText(const std::string& messageTemplate, const std::string& mediaName);

// The process-wide default prompter, built on first use.
dsk::MediaPrompter_t& DefaultPrompter();

} // namespace mpl
