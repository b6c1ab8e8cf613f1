/*
 * Derives from a message box type word the buttons it shows, its default button and the answer
 * taken when nobody can be asked. Button ids are turned into names through string resources.
 */
#include "afx/AFX_MessageBoxTypes.h"

#include "glo/GLO_Exception.h"
#include "glo/GLO_StringResource.h"

#include <algorithm>

namespace afx {

namespace {

// The names of the buttons, by id.
struct ButtonString_t {
    int id;
    std::uint32_t string;
};
constexpr ButtonString_t ButtonStrings[] = {
    {IdOk, 9701},    {IdCancel, 9700}, {IdAbort, 9750},    {IdRetry, 9751},     {IdIgnore, 9752},
    {IdYes, 9753},   {IdNo, 9754},     {IdTryAgain, 9704}, {IdContinue, 9705},
};

// Said for a question that no one could be asked: %0 the button taken.
constexpr std::uint32_t UnaskedString = 9756;

} // namespace

std::vector<int> MessageBoxButtons(std::uint32_t type)
{
    // Only the low four bits choose the buttons; the icon and default-button bits are ignored
    // here. MbOk and unknown values both give a lone OK.
    switch (type & 0xF) {
    case MbOkCancel: return {IdOk, IdCancel};
    case MbAbortRetryIgnore: return {IdAbort, IdRetry, IdIgnore};
    case MbYesNoCancel: return {IdYes, IdNo, IdCancel};
    case MbYesNo: return {IdYes, IdNo};
    case MbRetryCancel: return {IdRetry, IdCancel};
    case MbCancelTryContinue: return {IdCancel, IdTryAgain, IdContinue};
    default: return {IdOk};
    }
}

int CautiousAnswer(std::uint32_t type)
{
    const std::vector<int> buttons = MessageBoxButtons(type);
    // The preference order is Cancel, then No, then Abort, whatever their order in the box.
    // MbYesNoCancel gives Cancel and MbYesNo gives No.
    for (int preferred : {IdCancel, IdNo, IdAbort})
        for (int id : buttons)
            if (id == preferred)
                return id;
    return buttons.front();
}

int DefaultAnswer(std::uint32_t type)
{
    const std::vector<int> buttons = MessageBoxButtons(type);
    // Bits 8 to 11 index the shown buttons, so MbYesNo | MbDefButton2 gives index 1, which is No.
    // An index past the last button falls back to the first.
    const std::size_t index = (type >> 8) & 0xF;
    return buttons[index < buttons.size() ? index : 0];
}

std::string ButtonName(int id)
{
    const auto* entry = std::find_if(std::begin(ButtonStrings), std::end(ButtonStrings),
                                     [id](const ButtonString_t& b) { return b.id == id; });
    GLO_VERIFY(entry != std::end(ButtonStrings));
    std::string name = glo::StringResource_t(entry->string, GLO_HERE).GetText();
    // Removes every ampersand, which is the accelerator mark.
    std::erase(name, '&');
    return name;
}

std::string UnaskedAnswerText(std::uint32_t type)
{
    return glo::StringResource_t(UnaskedString, GLO_HERE).Format(ButtonName(CautiousAnswer(type)), GLO_HERE);
}

} // namespace afx
