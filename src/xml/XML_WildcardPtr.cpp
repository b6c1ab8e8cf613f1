/*
 * Checks that a document is held before typed access, and reads a pointer by assigning what the
 * stream returns.
 */
#include "xml/XML_WildcardPtr.h"

#include "xml/XML_IStream.h"

namespace xml {

void detail::VerifyHeld(const Wildcard_t* document)
{
    GLO_VERIFY(document != nullptr);
}

void WildcardPtr_t::ReadFrom(IStream_t& stream)
{
    *this = stream.ReadWildcard();
}

} // namespace xml
