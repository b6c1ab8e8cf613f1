#pragma once
// The handheld status document: which receiver protocols a handheld's navigation software
// speaks, its product data, unit id, aviation parameters and display name. A handheld's status
// conduit or a sibling navigation product writes it; the program reads it.

#include "xml/XML_Element.h"
#include "xml/XML_Optional.h"
#include "xml/XML_SchemaBuiltin.h"
#include "xml/XML_Wildcards.h"

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
XERCES_CPP_NAMESPACE_END

namespace ps1 {

using Element_r = const xercesc::DOMElement*;

extern const char16_t PdaStatusNamespace[];
// The custom resource (type "XSD") of the namespace's schema.
inline constexpr int SchemaResourceId = 8105;

// The registry that reads status files: the namespace, its schema and the root "PdaStatus".
xml::NamespaceMap_t NamespaceRegistry();

// A protocol number as the attribute "Id": the link, a data type, the transport.
class Protocol_t : public xml::Element_t {
public:
    explicit Protocol_t(std::uint16_t id);
    Protocol_t(Element_r element, xml::IStream_t& stream);
    void WriteContent(xml::DomElement_t element) const override;

    xml::UnsignedShort_s id;
};

// An application protocol with the data types it uses.
class AppProtocol_t : public xml::Element_t {
public:
    explicit AppProtocol_t(std::uint16_t id);
    AppProtocol_t(Element_r element, xml::IStream_t& stream);
    void WriteContent(xml::DomElement_t element) const override;

    xml::UnsignedShort_s id;
    xml::ElementList_t<Protocol_t> data;
};

class ProtocolCapabilities_t : public xml::Element_t {
public:
    ProtocolCapabilities_t() = default;
    ProtocolCapabilities_t(Element_r element, xml::IStream_t& stream);
    void WriteContent(xml::DomElement_t element) const override;

    xml::Optional_t<Protocol_t> link;
    xml::ElementList_t<AppProtocol_t> applications;
    xml::Optional_t<Protocol_t> transport;
};

class ProductData_t : public xml::Element_t {
public:
    ProductData_t(std::uint16_t productId, std::uint16_t softwareVersion, const xml::String_t& description);
    ProductData_t(Element_r element, xml::IStream_t& stream);
    void WriteContent(xml::DomElement_t element) const override;

    xml::UnsignedShort_s productId;
    xml::UnsignedShort_s softwareVersion;
    xml::String_s productDescription;
};

class JeppPartNumber_t : public xml::HexBinary_s {
public:
    using xml::HexBinary_s::HexBinary_s;
};

class TawsPartNumber_t : public xml::String_s {
public:
    using xml::String_s::String_s;
};

class JeppParams_t : public xml::Element_t {
public:
    JeppParams_t(std::uint32_t unitId, const std::vector<std::uint8_t>& partNumber, std::uint32_t partNumberOffset,
                 std::uint8_t databaseRegion, std::uint32_t unitIdOffset);
    JeppParams_t(Element_r element, xml::IStream_t& stream);
    void WriteContent(xml::DomElement_t element) const override;

    xml::UnsignedInt_s unitId;
    JeppPartNumber_t jeppPartNumber;
    xml::UnsignedInt_s partNumberOffset;
    xml::UnsignedByte_s databaseRegion;
    xml::UnsignedInt_s unitIdOffset;
};

class TawsParams_t : public xml::Element_t {
public:
    TawsParams_t(const xml::String_t& partNumber, std::uint8_t databaseRegion);
    TawsParams_t(Element_r element, xml::IStream_t& stream);
    void WriteContent(xml::DomElement_t element) const override;

    TawsPartNumber_t tawsPartNumber;
    xml::UnsignedByte_s databaseRegion;
};

class PdaStatus_t : public xml::Wildcard_t {
public:
    PdaStatus_t(const ProtocolCapabilities_t& capabilities, const ProductData_t& productData, std::uint32_t unitId);
    PdaStatus_t(Element_r root, xml::IStream_t& stream);

    xml::String_t GetElementName() const override { return u"PdaStatus"; }
    void WriteChildren(xml::DomElement_t root) const override;
    static xml::String_t GetNamespace() { return PdaStatusNamespace; }

    ProtocolCapabilities_t protocolCapabilities;
    ProductData_t productData;
    xml::UnsignedInt_s unitId;
    xml::Optional_t<JeppParams_t> jeppParams;
    xml::ElementList_t<TawsParams_t> tawsParams;
    xml::Optional_t<xml::String_s> displayName;
};

} // namespace ps1
