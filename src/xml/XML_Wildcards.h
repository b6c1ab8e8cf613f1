#pragma once
// The namespace registry, document factories and lists of nested documents.

#include "xml/XML_WildcardPtr.h"

#include <map>
#include <vector>

namespace xml {

class IStream_t;

class WildcardFactoryBase_t : public glo::RefCounter_t {
public:
    ~WildcardFactoryBase_t() override = default;
    virtual WildcardPtr_t Create(const xercesc::DOMElement* root, IStream_t& stream) const = 0;
};

// Builds T with its reading constructor.
template <typename T>
class WildcardFactory_t : public WildcardFactoryBase_t {
public:
    WildcardPtr_t Create(const xercesc::DOMElement* root, IStream_t& stream) const override
    {
        return WildcardPtr_t(new T(root, stream));
    }
};

// Root element local name -> factory.
using FactoryMap_t = std::map<String_t, glo::SmartPtr_t<WildcardFactoryBase_t>>;

struct NamespaceInfo_t {
    // The custom resource of type "XSD" that validates the namespace's documents.
    int schemaResourceId = 0;
    FactoryMap_t factories;
};

// Namespace URI -> its schema and factories.
using NamespaceMap_t = std::map<String_t, NamespaceInfo_t>;

using WildcardList_t = std::vector<WildcardPtr_t>;

// One document object per element child, whatever its name.
WildcardList_t ReadWildcards(const xercesc::DOMElement* element, IStream_t& stream);
void WriteWildcards(const WildcardList_t& list, DomElement_t element);

} // namespace xml
