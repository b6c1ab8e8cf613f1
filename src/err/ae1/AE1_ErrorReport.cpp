/*
 * Reads and writes the elements of the application-errors namespace. Each element type has a
 * program constructor, a constructor that finds its children by name with FindChildElement, and a
 * WriteContent that writes the same children under the same names. Reading is recursive:
 * ErrorReport_t reads Error_t items, and each of those reads Exception_t, Application_t (with
 * Build_t and Version_t) and Computer_t. NamespaceRegistry ties the namespace URI to its schema
 * resource and to factories for the two root elements.
 */
#include "err/ae1/AE1_ErrorReport.h"

#include "xml/XML_Utilities.h"

#include <xercesc/dom/DOMElement.hpp>

namespace ae1 {

using xml::FindChildElement;

// NamespaceRegistry files the schema and the factories under this key, and program-made roots of
// both types carry it.
const char16_t ApplicationErrorsNamespace[] = u"http://schemas.korvel.com/xmlschemas/ApplicationErrors/v1";

xml::NamespaceMap_t NamespaceRegistry()
{
    xml::NamespaceInfo_t info;
    info.schemaResourceId = SchemaResourceId;
    // Each root element name maps to a factory that builds the matching Wildcard_t subclass.
    info.factories[u"ErrorResponse"] = glo::SmartPtr_t<xml::WildcardFactoryBase_t>(
        new xml::WildcardFactory_t<ErrorResponse_t>());
    info.factories[u"ErrorReport"] = glo::SmartPtr_t<xml::WildcardFactoryBase_t>(
        new xml::WildcardFactory_t<ErrorReport_t>());
    xml::NamespaceMap_t registry;
    // The registry holds just this one namespace.
    registry[ApplicationErrorsNamespace] = info;
    return registry;
}

SourceCodeLocation_t::SourceCodeLocation_t(const Token_t& fileName, std::uint16_t fileLine)
    : sourceFileName(fileName), sourceFileLine(fileLine)
{
}

// Children are found by name. Members are still initialised in their declaration order, whatever
// the order of this list.
SourceCodeLocation_t::SourceCodeLocation_t(Element_r element, xml::IStream_t& stream)
    : sourceFileName(FindChildElement(element, u"SourceFileName"), stream),
      sourceFileLine(FindChildElement(element, u"SourceFileLine"), stream)
{
}

void SourceCodeLocation_t::WriteContent(xml::DomElement_t element) const
{
    sourceFileName.WriteAsChild(element, u"SourceFileName");
    sourceFileLine.WriteAsChild(element, u"SourceFileLine");
}

// The ReturnAddress children are read into the list.
StackTrace_t::StackTrace_t(Element_r element, xml::IStream_t& stream)
    : returnAddresses(element, u"ReturnAddress", stream)
{
}

void StackTrace_t::WriteContent(xml::DomElement_t element) const
{
    returnAddresses.Write(element, u"ReturnAddress");
}

Extra_t::Extra_t(Element_r element, xml::IStream_t& stream)
    : texts(xml::ReadTextNodes(element)), elements(xml::ReadWildcards(element, stream))
{
}

void Extra_t::WriteContent(xml::DomElement_t element) const
{
    xml::WriteTextNodes(texts, element);
    xml::WriteWildcards(elements, element);
}

// Only the source location is given. The subId, programAddress, stackTrace and extra members start
// unset.
Exception_t::Exception_t(const SourceCodeLocation_t& location) : sourceCodeLocation(location)
{
}

Exception_t::Exception_t(Element_r element, xml::IStream_t& stream)
    : subId(FindChildElement(element, u"SubId"), stream),
      sourceCodeLocation(FindChildElement(element, u"SourceCodeLocation"), stream),
      programAddress(FindChildElement(element, u"ProgramAddress"), stream),
      stackTrace(FindChildElement(element, u"StackTrace"), stream),
      extra(FindChildElement(element, u"Extra"), stream)
{
}

void Exception_t::WriteContent(xml::DomElement_t element) const
{
    // Optional_t members are written with Write and plain members with WriteAsChild. Every
    // WriteContent here keeps that split.
    subId.Write(element, u"SubId");
    sourceCodeLocation.WriteAsChild(element, u"SourceCodeLocation");
    programAddress.Write(element, u"ProgramAddress");
    stackTrace.Write(element, u"StackTrace");
    extra.Write(element, u"Extra");
}

Version_t::Version_t(std::uint16_t versionMajor_, std::uint16_t versionMinor_, std::uint16_t buildMajor_,
                     std::uint16_t buildMinor_)
    : versionMajor(versionMajor_), versionMinor(versionMinor_), buildMajor(buildMajor_), buildMinor(buildMinor_)
{
}

Version_t::Version_t(Element_r element, xml::IStream_t& stream)
    : versionMajor(FindChildElement(element, u"VersionMajor"), stream),
      versionMinor(FindChildElement(element, u"VersionMinor"), stream),
      buildMajor(FindChildElement(element, u"BuildMajor"), stream),
      buildMinor(FindChildElement(element, u"BuildMinor"), stream)
{
}

void Version_t::WriteContent(xml::DomElement_t element) const
{
    versionMajor.WriteAsChild(element, u"VersionMajor");
    versionMinor.WriteAsChild(element, u"VersionMinor");
    buildMajor.WriteAsChild(element, u"BuildMajor");
    buildMinor.WriteAsChild(element, u"BuildMinor");
}

// The type has already been checked by whichever BuildType_t constructor made it.
Build_t::Build_t(const Version_t& version_, const BuildType_t& type_, const Token_t& time_, const Token_t& builder_)
    : version(version_), type(type_), time(time_), builder(builder_)
{
}

Build_t::Build_t(Element_r element, xml::IStream_t& stream)
    : version(FindChildElement(element, u"Version"), stream),
      type(FindChildElement(element, u"Type"), stream),
      time(FindChildElement(element, u"Time"), stream),
      builder(FindChildElement(element, u"Builder"), stream)
{
}

void Build_t::WriteContent(xml::DomElement_t element) const
{
    version.WriteAsChild(element, u"Version");
    type.WriteAsChild(element, u"Type");
    time.WriteAsChild(element, u"Time");
    builder.WriteAsChild(element, u"Builder");
}

// The part number has already been checked by the PartNumber_t string constructor when it came
// from the program.
Application_t::Application_t(const Token_t& name_, const Build_t& build_, std::uint16_t languageId_,
                             const PartNumber_t& partNumber_)
    : name(name_), build(build_), languageId(languageId_), partNumber(partNumber_)
{
}

Application_t::Application_t(Element_r element, xml::IStream_t& stream)
    : name(FindChildElement(element, u"Name"), stream),
      build(FindChildElement(element, u"Build"), stream),
      languageId(FindChildElement(element, u"LanguageID"), stream),
      partNumber(FindChildElement(element, u"PartNumber"), stream)
{
}

void Application_t::WriteContent(xml::DomElement_t element) const
{
    name.WriteAsChild(element, u"Name");
    build.WriteAsChild(element, u"Build");
    languageId.WriteAsChild(element, u"LanguageID");
    partNumber.WriteAsChild(element, u"PartNumber");
}

Computer_t::Computer_t(const Token_t& operatingSystem_, const Token_t& processor_, std::uint32_t ramSize_)
    : operatingSystem(operatingSystem_), processor(processor_), ramSize(ramSize_)
{
}

Computer_t::Computer_t(Element_r element, xml::IStream_t& stream)
    : operatingSystem(FindChildElement(element, u"OperatingSystem"), stream),
      processor(FindChildElement(element, u"Processor"), stream),
      ramSize(FindChildElement(element, u"RamSize"), stream)
{
}

void Computer_t::WriteContent(xml::DomElement_t element) const
{
    operatingSystem.WriteAsChild(element, u"OperatingSystem");
    processor.WriteAsChild(element, u"Processor");
    ramSize.WriteAsChild(element, u"RamSize");
}

// The userEmail and userDescription members stay unset for errors the program creates.
Error_t::Error_t(const Exception_t& exception_, const Application_t& application_, const Computer_t& computer_,
                 const glo::Time_t& time_)
    : exception(exception_), application(application_), computer(computer_), time(time_)
{
}

// Both user texts are optional children and are only present if the document holds them.
Error_t::Error_t(Element_r element, xml::IStream_t& stream)
    : exception(FindChildElement(element, u"Exception"), stream),
      application(FindChildElement(element, u"Application"), stream),
      computer(FindChildElement(element, u"Computer"), stream),
      time(FindChildElement(element, u"Time"), stream),
      userEmail(FindChildElement(element, u"UserEmail"), stream),
      userDescription(FindChildElement(element, u"UserDescription"), stream)
{
}

void Error_t::WriteContent(xml::DomElement_t element) const
{
    exception.WriteAsChild(element, u"Exception");
    application.WriteAsChild(element, u"Application");
    computer.WriteAsChild(element, u"Computer");
    time.WriteAsChild(element, u"Time");
    userEmail.Write(element, u"UserEmail");
    userDescription.Write(element, u"UserDescription");
}

// A program-made root carries the namespace URI and leaves the other parts of Wildcard_t empty. A
// read root takes them from its DOM element instead.
ErrorReport_t::ErrorReport_t(const xml::ElementList_t<Error_t>& errors_)
    : xml::Wildcard_t(xml::OptString_t(xml::String_t(ApplicationErrorsNamespace)), {}, {}), errors(errors_)
{
}

ErrorReport_t::ErrorReport_t(Element_r root, xml::IStream_t& stream)
    : xml::Wildcard_t(root), errors(root, u"Error", stream)
{
}

// Only the Error children are written here; the root's name comes from GetElementName.
void ErrorReport_t::WriteChildren(xml::DomElement_t root) const
{
    errors.Write(root, u"Error");
}

// The responseCase member starts unset.
Response_t::Response_t(const xml::String_s& displayMessage_) : displayMessage(displayMessage_)
{
}

// The Case child is optional and DisplayMessage is required, and WriteContent writes them in the
// same way.
Response_t::Response_t(Element_r element, xml::IStream_t& stream)
    : responseCase(FindChildElement(element, u"Case"), stream),
      displayMessage(FindChildElement(element, u"DisplayMessage"), stream)
{
}

void Response_t::WriteContent(xml::DomElement_t element) const
{
    responseCase.Write(element, u"Case");
    displayMessage.WriteAsChild(element, u"DisplayMessage");
}

ErrorResponse_t::ErrorResponse_t(const xml::ElementList_t<Response_t>& responses_)
    : xml::Wildcard_t(xml::OptString_t(xml::String_t(ApplicationErrorsNamespace)), {}, {}), responses(responses_)
{
}

// The Response children are read into the list in the same way as the Error children of
// ErrorReport_t.
ErrorResponse_t::ErrorResponse_t(Element_r root, xml::IStream_t& stream)
    : xml::Wildcard_t(root), responses(root, u"Response", stream)
{
}

void ErrorResponse_t::WriteChildren(xml::DomElement_t root) const
{
    // Only the Response children are written; the root's name comes from GetElementName.
    responses.Write(root, u"Response");
}

} // namespace ae1
