/*
 * Builds map-layer failures whose messages end with the current product line; a tile reader
 * failure also appends its result code and uses that code as the sub-id.
 */
#include "mpl/MPL_Exception.h"

namespace mpl {

Exception_t::Exception_t(const char* sourceFile, int line, const std::string& message)
    : glo::Exception_t(sourceFile, line, message + CurrentProductLine())
{
}

MdbException_t::MdbException_t(const char* sourceFile, int line, int resultCode, const std::string& message)
    : Exception_t(sourceFile, line, message), m_resultCode(resultCode)
{
    SetMessage(GetMessage() + "Error code: " + std::to_string(resultCode) + "\n");
    SetSubId(std::to_string(resultCode));
}

} // namespace mpl
