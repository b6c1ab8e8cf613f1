/*
 * Checks build types given by the program before they become tokens. Values read from a document
 * go through the other constructor and skip the check.
 */
#include "err/ae1/AE1_BuildType_t.h"

namespace ae1 {

namespace {
const xml::String_t& CheckedBuildType(const xml::String_t& value)
{
    // The match is exact and case-sensitive. The reference that was passed in is returned
    // unchanged.
    for (const char16_t* allowed : {u"Internal", u"Alpha", u"Beta", u"Release"})
        if (value == allowed)
            return value;
    throw glo::OutOfRange_t(GLO_UNIT("AE1_BuildType_t", 49));
}
} // namespace

BuildType_t::BuildType_t(const std::string& value) : Token_t(CheckedBuildType(xml::ToParser(value)))
{
}

} // namespace ae1
