#include "xml/XML_PlatformGuard.h"

#include "xml/XML_Exception.h"

#include <mutex>
#include <xercesc/util/PlatformUtils.hpp>

namespace xml {

namespace {

// The library's own count is a plain integer; guards may live on several threads.
std::mutex s_lock;
long s_count = 0;

void Acquire()
{
    const std::lock_guard<std::mutex> hold(s_lock);
    if (s_count == 0) {
        try {
            xercesc::XMLPlatformUtils::Initialize("en_US");
        } catch (const xercesc::XMLException& e) {
            ThrowXmlException(e);
        }
    }
    ++s_count;
}

void Release() noexcept
{
    const std::lock_guard<std::mutex> hold(s_lock);
    if (--s_count == 0)
        xercesc::XMLPlatformUtils::Terminate();
}

} // namespace

PlatformGuard_t::PlatformGuard_t()
{
    Acquire();
}

PlatformGuard_t::PlatformGuard_t(const PlatformGuard_t&)
{
    Acquire();
}

PlatformGuard_t::~PlatformGuard_t()
{
    Release();
}

} // namespace xml
