/*
 * Defines a sample document that holds each simple type, an optional child, a repeated child and
 * mixed content, along with its schema text and a registry that maps the namespace to a factory
 * for that document. Sample_t reads each child from a DOM element by its local name and writes the
 * children back in the schema's sequence order, using Item_t and Mixed_t for nested content.
 * SampleRegistry ties the namespace to the schema's resource id, and SchemaResources_t answers
 * loader requests for that id while it lives.
 */
#pragma once
// A small document type with every simple type, optional and repeated children, used by the
// XML tests, and its schema.

#include "xml/XML_Element.h"
#include "xml/XML_IStream.h"
#include "xml/XML_Optional.h"
#include "xml/XML_SchemaBuiltin.h"
#include "xml/XML_Text.h"
#include "xml/XML_Wildcards.h"

#include <string_view>

namespace xmltest {

// Must equal the schema's targetNamespace and its s: prefix binding, since it is both the key in
// the registry and the namespace Sample_t writes under.
inline constexpr char16_t SampleNamespace[] = u"urn:picora:test:sample";
// The loader installed by SchemaResources_t answers only this id, and only with type "XSD".
inline constexpr int SampleSchemaId = 9001;

// The xs:sequence order here is the order WriteChildren must emit, so a change here needs the same
// change there.
inline constexpr std::string_view SampleSchema = R"(<?xml version="1.0" encoding="UTF-8"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:s="urn:picora:test:sample"
           targetNamespace="urn:picora:test:sample" elementFormDefault="qualified">
  <xs:element name="Sample">
    <xs:complexType>
      <xs:sequence>
        <xs:element name="Name" type="xs:string"/>
        <xs:element name="Count" type="xs:unsignedByte"/>
        <xs:element name="Port" type="xs:unsignedShort"/>
        <xs:element name="Size" type="xs:unsignedInt"/>
        <xs:element name="Key" type="xs:hexBinary"/>
        <xs:element name="When" type="xs:dateTime"/>
        <xs:element name="Note" type="xs:string" minOccurs="0"/>
        <xs:element name="Item" type="s:Item" minOccurs="0" maxOccurs="unbounded"/>
        <xs:element name="Mixed" type="s:Mixed" minOccurs="0"/>
      </xs:sequence>
    </xs:complexType>
  </xs:element>
  <xs:element name="Other">
    <xs:complexType><xs:sequence/></xs:complexType>
  </xs:element>
  <xs:complexType name="Item">
    <xs:sequence>
      <xs:element name="Label" type="xs:string"/>
    </xs:sequence>
    <xs:attribute name="id" type="xs:unsignedShort"/>
  </xs:complexType>
  <xs:complexType name="Mixed" mixed="true">
    <xs:sequence>
      <xs:any namespace="##any" processContents="lax" minOccurs="0" maxOccurs="unbounded"/>
    </xs:sequence>
  </xs:complexType>
</xs:schema>
)";

struct Item_t : xml::Element_t {
    Item_t(const std::u16string& label_, std::uint16_t id_) : label(label_), id(id_) {}
    // Reads the Label child element and the id attribute, looking each up by local name on the
    // given element.
    Item_t(const xercesc::DOMElement* element, xml::IStream_t& stream)
        : label(xml::FindChildElement(element, u"Label"), stream),
          id(xml::FindAttribute(element, u"id"), stream)
    {
    }
    // The id attribute is set before the Label child is appended.
    void WriteContent(xml::DomElement_t element) const override
    {
        id.WriteAsAttribute(element, u"id");
        label.WriteAsChild(element, u"Label");
    }
    xml::String_s label;
    xml::UnsignedShort_s id;
};

