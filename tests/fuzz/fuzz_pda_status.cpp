// The handheld status document over arbitrary bytes, read as status files are: validated by its
// schema, the root "PdaStatus" turned into the document. Checks: only the binding's failures
// are raised (its XML failure, and its assertion for a simple value that does not start with
// text), and a document that was read is written and read again with the same contents.

#include "FuzzCheck.h"
#include "FuzzSchema.h"
#include "ps1/PS1_PdaStatus.h"
#include "xml/XML_Exception.h"
#include "xml/XML_IStream.h"
#include "xml/XML_OStringStream.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

constexpr std::size_t MaxInput = 1 << 20;

// What a round trip must keep.
std::string Summary(const ps1::PdaStatus_t& s)
{
    std::string text = std::to_string(s.unitId.GetValue()) + " " + std::to_string(s.productData.productId.GetValue()) +
                       " " + xml::ToNative(s.productData.productDescription.GetValue()) + " " +
                       std::to_string(s.protocolCapabilities.applications.size()) + " " +
                       std::to_string(s.tawsParams.size()) + " " + (s.jeppParams.IsPresent() ? "J" : "-") +
                       (s.displayName.IsPresent() ? "D" + xml::ToNative(s.displayName.Get().GetValue()) : "-");
    for (const ps1::AppProtocol_t& app : s.protocolCapabilities.applications)
        text += " " + std::to_string(app.id.GetValue()) + "/" + std::to_string(app.data.size());
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > MaxInput)
        return 0;
    UseSchemaFromSources(ps1::SchemaResourceId);
    const std::string text(reinterpret_cast<const char*>(data), size);
    xml::WildcardPtr_t document;
    try {
        xml::IStringStream_t stream(text, ps1::NamespaceRegistry());
        document.ReadFrom(stream);
    } catch (const xml::Exception_t&) {
        FUZZ_CHECK(document.Get() == nullptr);
        return 0;
    } catch (const glo::Assert_t&) {
        return 0;
    }
    const auto* status = dynamic_cast<const ps1::PdaStatus_t*>(document.Get());
    if (status == nullptr)
        return 0;
    xml::OStringStream_t out;
    status->Write(out);
    xml::IStringStream_t again(out.GetString(), ps1::NamespaceRegistry());
    xml::WildcardPtr_t reread;
    reread.ReadFrom(again);
    FUZZ_CHECK(Summary(reread.Get<ps1::PdaStatus_t>()) == Summary(*status));
    return 0;
}
