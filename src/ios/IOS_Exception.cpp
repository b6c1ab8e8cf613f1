/*
 * Builds the message for a block that failed its check from a header line and a dump of the
 * block's bytes.
 */
#include "ios/IOS_Exception.h"

#include "iol/IOL_Frame.h"

#include <sstream>

namespace ios {

// An empty block records 0 as its first byte, which the link sends back in its NAK.
BadRcvBlock_t::BadRcvBlock_t(const char* sourceFile, int line, const std::vector<std::uint8_t>& block)
    : Exception_t(sourceFile, line), m_firstByte(block.empty() ? 0 : block.front())
{
    std::ostringstream text;
    text << "RcvBlock: (ID,SZ,DATA,CKSM)\n";
    iol::DumpBytes(block.data(), block.data() + block.size(), text);
    SetMessage(text.str());
}

} // namespace ios
