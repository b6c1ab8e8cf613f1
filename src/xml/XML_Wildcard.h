#pragma once
// A document root: its element name, namespace, optional schema location and prefix.

#include "xml/XML_DomElement.h"
#include "xml/XML_Utilities.h"

#include "glo/GLO_RefCounter.h"

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
XERCES_CPP_NAMESPACE_END

namespace xml {

class OStream_t;

class Wildcard_t : public glo::RefCounter_t {
public:
    Wildcard_t(const OptString_t& namespaceUri, const OptString_t& schemaLocation, const OptString_t& prefix);
    // From a parsed root: its namespace URI and prefix, no schema location.
    explicit Wildcard_t(const xercesc::DOMElement* root);
    Wildcard_t(const Wildcard_t&);
    ~Wildcard_t() override;

    // The root element's local name.
    virtual String_t GetElementName() const = 0;
    // Writes the whole document (UTF-8, pretty printed).
    virtual void Write(OStream_t& stream) const;
    // Writes the root as a child element of another document.
    virtual void WriteInto(DomElement_t parent) const;
    virtual void WriteSchemaLocation(DomElement_t element) const;
    virtual void WriteChildren(DomElement_t root) const = 0;

    const OptString_t& GetNamespaceUri() const { return m_namespace; }
    const OptString_t& GetSchemaLocation() const { return m_schemaLocation; }
    const OptString_t& GetPrefix() const { return m_prefix; }

private:
    OptString_t m_namespace;
    OptString_t m_schemaLocation;
    OptString_t m_prefix;
};

// A root that no factory of the registry knows; it writes nothing.
class UnknownWildcard_t : public Wildcard_t {
public:
    explicit UnknownWildcard_t(const xercesc::DOMElement* root) : Wildcard_t(root) {}
    String_t GetElementName() const override { return {}; }
    void Write(OStream_t&) const override {}
    void WriteInto(DomElement_t) const override {}
    void WriteChildren(DomElement_t) const override {}
};

} // namespace xml
