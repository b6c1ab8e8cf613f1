/*
 * Wraps the library's DOM parser in LSParser_t, set up with an error handler, a resolver that
 * returns empty input, an element-depth filter and an entity expansion limit. CompiledGrammars
 * compiles a registry's schemas once per process and keys them by their texts. Reader_t takes an
 * idle parser of its thread that uses the same grammar pool, or makes one, and switches namespaces
 * and validation on or off for the registry through ParseWith. It then parses and gives the parser
 * back to the thread's list when the reader ends.
 */
#include "xml/XML_LSParser.h"

#include "xml/XML_Exception.h"
#include "xml/XML_IStream.h"

#include <xercesc/dom/DOMConfiguration.hpp>
#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMImplementation.hpp>
#include <xercesc/dom/DOMImplementationLS.hpp>
#include <xercesc/dom/DOMImplementationRegistry.hpp>
#include <xercesc/dom/DOMLSParser.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/Wrapper4InputSource.hpp>
#include <xercesc/util/XMLUni.hpp>
#include <xercesc/framework/XMLGrammarPoolImpl.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/validators/common/Grammar.hpp>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace xml {

using xercesc::XMLUni;

xercesc::DOMLSInput* LSResourceResolver_t::resolveResource(const XMLCh*, const XMLCh*, const XMLCh*,
                                                           const XMLCh*, const XMLCh*)
{
    // A zero-length buffer: the library still gets input to read, so a resource a document names
    // yields no content and nothing is fetched.
    static const XMLByte nothing[1] = {0};
    static const XMLCh systemId[] = u"Refused External Resource";
    return new xercesc::Wrapper4InputSource(new xercesc::MemBufInputSource(nothing, 0, systemId));
}

xercesc::DOMLSParserFilter::FilterAction DepthFilter_t::startElement(xercesc::DOMElement*)
{
    // Depth rises at each element start and falls in acceptNode, which sees only finished elements
    // because getWhatToShow shows only elements. With MaxElementDepth 256, the 257th nested open
    // element interrupts the parse.
    if (++m_depth > MaxElementDepth) {
        m_exceeded = true;
        return FILTER_INTERRUPT;
    }
    return FILTER_ACCEPT;
}

xercesc::DOMLSParserFilter::FilterAction DepthFilter_t::acceptNode(xercesc::DOMNode*)
{
    --m_depth;
    return FILTER_ACCEPT;
}

xercesc::DOMNodeFilter::ShowType DepthFilter_t::getWhatToShow() const
{
    return xercesc::DOMNodeFilter::SHOW_ELEMENT;
}

LSParser_t::LSParser_t(xercesc::XMLGrammarPool* grammars) : m_grammars(grammars)
{
    static const XMLCh ls[] = u"LS";
    auto* implementation = xercesc::DOMImplementationRegistry::getDOMImplementation(ls);
    if (implementation == nullptr)
        throw Exception_t(GLO_HERE, "Dom LS API not supported");
    // Creation stays outside the try because there is nothing to release yet; the configuration
    // below sits inside it.
    m_parser = CallLibrary([&] {
        return static_cast<xercesc::DOMImplementationLS*>(implementation)
            ->createLSParser(xercesc::DOMImplementationLS::MODE_SYNCHRONOUS, nullptr,
                             xercesc::XMLPlatformUtils::fgMemoryManager, grammars);
    });
    GLO_VERIFY(m_parser != nullptr);
    try {
        CallLibrary([&] {
            xercesc::DOMConfiguration* config = m_parser->getDomConfig();
            config->setParameter(XMLUni::fgDOMErrorHandler, static_cast<xercesc::DOMErrorHandler*>(&m_errorHandler));
            config->setParameter(XMLUni::fgDOMResourceResolver,
                                 static_cast<xercesc::DOMLSResourceResolver*>(&m_resolver));
            config->setParameter(XMLUni::fgDOMComments, false);
            // Outside input: no DOCTYPE (and so no entity declarations), no external DTD,
            // no schema fetched from a location a document names, bounded expansion.
            config->setParameter(XMLUni::fgDOMDisallowDoctype, true);
            config->setParameter(XMLUni::fgXercesLoadExternalDTD, false);
            config->setParameter(XMLUni::fgXercesDisableDefaultEntityResolution, true);
            config->setParameter(XMLUni::fgXercesLoadSchema, false);
            m_parser->setFilter(&m_depthFilter);
            m_security.setEntityExpansionLimit(MaxEntityExpansions);
            config->setParameter(XMLUni::fgXercesSecurityManager, &m_security);
        });
    } catch (...) {
        // A constructor that throws never reaches the destructor, so the parser made above is
        // released here.
        m_parser->release();
        throw;
    }
}

