#pragma once
// Simple content: one value written as a child element's text or as an attribute.

#include "xml/XML_DomElement.h"
#include "xml/XML_TypeConverters.h"

#include <string>
#include <type_traits>

#include <xercesc/dom/DOMAttr.hpp>
#include <xercesc/dom/DOMElement.hpp>

namespace xml {

class IStream_t;

namespace detail {
// The text of the node's first child (text or CDATA, else glo::Assert_t); null when the
// node has no children. A null node (a missing required child) raises glo::Assert_t.
const XMLCh* SimpleContentText(const xercesc::DOMNode* node);
void WriteSimpleChild(DomElement_t parent, const String_t& name, const String_t& text);
void WriteSimpleAttribute(DomElement_t element, const String_t& name, const String_t& text);
} // namespace detail

template <typename Converter>
class SchemaBuiltIn_t {
public:
    using Value_t = typename Converter::Value_t;

    SchemaBuiltIn_t(const Value_t& value) : m_value(value) {}
    // Narrow program texts become the library's text through the transcoder.
    template <typename C = Converter, typename = std::enable_if_t<std::is_same_v<C, stringConverter_t>>>
    SchemaBuiltIn_t(const std::string& native) : m_value(ToParser(native)) {}
    template <typename C = Converter, typename = std::enable_if_t<std::is_same_v<C, stringConverter_t>>>
    SchemaBuiltIn_t(const char16_t* text) : m_value(text) {}
    // Reads the value of an element (or an attribute node); see detail::SimpleContentText.
    SchemaBuiltIn_t(const xercesc::DOMNode* node, IStream_t&) : m_value(InitialValue())
    {
        if (const XMLCh* text = detail::SimpleContentText(node))
            Converter::FromText(String_t(text), m_value);
    }
    SchemaBuiltIn_t(const SchemaBuiltIn_t&) = default;
    SchemaBuiltIn_t& operator=(const SchemaBuiltIn_t&) = default;
    virtual ~SchemaBuiltIn_t() = default;

    Value_t GetValue() const { return m_value; }

    virtual void WriteAsChild(DomElement_t parent, const String_t& name) const
    {
        detail::WriteSimpleChild(parent, name, Converter::ToText(m_value));
    }
    virtual void WriteAsAttribute(DomElement_t element, const String_t& name) const
    {
        detail::WriteSimpleAttribute(element, name, Converter::ToText(m_value));
    }

private:
    // A dateTime starts at the current time; everything else empty or zero.
    static Value_t InitialValue() { return Value_t(); }

    Value_t m_value;
};

using String_s = SchemaBuiltIn_t<stringConverter_t>;
using UnsignedByte_s = SchemaBuiltIn_t<unsignedByteConverter_t>;
using UnsignedShort_s = SchemaBuiltIn_t<unsignedShortConverter_t>;
using UnsignedInt_s = SchemaBuiltIn_t<unsignedIntConverter_t>;
using UnsignedLong_s = SchemaBuiltIn_t<unsignedLongConverter_t>;
using HexBinary_s = SchemaBuiltIn_t<hexBinaryConverter_t>;
using DateTime_s = SchemaBuiltIn_t<dateTimeConverter_t>;

} // namespace xml
