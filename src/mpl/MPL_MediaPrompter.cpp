#include "mpl/MPL_MediaPrompter.h"

#include "glo/GLO_Exception.h"
#include "glo/GLO_StringResource.h"
#include "tui/TUI_ProgressView.h"
#include "tui/TUI_WorkerLadder.h"

namespace dsk {

namespace {

constexpr std::uint32_t kCaption = 4600; // "Insert Medium"

} // namespace

int MediaPrompter_t::Prompt(const std::string& messageTemplate, const std::string& mediaName)
{
    const std::string caption = glo::StringResource_t(kCaption, GLO_HERE).GetText();
    const std::string text = mpl::MediaPromptText(messageTemplate, mediaName);
    // A worker asks through its dialog, like every other question of a worker; elsewhere the
    // box is shown where the prompt is.
    if (tui::MessageBoxIntf_t* box = tui::WorkerMessageBox())
        return box->ShowCaptioned(caption, text, kBoxType, 0);
    return tui::ShowCaptionedMessageBox(caption, text, kBoxType, 0);
}

} // namespace dsk

namespace mpl {

std::string MediaPromptText(const std::string& messageTemplate, const std::string& mediaName)
{
    std::string text = messageTemplate;
    const std::size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, mediaName);
    return text;
}

dsk::MediaPrompter_t& DefaultPrompter()
{
    static dsk::MediaPrompter_t prompter;
    return prompter;
}

} // namespace mpl