struct Mixed_t : xml::Element_t {
    Mixed_t() = default;
    // Text nodes and wildcard child elements are gathered into two separate lists.
    Mixed_t(const xercesc::DOMElement* element, xml::IStream_t& stream)
        : texts(xml::ReadTextNodes(element)), elements(xml::ReadWildcards(element, stream))
    {
    }
    // Writes all saved text nodes first, then all wildcard elements.
    void WriteContent(xml::DomElement_t element) const override
    {
        xml::WriteTextNodes(texts, element);
        xml::WriteWildcards(elements, element);
    }
    xml::TextNodes_t texts;
    xml::WildcardList_t elements;
};

struct Sample_t : xml::Wildcard_t {
    // Starts a new document with an empty name, zeros, an empty key and a time of zero seconds,
    // while note, items and mixed are default-constructed.
    Sample_t(const xml::OptString_t& schemaLocation, const xml::OptString_t& prefix)
        : xml::Wildcard_t(xml::String_t(SampleNamespace), schemaLocation, prefix), name(u""), count(0), port(0),
          size(0), key(std::vector<std::uint8_t>{}), when(glo::Time_t::FromSeconds(0))
    {
    }
    // Each required child is looked up by local name; items collects every Item child of root.
    Sample_t(const xercesc::DOMElement* root, xml::IStream_t& stream)
        : xml::Wildcard_t(root), name(xml::FindChildElement(root, u"Name"), stream),
          count(xml::FindChildElement(root, u"Count"), stream), port(xml::FindChildElement(root, u"Port"), stream),
          size(xml::FindChildElement(root, u"Size"), stream), key(xml::FindChildElement(root, u"Key"), stream),
          when(xml::FindChildElement(root, u"When"), stream), note(xml::FindChildElement(root, u"Note"), stream),
          items(root, u"Item", stream), mixed(xml::FindChildElement(root, u"Mixed"), stream)
    {
    }
    xml::String_t GetElementName() const override { return u"Sample"; }
    // Follows the schema sequence (Name, Count, Port, Size, Key, When, Note, Item, Mixed);
    // optional and repeated members go through Write rather than WriteAsChild.
    void WriteChildren(xml::DomElement_t root) const override
    {
        name.WriteAsChild(root, u"Name");
        count.WriteAsChild(root, u"Count");
        port.WriteAsChild(root, u"Port");
        size.WriteAsChild(root, u"Size");
        key.WriteAsChild(root, u"Key");
        when.WriteAsChild(root, u"When");
        note.Write(root, u"Note");
        items.Write(root, u"Item");
        mixed.Write(root, u"Mixed");
    }

    xml::String_s name;
    xml::UnsignedByte_s count;
    xml::UnsignedShort_s port;
    xml::UnsignedInt_s size;
    xml::HexBinary_s key;
    xml::DateTime_s when;
    xml::Optional_t<xml::String_s> note;
    xml::ElementList_t<Item_t> items;
    xml::Optional_t<Mixed_t> mixed;
};

// Builds a fresh map on each call; only "Sample" gets a factory, so "Other" has none here.
inline xml::NamespaceMap_t SampleRegistry()
{
    xml::NamespaceInfo_t info;
    info.schemaResourceId = SampleSchemaId;
    info.factories[u"Sample"] = glo::SmartPtr_t<xml::WildcardFactoryBase_t>(new xml::WildcardFactory_t<Sample_t>());
    xml::NamespaceMap_t registry;
    registry[SampleNamespace] = info;
    return registry;
}

// Serves the sample schema as its custom resource while it lives.
class SchemaResources_t {
public:
    // The loader that was installed before is returned by SetResourceLoader and kept so the
    // destructor can put it back.
    SchemaResources_t()
        : m_previous(xml::SetResourceLoader([](int id, const std::string& type) -> std::string_view {
              if (id == SampleSchemaId && type == "XSD")
                  return SampleSchema;
              // Any other id or resource type throws instead of returning an empty view.
              throw glo::Exception_t(GLO_HERE, "no resource");
          }))
    {
    }
    // Restores the earlier loader so later tests see it again.
    ~SchemaResources_t() { xml::SetResourceLoader(m_previous); }

private:
    xml::ResourceLoader_t m_previous;
};

} // namespace xmltest
