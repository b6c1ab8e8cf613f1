#pragma once
// Bounds on a document's markup, checked on its bytes before the parser is given them. The
// library's cost for an attribute grows with the attributes before it on the element, its cost
// for a prefix with the namespace declarations in scope, and its cost for a name with the
// distinct names it has met; a document of a few megabytes built to have many of one of them
// takes minutes where its size alone takes milliseconds. No document the program reads comes
// near any bound.

#include <cstddef>
#include <string>
#include <string_view>

namespace xml {

// Attributes of one element, namespace declarations counted among them. The program's own
// documents carry three at most (a namespace, the instance namespace, a schema location).
inline constexpr std::size_t MaxAttributes = 256;
// Namespace declarations in scope at one element: its own and those of its ancestors.
inline constexpr std::size_t MaxNamespacesInScope = 256;
// Distinct names of elements and attributes (as written, prefix and all) and namespace names in
// one document.
inline constexpr std::size_t MaxDistinctNames = 4096;

// Raises xml::Exception_t for a document past a bound, its text told as the parser's fatal
// errors are: "Fatal Error: \nFile Path: <systemId>, line: L, char: C\nMessage: ...". The
// document is read in the encoding the parser will read it in; where that encoding cannot be
// had, what the parser will fail on is not looked at, and a declaration that names no XML
// encoding name is left to the parser, which refuses it before anything else is read. First of
// all, a declaration of an encoding whose name ends in s390 (in any case) is refused as the
// parser refuses an encoding it has no converter for ("unable to create converter for 'NAME'
// encoding" at the end of the declaration), before the library is asked for a converter by that
// name: it hands the system's converter such a name without its terminating zero. No document
// the program reads is in such an encoding.
void CheckMarkupBounds(std::string_view bytes, const std::string& systemId);

} // namespace xml
