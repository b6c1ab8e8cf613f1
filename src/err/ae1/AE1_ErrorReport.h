/*
 * Declares the element types of the application-errors namespace as a tree of public fields.
 * ErrorReport_t holds Error_t items. Each item combines an Exception_t (source location plus
 * optional stack trace and extra content), an Application_t with its Build_t and Version_t, a
 * Computer_t, a time and optional user texts. ErrorResponse_t holds Response_t items. Each type
 * pairs a program constructor with one that reads a DOM element, and the two root types are
 * reached through NamespaceRegistry.
 */
#pragma once
// The documents of the application-errors namespace: ErrorReport (the error log) and
// ErrorResponse (recognised, not otherwise used).

#include "err/ae1/AE1_BuildType_t.h"
#include "err/ae1/AE1_PartNumber_t.h"
#include "err/ae1/AE1_Token.h"

#include "xml/XML_Element.h"
#include "xml/XML_Optional.h"
#include "xml/XML_Text.h"
#include "xml/XML_Wildcards.h"

// DOMElement is forward-declared inside the Xerces namespace, so this header needs no DOM include.
XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
XERCES_CPP_NAMESPACE_END

namespace ae1 {

using Element_r = const xercesc::DOMElement*;

// The namespace URI of every document of this module.
extern const char16_t ApplicationErrorsNamespace[];
// The custom resource (type "XSD") of the namespace's schema.
inline constexpr int SchemaResourceId = 5603;

// The registry that reads the namespace: its schema and the two document roots.
xml::NamespaceMap_t NamespaceRegistry();

// The file name and line where the error was raised. The line has to fit in 16 bits.
class SourceCodeLocation_t : public xml::Element_t {
public:
    SourceCodeLocation_t(const Token_t& fileName, std::uint16_t fileLine);
    SourceCodeLocation_t(Element_r element, xml::IStream_t& stream);
    void WriteContent(xml::DomElement_t element) const override;

    Token_t sourceFileName;
    xml::UnsignedShort_s sourceFileLine;
};

// An empty default value lets a stack trace exist with no addresses.
class StackTrace_t : public xml::Element_t {
public:
    StackTrace_t() = default;
    StackTrace_t(Element_r element, xml::IStream_t& stream);
    void WriteContent(xml::DomElement_t element) const override;

    // Each return address keeps the full 64 bits.
    xml::ElementList_t<ProgramAddress_t> returnAddresses;
};

// Mixed content: text pieces and arbitrary child elements (written after the text).
class Extra_t : public xml::Element_t {
public:
    Extra_t() = default;
    Extra_t(Element_r element, xml::IStream_t& stream);
    void WriteContent(xml::DomElement_t element) const override;

    xml::TextNodes_t texts;
    xml::WildcardList_t elements;
};

// The source location is the only required child. The other four may each be absent.
class Exception_t : public xml::Element_t {
public:
    explicit Exception_t(const SourceCodeLocation_t& location);
    Exception_t(Element_r element, xml::IStream_t& stream);
    void WriteContent(xml::DomElement_t element) const override;

    xml::Optional_t<Token_t> subId;
    SourceCodeLocation_t sourceCodeLocation;
    xml::Optional_t<ProgramAddress_t> programAddress;
    xml::Optional_t<StackTrace_t> stackTrace;
    xml::Optional_t<Extra_t> extra;
};

class Version_t : public xml::Element_t {
public:
    Version_t(std::uint16_t versionMajor, std::uint16_t versionMinor, std::uint16_t buildMajor, std::uint16_t buildMinor);
    Version_t(Element_r element, xml::IStream_t& stream);
    void WriteContent(xml::DomElement_t element) const override;

    // The four numbers are passed to FormatVersionText in this order: versionMajor, versionMinor,
    // buildMajor, buildMinor.
    xml::UnsignedShort_s versionMajor;
    xml::UnsignedShort_s versionMinor;
    xml::UnsignedShort_s buildMajor;
    xml::UnsignedShort_s buildMinor;
};

class Build_t : public xml::Element_t {
public:
    Build_t(const Version_t& version, const BuildType_t& type, const Token_t& time, const Token_t& builder);
    Build_t(Element_r element, xml::IStream_t& stream);
    void WriteContent(xml::DomElement_t element) const override;

    Version_t version;
    // ErrorReportText uses this value to decide whether the time and builder are shown.
    BuildType_t type;
    // Time and builder are free tokens with no format check.
    Token_t time;
    Token_t builder;
};

class Application_t : public xml::Element_t {
public:
    Application_t(const Token_t& name, const Build_t& build, std::uint16_t languageId, const PartNumber_t& partNumber);
    Application_t(Element_r element, xml::IStream_t& stream);
    void WriteContent(xml::DomElement_t element) const override;

    Token_t name;
    Build_t build;
    xml::UnsignedShort_s languageId;
    // Program-given values must match the three-five-two part number pattern.
    PartNumber_t partNumber;
};

class Computer_t : public xml::Element_t {
public:
    Computer_t(const Token_t& operatingSystem, const Token_t& processor, std::uint32_t ramSize);
    Computer_t(Element_r element, xml::IStream_t& stream);
    void WriteContent(xml::DomElement_t element) const override;

    Token_t operatingSystem;
    Token_t processor;
    // The size is in kilobytes, and ErrorReportText prints the raw number.
    KiloBytes_t ramSize;
};

class Error_t : public xml::Element_t {
public:
    Error_t(const Exception_t& exception, const Application_t& application, const Computer_t& computer,
            const glo::Time_t& time);
    Error_t(Element_r element, xml::IStream_t& stream);
    void WriteContent(xml::DomElement_t element) const override;

    Exception_t exception;
    Application_t application;
    Computer_t computer;
    // ErrorReportText reads this time as seconds since 1970.
    xml::DateTime_s time;
    xml::Optional_t<Token_t> userEmail;
    // Both user fields are optional and are left unset by the program constructor.
    xml::Optional_t<xml::String_s> userDescription;
};

class ErrorReport_t : public xml::Wildcard_t {
public:
    explicit ErrorReport_t(const xml::ElementList_t<Error_t>& errors);
    ErrorReport_t(Element_r root, xml::IStream_t& stream);

    // This name, together with the namespace, is what NamespaceRegistry maps to this type's
    // factory.
    xml::String_t GetElementName() const override { return u"ErrorReport"; }
    void WriteChildren(xml::DomElement_t root) const override;
    static xml::String_t GetNamespace() { return ApplicationErrorsNamespace; }

    xml::ElementList_t<Error_t> errors;
};

class Response_t : public xml::Element_t {
public:
    explicit Response_t(const xml::String_s& displayMessage);
    Response_t(Element_r element, xml::IStream_t& stream);
    void WriteContent(xml::DomElement_t element) const override;

    // The case number is optional. The display message is always present.
    xml::Optional_t<xml::UnsignedInt_s> responseCase;
    xml::String_s displayMessage;
};

class ErrorResponse_t : public xml::Wildcard_t {
public:
    explicit ErrorResponse_t(const xml::ElementList_t<Response_t>& responses);
    ErrorResponse_t(Element_r root, xml::IStream_t& stream);

    xml::String_t GetElementName() const override { return u"ErrorResponse"; }
    void WriteChildren(xml::DomElement_t root) const override;
    static xml::String_t GetNamespace() { return ApplicationErrorsNamespace; }

    xml::ElementList_t<Response_t> responses;
};

} // namespace ae1