LSParser_t::~LSParser_t()
{
    m_parser->release();
}

void LSParser_t::SetFeature(const XMLCh* name, bool value)
{
    CallLibrary([&] { m_parser->getDomConfig()->setParameter(name, value); });
}

void LSParser_t::ResetDocumentPool()
{
    CallLibrary([&] { m_parser->resetDocumentPool(); });
}

void LSParser_t::UseGrammars()
{
    SetFeature(XMLUni::fgDOMValidate, true);
    SetFeature(XMLUni::fgXercesSchema, true);
    SetFeature(XMLUni::fgXercesSchemaFullChecking, true);
    SetFeature(XMLUni::fgDOMElementContentWhitespace, false);
    SetFeature(XMLUni::fgXercesUseCachedGrammarInParse, true);
    SetFeature(XMLUni::fgXercesCacheGrammarFromParse, true);
    SetFeature(XMLUni::fgDOMDatatypeNormalization, true);
}

void LSParser_t::LoadGrammars(const NamespaceMap_t& registry)
{
    UseGrammars();
    // Grammars from any earlier load are dropped first. Errors are raised after each schema's
    // load, so a failing schema stops the loop before the next one is read.
    CallLibrary([&] { m_parser->resetCachedGrammarPool(); });
    for (const auto& entry : registry) {
        IResourceStream_t schema(entry.second.schemaResourceId, "XSD");
        CallLibrary([&] {
            m_parser->loadGrammar(schema.GetInputSource(), xercesc::Grammar::SchemaGrammarType, true);
        });
        m_errorHandler.RaiseIfFailed();
    }
}

xercesc::DOMDocument* LSParser_t::Parse(const xercesc::DOMLSInput* source)
{
    // The filter and the error handler keep state between parses, so a previous read's depth or
    // errors would otherwise spill into this one.
    m_depthFilter.Reset();
    m_errorHandler.Clear();
    xercesc::DOMDocument* document = nullptr;
    try {
        document = CallLibrary([&] { return m_parser->parse(source); });
    } catch (const Exception_t&) {
        // An interrupt from the depth filter reaches here as a library error; it is replaced by
        // the depth message below, and any other error is rethrown as it is.
        if (!m_depthFilter.Exceeded())
            throw;
    }
    if (m_depthFilter.Exceeded())
        throw Exception_t(GLO_HERE, "Fatal Error: \nMessage: elements nested deeper than " +
                                        std::to_string(MaxElementDepth));
    m_errorHandler.RaiseIfFailed();
    GLO_VERIFY(document != nullptr);
    GLO_VERIFY(document->getDocumentElement() != nullptr);
    return document;
}

namespace {

struct Compiled_t {
    std::vector<std::string> schemas; // the texts, in the registry's order
    xercesc::XMLGrammarPool* grammars;
};

xercesc::DOMDocument* ParseWith(LSParser_t& parser, const xercesc::DOMLSInput* source,
                                const NamespaceMap_t& registry)
{
    // Releases documents the parser still owns from an earlier read before it is reconfigured for
    // this one.
    parser.ResetDocumentPool();
    parser.SetFeature(XMLUni::fgDOMNamespaces, true);
    // An empty registry has no compiled pool: validation happens only where a document itself
    // brings a schema.
    if (!registry.empty())
        parser.UseGrammars();
    else
        parser.SetFeature(XMLUni::fgDOMValidateIfSchema, true);
    return parser.Parse(source);
}

} // namespace

