#pragma once
// Optional and repeated children of an element.

#include "xml/XML_DomElement.h"
#include "xml/XML_Utilities.h"

#include "glo/GLO_Optional.h"

#include <vector>

#include <xercesc/dom/DOMElement.hpp>

namespace xml {

class IStream_t;

// An optional child: an element type or a simple-content type.
template <typename T>
class Optional_t : public glo::Optional_t<T> {
public:
    Optional_t() = default;
    Optional_t(const T& value) : glo::Optional_t<T>(value) {}
    // A null element (the child is absent) gives an absent value.
    Optional_t(const xercesc::DOMElement* element, IStream_t& stream)
    {
        if (element != nullptr)
            this->Set(T(element, stream));
    }
    Optional_t(const Optional_t&) = default;
    Optional_t& operator=(const Optional_t&) = default;
    ~Optional_t() override = default;

    bool IsPresent() const { return this->IsSet(); }

    // Writes nothing at all when absent.
    void Write(DomElement_t parent, const String_t& name) const
    {
        if (IsPresent())
            this->Get().WriteAsChild(parent, name);
    }
};

// A repeated child, in document order.
template <typename T>
class ElementList_t : public std::vector<T> {
public:
    ElementList_t() = default;
    ElementList_t(const xercesc::DOMElement* parent, const String_t& name, IStream_t& stream)
    {
        for (const xercesc::DOMElement* element : FindChildElements(parent, name))
            this->emplace_back(element, stream);
    }

    void Write(DomElement_t parent, const String_t& name) const
    {
        for (const T& member : *this)
            member.WriteAsChild(parent, name);
    }
    void Clear() { this->clear(); }
};

} // namespace xml
