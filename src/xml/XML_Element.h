#pragma once
// The complex element from which every element type of a document derives.

#include "xml/XML_DomElement.h"

namespace xml {

class Element_t {
public:
    virtual ~Element_t() = default;
    // Creates the child named with the parent's prefix, fills it, then appends it.
    virtual void WriteAsChild(DomElement_t parent, const String_t& name) const;
    virtual void WriteContent(DomElement_t element) const = 0;
};

} // namespace xml
