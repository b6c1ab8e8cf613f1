#pragma once

#include "err/ae1/AE1_Token.h"

namespace ae1 {

// Three, five and two upper-case letters or digits joined by hyphens (071-R5823-04); any other
// program value raises glo::OutOfRange_t. Read values are not checked again.
class PartNumber_t : public Token_t {
public:
    explicit PartNumber_t(const std::string& value);
    PartNumber_t(const xercesc::DOMNode* node, xml::IStream_t& stream) : Token_t(node, stream) {}
};

} // namespace ae1