xercesc::XMLGrammarPool* CompiledGrammars(const NamespaceMap_t& registry)
{
    // A null pool makes TakeParser match parsers that have a grammar cache of their own.
    if (registry.empty())
        return nullptr;
    // Compared where they lie: a read costs no copy of its schemas.
    std::vector<std::string_view> schemas;
    for (const auto& entry : registry)
        schemas.push_back(LoadResource(entry.second.schemaResourceId, "XSD"));

    // Kept for the process, never freed: the grammars live as long as the library does.
    static std::mutex lock;
    static auto* compiled = new std::vector<Compiled_t>;
    const std::lock_guard<std::mutex> hold(lock);
    // Compared element by element with the stored texts; a changed resource matches no entry and
    // gets a new pool, while earlier pools stay.
    for (const Compiled_t& known : *compiled)
        if (std::equal(known.schemas.begin(), known.schemas.end(), schemas.begin(), schemas.end()))
            return known.grammars;
    // The library is initialised once and never terminated, so the memory holding the locked pools
    // stays valid.
    static const auto* library = new PlatformGuard_t;
    (void)library;
    auto grammars = CallLibrary(
        [] { return std::make_unique<xercesc::XMLGrammarPoolImpl>(xercesc::XMLPlatformUtils::fgMemoryManager); });
    {
        // The loading parser is scoped so that it is released before the pool is locked and handed
        // to readers.
        LSParser_t loader(grammars.get());
        loader.LoadGrammars(registry);
    }
    CallLibrary([&] { grammars->lockPool(); });
    // The views point into resource bytes, so the entry keeps copies of the texts.
    compiled->push_back({std::vector<std::string>(schemas.begin(), schemas.end()), grammars.get()});
    // Ownership passes to the process-wide list, which never frees it.
    return grammars.release();
}

namespace {

// Parsers idle on this thread; a few suffice, as documents nest only a few deep.
constexpr std::size_t MaxIdleParsers = 4;
thread_local std::vector<std::unique_ptr<LSParser_t>> t_idleParsers;

std::unique_ptr<LSParser_t> TakeParser(xercesc::XMLGrammarPool* grammars)
{
    // Searched newest first. std::next(idle).base() is the forward iterator to the same element,
    // so the erase removes the parser just moved out.
    for (auto idle = t_idleParsers.rbegin(); idle != t_idleParsers.rend(); ++idle) {
        if ((*idle)->GetGrammars() == grammars) {
            std::unique_ptr<LSParser_t> parser = std::move(*idle);
            t_idleParsers.erase(std::next(idle).base());
            return parser;
        }
    }
    return std::make_unique<LSParser_t>(grammars);
}

void GiveBack(std::unique_ptr<LSParser_t> parser) noexcept
{
    try {
        parser->ResetDocumentPool();
        // At most four idle parsers: when the list is full, the oldest one is dropped to make
        // room.
        if (t_idleParsers.size() >= MaxIdleParsers)
            t_idleParsers.erase(t_idleParsers.begin());
        t_idleParsers.push_back(std::move(parser));
    } catch (...) {
        // Not kept: the next read makes a parser of its own.
    }
}

xercesc::DOMDocument* ParseTaken(std::unique_ptr<LSParser_t>& parser, const xercesc::DOMLSInput* source,
                                 const NamespaceMap_t& registry)
{
    // The parser is stored in the caller's member before parsing. On failure it goes back to the
    // idle list here, because a Reader_t whose constructor throws never runs its destructor.
    parser = TakeParser(CompiledGrammars(registry));
    try {
        return ParseWith(*parser, source, registry);
    } catch (...) {
        GiveBack(std::move(parser));
        throw;
    }
}

} // namespace

Reader_t::Reader_t(const xercesc::DOMLSInput* source, const NamespaceMap_t& registry)
    : m_document(ParseTaken(m_parser, source, registry), false)
{
}

Reader_t::~Reader_t()
{
    // GiveBack resets the parser's document pool and swallows any error, so the destructor never
    // throws.
    GiveBack(std::move(m_parser));
}

} // namespace xml
