#pragma once
// The shared owner of a document object, with typed access to it.

#include "xml/XML_Wildcard.h"

#include "glo/GLO_SmartPtr.h"

namespace xml {

class IStream_t;

namespace detail {
// Raises glo::Assert_t when no document is held.
void VerifyHeld(const Wildcard_t* document);
} // namespace detail

class WildcardPtr_t : public glo::SmartPtr_t<Wildcard_t> {
public:
    WildcardPtr_t() : glo::SmartPtr_t<Wildcard_t>(nullptr) {}
    explicit WildcardPtr_t(Wildcard_t* document) : glo::SmartPtr_t<Wildcard_t>(document) {}

    using glo::SmartPtr_t<Wildcard_t>::Get;

    // Parses the stream and points to the resulting document; a failure leaves this unchanged.
    void ReadFrom(IStream_t& stream);

    // The document as T; a document of another type raises std::bad_cast.
    template <typename T>
    T& Get() const
    {
        Wildcard_t* document = this->operator->();
        detail::VerifyHeld(document);
        return dynamic_cast<T&>(*document);
    }
};

} // namespace xml
