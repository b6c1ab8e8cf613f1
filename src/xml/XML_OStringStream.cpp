/*
 * Collects a written document in a library memory buffer and hands its bytes back as one
 * std::string; the buffer grows as the serializer writes into it.
 */
#include "xml/XML_OStringStream.h"

#include "xml/XML_Exception.h"

#include <xercesc/framework/MemBufFormatTarget.hpp>

namespace xml {

OStringStream_t::OStringStream_t()
    : m_target(CallLibrary([] { return std::make_unique<xercesc::MemBufFormatTarget>(1023); }))
{
}

OStringStream_t::~OStringStream_t() = default;

xercesc::XMLFormatTarget* OStringStream_t::GetFormatTarget()
{
    GLO_VERIFY(m_target != nullptr);
    return m_target.get();
}

std::string OStringStream_t::GetString() const
{
    GLO_VERIFY(m_target != nullptr);
    // The length is passed explicitly, so the buffer needs no terminating zero.
    return std::string(reinterpret_cast<const char*>(m_target->getRawBuffer()), m_target->getLen());
}

} // namespace xml
