/*
 * Checks a program-given part number against a pattern with the Xerces regular expression engine
 * before it becomes a token. Values read from a document skip this check.
 */
#include "err/ae1/AE1_PartNumber_t.h"

#include "xml/XML_Exception.h"
#include "xml/XML_PlatformGuard.h"

#include <xercesc/util/regx/RegularExpression.hpp>

namespace ae1 {

namespace {
const xml::String_t& CheckedPartNumber(const xml::String_t& value)
{
    // The guard is held across the whole library call.
    const xml::PlatformGuard_t guard;
    // Schema mode ("X"): the whole value must match.
    const bool matches = xml::CallLibrary([&] {
        // "071-R5823-04" matches. "71-R5823-04" fails on the first group's length, and
        // "071-r5823-04" fails on the lower-case letter.
        const xercesc::RegularExpression pattern(u"[\\p{Lu}\\d]{3}-[\\p{Lu}\\d]{5}-[\\p{Lu}\\d]{2}", u"X");
        return pattern.matches(value.c_str());
    });
    if (!matches)
        throw glo::OutOfRange_t(GLO_UNIT("AE1_PartNumber_t", 49));
    return value;
}
} // namespace

PartNumber_t::PartNumber_t(const std::string& value) : Token_t(CheckedPartNumber(xml::ToParser(value)))
{
}

} // namespace ae1
