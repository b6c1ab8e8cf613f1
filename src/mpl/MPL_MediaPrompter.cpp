#include "mpl/MPL_MediaPrompter.h"

#include "tui/TUI_ProgressView.h"

namespace dsk {

int MediaPrompter_t::Prompt(const std::string& messageTemplate, const std::string& mediaName)
{
    return tui::ShowMessageBox(mpl::MediaPromptText(messageTemplate, mediaName), kBoxType, 0);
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
