/*
 * Serialises a DOM node to an output stream through an LS serializer created once for each
 * Writer_t. The constructor registers the writer's error handler and sets only the options the
 * library accepts. Write wraps the stream's format target in a fresh LS output with UTF-8 encoding
 * and writes the node. It then raises any error that the handler collected during the write.
 */
#include "xml/XML_Writer.h"

#include "xml/XML_Exception.h"

#include <memory>
#include <xercesc/dom/DOMConfiguration.hpp>
#include <xercesc/dom/DOMImplementation.hpp>
#include <xercesc/dom/DOMImplementationLS.hpp>
#include <xercesc/dom/DOMImplementationRegistry.hpp>
#include <xercesc/dom/DOMLSOutput.hpp>
#include <xercesc/dom/DOMLSSerializer.hpp>
#include <xercesc/util/XMLUni.hpp>

namespace xml {

using xercesc::XMLUni;

namespace {
xercesc::DOMImplementationLS* Implementation()
{
    static const XMLCh ls[] = u"LS";
    auto* implementation = xercesc::DOMImplementationRegistry::getDOMImplementation(ls);
    if (implementation == nullptr)
        throw Exception_t(GLO_HERE, "Dom LS API not supported");
    return static_cast<xercesc::DOMImplementationLS*>(implementation);
}
} // namespace

Writer_t::Writer_t()
{
    // m_guard and m_errorHandler are built before this body runs. In the destructor they are
    // destroyed only after the body has released m_writer.
    xercesc::DOMImplementationLS* implementation = Implementation();
    m_writer = CallLibrary([&] { return implementation->createLSSerializer(); });
    GLO_VERIFY(m_writer != nullptr);
    try {
        CallLibrary([&] {
            xercesc::DOMConfiguration* config = m_writer->getDomConfig();
            // Errors found while writing go to m_errorHandler, and Write checks that handler
            // afterwards.
            config->setParameter(XMLUni::fgDOMErrorHandler, static_cast<xercesc::DOMErrorHandler*>(&m_errorHandler));
            const auto setIfPossible = [config](const XMLCh* name, bool value) {
                // A parameter the library cannot take is skipped rather than set, so an
                // unsupported option never makes the constructor fail.
                if (config->canSetParameter(name, value))
                    config->setParameter(name, value);
            };
            setIfPossible(XMLUni::fgDOMWRTSplitCdataSections, false);
            setIfPossible(XMLUni::fgDOMWRTDiscardDefaultContent, false);
            setIfPossible(XMLUni::fgDOMWRTFormatPrettyPrint, true);
            setIfPossible(XMLUni::fgDOMWRTBOM, false);
            // One element per line, without the library's extra blank lines.
            setIfPossible(XMLUni::fgDOMWRTXercesPrettyPrint, false);
        });
    } catch (...) {
        // A constructor that throws never runs its destructor, so the serializer must be released
        // here before the exception is rethrown.
        m_writer->release();
        throw;
    }
}

Writer_t::~Writer_t()
{
    m_writer->release();
}

void Writer_t::Write(OStream_t& stream, const xercesc::DOMNode* node)
{
    xercesc::XMLFormatTarget* target = stream.GetFormatTarget();
    CallLibrary([&] {
        // The custom deleter releases the LS output when the lambda ends, even if write throws.
        std::unique_ptr<xercesc::DOMLSOutput, void (*)(xercesc::DOMLSOutput*)> output(
            Implementation()->createLSOutput(), [](xercesc::DOMLSOutput* o) { o->release(); });
        output->setByteStream(target);
        output->setEncoding(u"UTF-8");
        m_writer->write(node, output.get());
    });
    // Problems that the handler records without throwing are raised here, after the library call
    // has returned.
    m_errorHandler.RaiseIfFailed();
}

} // namespace xml
