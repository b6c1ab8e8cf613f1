#pragma once
// Input streams: a document's bytes with the namespace registry used to read them.

#include "xml/XML_PlatformGuard.h"
#include "xml/XML_Wildcards.h"

#include "glo/GLO_NonCopyable.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

XERCES_CPP_NAMESPACE_BEGIN
class DOMLSInput;
class DOMElement;
XERCES_CPP_NAMESPACE_END

namespace xml {

// The largest document the program reads; anything longer is refused before parsing.
inline constexpr std::size_t MaxDocumentBytes = 16 * 1024 * 1024;
// Documents nested in documents (mixed content) deeper than this are refused: reading them
// recurses, and writing them back indents each level further.
inline constexpr int MaxNestedDocuments = 8;

class IStream_t : glo::NonCopyable_t {
public:
    explicit IStream_t(const NamespaceMap_t& registry);
    virtual ~IStream_t();

    virtual const xercesc::DOMLSInput* GetInputSource() const = 0;

    // Parses the stream with its registry and builds the object for the document element.
    WildcardPtr_t ReadWildcard();
    // The registry's factory for one element, or an unknown root.
    WildcardPtr_t CreateWildcard(const xercesc::DOMElement* element);

    const NamespaceMap_t& GetRegistry() const { return m_registry; }

private:
    PlatformGuard_t m_guard;
    NamespaceMap_t m_registry;
    int m_depth = 0;
};

// A document held in memory; parse errors name it "String Stream" unless a name is given. A
// document larger than MaxDocumentBytes, past a bound on its markup or declaring an encoding
// whose name ends in s390 (XML_MarkupBounds.h) is refused here, before it is parsed.
class IStringStream_t : public IStream_t {
public:
    IStringStream_t(const std::string& bytes, const NamespaceMap_t& registry);
    // The system id is a text of the program (a path becomes one through glo::PathText).
    IStringStream_t(const std::string& bytes, const NamespaceMap_t& registry, const std::string& systemId);
    ~IStringStream_t() override;

    const xercesc::DOMLSInput* GetInputSource() const override { return m_input.get(); }

private:
    std::unique_ptr<xercesc::DOMLSInput> m_input;
};

// A document in a regular file; it is read whole (at most MaxDocumentBytes) before parsing,
// and parse errors name its absolute path.
class IFileStream_t : public IStringStream_t {
public:
    IFileStream_t(const std::filesystem::path& path, const NamespaceMap_t& registry);
};

// A custom resource of the language module (the schemas).
class IResourceStream_t : public IStringStream_t {
public:
    IResourceStream_t(int resourceId, const std::string& resourceType);
};

// Where custom resources come from: the language module by default; tests replace it.
using ResourceLoader_t = std::function<std::string_view(int resourceId, const std::string& resourceType)>;
// Installs a loader and returns the previous one; set before documents are read.
ResourceLoader_t SetResourceLoader(ResourceLoader_t loader);
// The bytes of a custom resource, from the loader; they stay while the resource is loaded.
std::string_view LoadResource(int resourceId, const std::string& resourceType);

} // namespace xml
