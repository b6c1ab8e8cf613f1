/*
 * Maps the handheld status XML document to classes and back. Each element class has two
 * constructors: one from values, for writing, and one that builds each member from the matching
 * attribute or child of a DOM element. WriteContent or WriteChildren then writes the same members
 * under the same names. NamespaceRegistry ties the namespace to its schema resource and to a
 * factory for the root "PdaStatus" element. The root's constructor then builds every nested
 * element.
 */
#include "ps1/PS1_PdaStatus.h"

#include "glo/GLO_SmartPtr.h"
#include "xml/XML_Utilities.h"

#include <xercesc/dom/DOMElement.hpp>

namespace ps1 {

using xml::FindAttribute;
using xml::FindChildElement;

const char16_t PdaStatusNamespace[] = u"http://schemas.korvel.com/xmlschemas/PdaStatus/v1";

// Only the root name has a factory; nested elements are read by their parents' constructors, not
// through the registry.
xml::NamespaceMap_t NamespaceRegistry()
{
    xml::NamespaceInfo_t info;
    info.schemaResourceId = SchemaResourceId;
    info.factories[u"PdaStatus"] =
        glo::SmartPtr_t<xml::WildcardFactoryBase_t>(new xml::WildcardFactory_t<PdaStatus_t>());
    xml::NamespaceMap_t registry;
    registry[PdaStatusNamespace] = info;
    return registry;
}

Protocol_t::Protocol_t(std::uint16_t id_) : id(id_) {}

// The id comes from the attribute "Id", matching WriteAsAttribute below, while ProductData and the
// parameter classes use child elements.
Protocol_t::Protocol_t(Element_r element, xml::IStream_t& stream) : id(FindAttribute(element, u"Id"), stream) {}

void Protocol_t::WriteContent(xml::DomElement_t element) const { id.WriteAsAttribute(element, u"Id"); }

AppProtocol_t::AppProtocol_t(std::uint16_t id_) : id(id_) {}

// A list member is given the element itself and a name, so it can gather every "Data" child. A
// single member is given the one child that FindChildElement found.
AppProtocol_t::AppProtocol_t(Element_r element, xml::IStream_t& stream)
    : id(FindAttribute(element, u"Id"), stream), data(element, u"Data", stream)
{
}

void AppProtocol_t::WriteContent(xml::DomElement_t element) const
{
    id.WriteAsAttribute(element, u"Id");
    data.Write(element, u"Data");
}

// Link and transport are optional single children, while applications collects every "Application"
// child. Writing keeps the same order: Link, Application, Transport.
ProtocolCapabilities_t::ProtocolCapabilities_t(Element_r element, xml::IStream_t& stream)
    : link(FindChildElement(element, u"Link"), stream), applications(element, u"Application", stream),
      transport(FindChildElement(element, u"Transport"), stream)
{
}

void ProtocolCapabilities_t::WriteContent(xml::DomElement_t element) const
{
    link.Write(element, u"Link");
    applications.Write(element, u"Application");
    transport.Write(element, u"Transport");
}

ProductData_t::ProductData_t(std::uint16_t productId_, std::uint16_t softwareVersion_, const xml::String_t& description)
    : productId(productId_), softwareVersion(softwareVersion_), productDescription(description)
{
}

ProductData_t::ProductData_t(Element_r element, xml::IStream_t& stream)
    : productId(FindChildElement(element, u"ProductId"), stream),
      softwareVersion(FindChildElement(element, u"SoftwareVersion"), stream),
      productDescription(FindChildElement(element, u"ProductDescription"), stream)
{
}

// Written as child elements in the order the reading constructor looks them up.
void ProductData_t::WriteContent(xml::DomElement_t element) const
{
    productId.WriteAsChild(element, u"ProductId");
    softwareVersion.WriteAsChild(element, u"SoftwareVersion");
    productDescription.WriteAsChild(element, u"ProductDescription");
}

// The part number bytes are held as hexBinary, since JeppPartNumber_t derives from HexBinary_s;
// the TAWS part number below is a string.
JeppParams_t::JeppParams_t(std::uint32_t unitId_, const std::vector<std::uint8_t>& partNumber,
                           std::uint32_t partNumberOffset_, std::uint8_t databaseRegion_, std::uint32_t unitIdOffset_)
    : unitId(unitId_), jeppPartNumber(partNumber), partNumberOffset(partNumberOffset_),
      databaseRegion(databaseRegion_), unitIdOffset(unitIdOffset_)
{
}

JeppParams_t::JeppParams_t(Element_r element, xml::IStream_t& stream)
    : unitId(FindChildElement(element, u"UnitId"), stream),
      jeppPartNumber(FindChildElement(element, u"JeppPartNumber"), stream),
      partNumberOffset(FindChildElement(element, u"PartNumberOffset"), stream),
      databaseRegion(FindChildElement(element, u"DatabaseRegion"), stream),
      unitIdOffset(FindChildElement(element, u"UnitIdOffset"), stream)
{
}

void JeppParams_t::WriteContent(xml::DomElement_t element) const
{
    unitId.WriteAsChild(element, u"UnitId");
    jeppPartNumber.WriteAsChild(element, u"JeppPartNumber");
    partNumberOffset.WriteAsChild(element, u"PartNumberOffset");
    databaseRegion.WriteAsChild(element, u"DatabaseRegion");
    unitIdOffset.WriteAsChild(element, u"UnitIdOffset");
}

TawsParams_t::TawsParams_t(const xml::String_t& partNumber, std::uint8_t databaseRegion_)
    : tawsPartNumber(partNumber), databaseRegion(databaseRegion_)
{
}

TawsParams_t::TawsParams_t(Element_r element, xml::IStream_t& stream)
    : tawsPartNumber(FindChildElement(element, u"TawsPartNumber"), stream),
      databaseRegion(FindChildElement(element, u"DatabaseRegion"), stream)
{
}

void TawsParams_t::WriteContent(xml::DomElement_t element) const
{
    tawsPartNumber.WriteAsChild(element, u"TawsPartNumber");
    databaseRegion.WriteAsChild(element, u"DatabaseRegion");
}

// Sets the namespace on the wildcard base, so a status built in code is written under the same
// namespace that NamespaceRegistry reads. The aviation parameters and display name are left
// default-constructed.
PdaStatus_t::PdaStatus_t(const ProtocolCapabilities_t& capabilities, const ProductData_t& productData_,
                         std::uint32_t unitId_)
    : xml::Wildcard_t(xml::OptString_t(xml::String_t(PdaStatusNamespace)), {}, {}),
      protocolCapabilities(capabilities), productData(productData_), unitId(unitId_)
{
}

// The required members get the child found by name. tawsParams, a list, takes the root and
// collects every "TawsParams" child.
PdaStatus_t::PdaStatus_t(Element_r root, xml::IStream_t& stream)
    : xml::Wildcard_t(root), protocolCapabilities(FindChildElement(root, u"ProtocolCapabilities"), stream),
      productData(FindChildElement(root, u"ProductData"), stream), unitId(FindChildElement(root, u"UnitId"), stream),
      jeppParams(FindChildElement(root, u"JeppParams"), stream), tawsParams(root, u"TawsParams", stream),
      displayName(FindChildElement(root, u"DisplayName"), stream)
{
}

// Children are written in the order they are read. The optional and list members use Write rather
// than WriteAsChild, matching how they were read.
void PdaStatus_t::WriteChildren(xml::DomElement_t root) const
{
    protocolCapabilities.WriteAsChild(root, u"ProtocolCapabilities");
    productData.WriteAsChild(root, u"ProductData");
    unitId.WriteAsChild(root, u"UnitId");
    jeppParams.Write(root, u"JeppParams");
    tawsParams.Write(root, u"TawsParams");
    displayName.Write(root, u"DisplayName");
}

} // namespace ps1
