#pragma once
// Output streams: where a written document's bytes go.

#include "xml/XML_PlatformGuard.h"

#include "glo/GLO_NonCopyable.h"

#include <memory>
#include <string>
#include <xercesc/util/XercesDefs.hpp>

XERCES_CPP_NAMESPACE_BEGIN
class XMLFormatTarget;
class MemBufFormatTarget;
XERCES_CPP_NAMESPACE_END

namespace xml {

class OStream_t : glo::NonCopyable_t {
public:
    virtual ~OStream_t() = default;
    virtual xercesc::XMLFormatTarget* GetFormatTarget() = 0;

private:
    PlatformGuard_t m_guard;
};

// Collects the written bytes in memory.
class OStringStream_t : public OStream_t {
public:
    OStringStream_t();
    ~OStringStream_t() override;

    xercesc::XMLFormatTarget* GetFormatTarget() override;
    // The bytes written so far (UTF-8).
    std::string GetString() const;

private:
    std::unique_ptr<xercesc::MemBufFormatTarget> m_target;
};

} // namespace xml
