// The XML reader over arbitrary bytes, with the registries the program reads documents with:
// none (no validation) and the application-errors namespace (validated by its schema). The
// first byte chooses the registry. Checks: only the module's XML failure is raised, and an
// error report that was read is written and read again with the same records.

#include "FuzzCheck.h"
#include "FuzzSchema.h"
#include "err/ae1/AE1_ErrorReport.h"
#include "xml/XML_Exception.h"
#include "xml/XML_IStream.h"
#include "xml/XML_OStringStream.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

constexpr std::size_t MaxInput = 1 << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > MaxInput)
        return 0;
    UseSchemaFromSources(ae1::SchemaResourceId);
    const bool validated = (data[0] & 1) != 0;
    const xml::NamespaceMap_t registry = validated ? ae1::NamespaceRegistry() : xml::NamespaceMap_t();
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

    xml::WildcardPtr_t document;
    try {
        xml::IStringStream_t stream(text, registry);
        document.ReadFrom(stream);
    } catch (const xml::Exception_t&) {
        FUZZ_CHECK(document.Get() == nullptr);
        return 0;
    }
    FUZZ_CHECK(document.Get() != nullptr);
    const auto* report = dynamic_cast<const ae1::ErrorReport_t*>(document.Get());
    if (!validated) {
        FUZZ_CHECK(dynamic_cast<const xml::UnknownWildcard_t*>(document.Get()) != nullptr);
        return 0;
    }
    if (report == nullptr)
        return 0;

    xml::OStringStream_t out;
    report->Write(out);
    xml::IStringStream_t again(out.GetString(), registry);
    xml::WildcardPtr_t reread;
    reread.ReadFrom(again);
    FUZZ_CHECK(reread.Get<ae1::ErrorReport_t>().errors.size() == report->errors.size());
    return 0;
}
