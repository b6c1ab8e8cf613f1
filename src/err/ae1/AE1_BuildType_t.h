#pragma once

#include "err/ae1/AE1_Token.h"

namespace ae1 {

// One of "Internal", "Alpha", "Beta", "Release"; any other program value raises
// glo::OutOfRange_t. A value read from a validated document is not checked again.
class BuildType_t : public Token_t {
public:
    explicit BuildType_t(const std::string& value);
    BuildType_t(const xercesc::DOMNode* node, xml::IStream_t& stream) : Token_t(node, stream) {}
};

} // namespace ae1
