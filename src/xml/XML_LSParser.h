#pragma once
// The library's DOM parser, configured for the program's documents, and one parse with it.

#include "xml/XML_DomDocument.h"
#include "xml/XML_DomErrorHandler.h"
#include "xml/XML_PlatformGuard.h"
#include "xml/XML_Wildcards.h"

#include "glo/GLO_NonCopyable.h"

#include <memory>

#include <xercesc/dom/DOMLSParserFilter.hpp>
#include <xercesc/dom/DOMLSResourceResolver.hpp>
#include <xercesc/util/SecurityManager.hpp>

XERCES_CPP_NAMESPACE_BEGIN
class DOMLSParser;
class DOMLSInput;
class DOMDocument;
class XMLGrammarPool;
XERCES_CPP_NAMESPACE_END

namespace xml {

// Entity references expanded in one document at most; documents carry no DOCTYPE anyway.
inline constexpr unsigned MaxEntityExpansions = 1000;
// Elements nested deeper than this end the parse: the library's cost per element grows with
// the depth, so a deep document would take hours.
inline constexpr int MaxElementDepth = 256;

// Counts the depth of the element being parsed and interrupts the parse past the limit.
class DepthFilter_t : public xercesc::DOMLSParserFilter {
public:
    FilterAction startElement(xercesc::DOMElement* element) override;
    FilterAction acceptNode(xercesc::DOMNode* node) override;
    xercesc::DOMNodeFilter::ShowType getWhatToShow() const override;

    void Reset() { m_depth = 0; m_exceeded = false; }
    bool Exceeded() const { return m_exceeded; }

private:
    int m_depth = 0;
    bool m_exceeded = false;
};

// Answers every request for an entity, DTD or schema with empty input: nothing a document
// names is ever fetched.
class LSResourceResolver_t : public xercesc::DOMLSResourceResolver {
public:
    xercesc::DOMLSInput* resolveResource(const XMLCh* resourceType, const XMLCh* namespaceUri,
                                         const XMLCh* publicId, const XMLCh* systemId,
                                         const XMLCh* baseUri) override;
};

class LSParser_t : glo::NonCopyable_t {
public:
    // A parser with a grammar cache of its own, or one that takes its grammars from `grammars`
    // (which it never changes once they are locked).
    explicit LSParser_t(xercesc::XMLGrammarPool* grammars = nullptr);
    ~LSParser_t();

    void SetFeature(const XMLCh* name, bool value);
    void ResetDocumentPool();
    // Switches schema validation on and loads the schema of every registered namespace.
    void LoadGrammars(const NamespaceMap_t& registry);
    // Switches schema validation on against the grammars the parser was given: compiled for
    // the registry by CompiledGrammars.
    void UseGrammars();
    // Returns the parsed document, owned by the parser; any error raises.
    xercesc::DOMDocument* Parse(const xercesc::DOMLSInput* source);

    xercesc::XMLGrammarPool* GetGrammars() const { return m_grammars; }

private:
    xercesc::XMLGrammarPool* m_grammars;
    PlatformGuard_t m_guard;
    DomErrorHandler_t m_errorHandler;
    LSResourceResolver_t m_resolver;
    DepthFilter_t m_depthFilter;
    xercesc::SecurityManager m_security;
    xercesc::DOMLSParser* m_parser = nullptr;
};

// The registry's schemas compiled with full checking, the same for every read of the process;
// null for an empty registry. Compiling a schema costs many times the reading of a small
// document, so a set of schemas is compiled once and kept for the process (with the library
// initialised, whose memory holds them), known by the texts it was compiled from, so that a
// changed resource is compiled anew. A schema that does not compile raises, as LoadGrammars.
xercesc::XMLGrammarPool* CompiledGrammars(const NamespaceMap_t& registry);

// One parse: namespaces on; validation against the registry's schemas when it is not empty.
// Making a parser costs more than reading a small document, so the parsers of a thread are
// kept for its next reads: each reader takes one that no other reader of the thread holds
// (documents may be read while another is being read) and gives it back, its document
// released, when it ends.
class Reader_t : glo::NonCopyable_t {
public:
    Reader_t(const xercesc::DOMLSInput* source, const NamespaceMap_t& registry);
    ~Reader_t();

    DomElement_t GetDocumentElement() { return m_document.GetDocumentElement(); }

private:
    std::unique_ptr<LSParser_t> m_parser;
    DomDocument_t m_document;
};

} // namespace xml
