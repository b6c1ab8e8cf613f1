/*
 * Reads an XML document from a string, a file or a program resource into a wildcard object. Every
 * source ends as an IStringStream_t, which caps the size, checks the markup bounds and wraps a
 * copy of the bytes as library input. ReadWildcard parses that input, and CreateWildcard looks up
 * the root element's namespace URI and local name in the registry. It calls a matching factory or
 * falls back to UnknownWildcard_t. Resources come through a loader that can be replaced.
 */
#include "xml/XML_IStream.h"

#include "glo/GLO_StringConv.h"
#include "xml/XML_Exception.h"
#include "xml/XML_LSParser.h"
#include "xml/XML_MarkupBounds.h"
#include "xml/XML_ParserStringConverter.h"

#include "os/OS_Tasks.h"
#include "win/WIN_FileStream.h"
#include "win/WIN_ResourceModule.h"

#include <filesystem>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/Wrapper4InputSource.hpp>

namespace xml {

namespace {

std::string_view LoadFromLanguageModule(int resourceId, const std::string& resourceType)
{
    // Negative ids are refused before the cast to unsigned.
    GLO_VERIFY(resourceId >= 0);
    const auto bytes = win::LoadCustomResource(static_cast<std::uint32_t>(resourceId), resourceType);
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A function-local static, so the default loader is set on first use regardless of static
// initialisation order.
ResourceLoader_t& Loader()
{
    static ResourceLoader_t loader = LoadFromLanguageModule;
    return loader;
}

std::string ReadWholeFile(const std::filesystem::path& path)
{
    win::FileInputStream_t file(path);
    // A path that opens but is not a regular file gets its own message, separate from a plain open
    // failure.
    if (file.OpenError() == os::NotARegularFile)
        throw Exception_t(GLO_HERE, "Exception message is: not a readable regular file: " + glo::PathText(path));
    if (!file)
        throw Exception_t(GLO_HERE, "Exception message is: could not open file: " + glo::PathText(path));
    std::string bytes;
    char block[65536];
    // The final partial block makes read fail while gcount is still positive, so the loop appends
    // it before stopping.
    while (file.read(block, sizeof block) || file.gcount() > 0) {
        // The limit is checked before appending, so the text never grows past MaxDocumentBytes.
        if (bytes.size() + static_cast<std::size_t>(file.gcount()) > MaxDocumentBytes)
            throw Exception_t(GLO_HERE, "Exception message is: document larger than " +
                                            std::to_string(MaxDocumentBytes) + " bytes: " + glo::PathText(path));
        bytes.append(block, static_cast<std::size_t>(file.gcount()));
    }
    if (file.bad())
        throw Exception_t(GLO_HERE, "Exception message is: could not read file: " + glo::PathText(path));
    return bytes;
}

std::filesystem::path AbsolutePath(const std::filesystem::path& path)
{
    std::error_code error;
    const auto absolute = std::filesystem::absolute(path, error);
    // If the absolute path cannot be formed, the given path is used unchanged.
    return error ? path : absolute;
}

} // namespace

IStream_t::IStream_t(const NamespaceMap_t& registry) : m_registry(registry)
{
}

IStream_t::~IStream_t() = default;

WildcardPtr_t IStream_t::ReadWildcard()
{
    Reader_t reader(GetInputSource(), m_registry);
    return CreateWildcard(reader.GetDocumentElement().Get());
}

WildcardPtr_t IStream_t::CreateWildcard(const xercesc::DOMElement* element)
{
    // With an empty registry no lookup happens, and every element becomes an UnknownWildcard_t.
    if (!m_registry.empty()) {
        GLO_VERIFY(element != nullptr);
        const XMLCh* uri = element->getNamespaceURI();
        const XMLCh* name = element->getLocalName();
        // Elements without a namespace URI or local name cannot match a registry entry.
        if (uri != nullptr && name != nullptr) {
            const auto space = m_registry.find(String_t(uri));
            if (space != m_registry.end()) {
                const auto factory = space->second.factories.find(String_t(name));
                if (factory != space->second.factories.end()) {
                    // The factory receives this stream. The depth counter bounds nested creation
                    // at MaxNestedDocuments and throws at that depth.
                    if (m_depth >= MaxNestedDocuments)
                        throw Exception_t(GLO_HERE, "Exception message is: documents nested deeper than " +
                                                        std::to_string(MaxNestedDocuments));
                    ++m_depth;
                    // The destructor lowers the depth even when Create throws, so a failed nested
                    // read does not leave the counter raised.
                    struct Leave {
                        int& depth;
                        ~Leave() { --depth; }
                    } leave{m_depth};
                    return factory->second->Create(element, *this);
                }
            }
        }
    }
    return WildcardPtr_t(new UnknownWildcard_t(element));
}

// Uses "String Stream" as the system id that error locations report.
IStringStream_t::IStringStream_t(const std::string& bytes, const NamespaceMap_t& registry)
    : IStringStream_t(bytes, registry, "String Stream")
{
}

IStringStream_t::IStringStream_t(const std::string& bytes, const NamespaceMap_t& registry,
                                 const std::string& systemId)
    : IStream_t(registry)
{
    // The size cap and the markup bounds are checked before any copy is made for the library.
    if (bytes.size() > MaxDocumentBytes)
        throw Exception_t(GLO_HERE, "Exception message is: document of " + std::to_string(bytes.size()) +
                                        " bytes is larger than " + std::to_string(MaxDocumentBytes));
    CheckMarkupBounds(bytes, systemId);
    ParserStringConverter_t id(systemId);
    CallLibrary([&] {
        // The source owns the copy of the bytes; the wrapper owns the source.
        auto* copy = new XMLByte[bytes.size() + 1];
        std::copy(bytes.begin(), bytes.end(), copy);
        xercesc::MemBufInputSource* source = nullptr;
        // If the source constructor throws, the copy would have no owner, so it is freed here
        // before the exception goes on.
        try {
            source = new xercesc::MemBufInputSource(copy, bytes.size(), id.GetParserText(), true);
        } catch (...) {
            delete[] copy;
            throw;
        }
        // The wrapper is told to adopt the source, so releasing m_input frees both the source and,
        // through it, the byte copy.
        m_input = std::make_unique<xercesc::Wrapper4InputSource>(source, true);
    });
}

IStringStream_t::~IStringStream_t() = default;

// The system id is the absolute path, so error locations name the full file path.
IFileStream_t::IFileStream_t(const std::filesystem::path& path, const NamespaceMap_t& registry)
    : IStringStream_t(ReadWholeFile(path), registry, glo::PathText(AbsolutePath(path)))
{
}

// Resources are read with an empty registry, so their root becomes an UnknownWildcard_t.
IResourceStream_t::IResourceStream_t(int resourceId, const std::string& resourceType)
    : IStringStream_t(std::string(LoadResource(resourceId, resourceType)), NamespaceMap_t())
{
}

std::string_view LoadResource(int resourceId, const std::string& resourceType)
{
    return Loader()(resourceId, resourceType);
}

ResourceLoader_t SetResourceLoader(ResourceLoader_t loader)
{
    // Returns the previous loader so a caller can restore it, for example after a test.
    ResourceLoader_t previous = std::move(Loader());
    Loader() = std::move(loader);
    return previous;
}

} // namespace xml
