// Reading XML documents through the binding layer:
// - a small valid document, validated against its schema, as the error log and the handheld
//   status document are read (documents per second);
// - the same without a registry (well-formedness only);
// - hostile documents (entity expansion, external entities and DTDs, deep nesting, an element of
//   too many attributes, too many namespace declarations in scope, too many distinct names),
//   which must be refused about as fast as a small document is read, whatever they ask of the
//   parser;
// - documents at those bounds, of 1 MiB and of nearly the largest size read, whose read must
//   take time linear in their size (the parser's cost for an attribute, a prefix or a name grows
//   with the attributes, declarations or names before it).

#include "tests/xml/XML_TestDocument.h"

#include "xml/XML_Exception.h"
#include "xml/XML_MarkupBounds.h"
#include "xml/XML_WildcardPtr.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

const std::string& SmallDocument()
{
    static const std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<Sample xmlns=\"urn:picora:test:sample\"><Name>caf\xC3\xA9</Name><Count>7</Count><Port>80</Port>"
        "<Size>4000000000</Size><Key>00abff</Key><When>2024-05-01T12:00:00Z</When>"
        "<Item id=\"1\"><Label>one</Label></Item><Item id=\"2\"><Label>two</Label></Item></Sample>\n";
    return text;
}

std::string Laughs()
{
    std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY l0 \"ha\">";
    for (int i = 1; i <= 30; ++i)
        laughs += "<!ENTITY l" + std::to_string(i) + " \"&l" + std::to_string(i - 1) + ";&l" +
                  std::to_string(i - 1) + ";\">";
    return laughs + "]><l>&l30;</l>";
}

std::string Deep()
{
    std::string deep;
    for (int i = 0; i < 200000; ++i)
        deep += "<a>";
    return deep;
}

// Document shapes, each repeated to fill a document: elements of one attribute; of as many as
// allowed; as many namespace declarations in scope as allowed, the prefix used the one found
// last; as many distinct names as allowed. `over` puts one past the bound at the start.
enum Shape_t { PlainElements, MostAttributes, MostDeclarations, MostNames };

std::string Shaped(int shape, std::size_t bytes, bool over = false)
{
    // Inside the element whose content the schema takes laxly, as the error log's Extra and the
    // status document's unknown elements are.
    std::string text = "<Sample xmlns=\"urn:picora:test:sample\"><Name>n</Name><Count>7</Count><Port>80</Port>"
                       "<Size>4</Size><Key>00</Key><When>2024-05-01T12:00:00Z</When><Mixed>";
    const std::size_t extra = over ? 1 : 0;
    std::string close;
    std::string element;
    switch (shape) {
    case PlainElements:
        element = "<e a=\"1\"/>";
        break;
    case MostAttributes:
        element = "<e";
        for (std::size_t i = 0; i < xml::MaxAttributes + extra; ++i)
            element += " a" + std::to_string(i) + "=\"\"";
        element += "/>";
        break;
    case MostDeclarations: {
        // The root's declaration is in scope too.
        const std::size_t count = xml::MaxNamespacesInScope - 1 + extra;
        text += "<n";
        for (std::size_t i = 0; i < count; ++i)
            text += " xmlns:p" + std::to_string(i) + "=\"urn:" + std::to_string(i) + "\"";
        text += ">";
        close = "</n>";
        const std::string prefix = "p" + std::to_string(count - 1);
        element = "<" + prefix + ":e " + prefix + ":a=\"\"/>";
        break;
    }
    default:
        // Less the ten of the document around them (its elements, its declaration and namespace).
        for (std::size_t i = 0; i < xml::MaxDistinctNames - 10 + extra; ++i)
            text += "<e" + std::to_string(i) + "/>";
        element = "<e0/>";
        break;
    }
    close += "</Mixed></Sample>";
    while (text.size() + element.size() + close.size() <= bytes)
        text += element;
    return text + close;
}

bool Read(const std::string& text, const xml::NamespaceMap_t& registry)
{
    try {
        xml::IStringStream_t stream(text, registry);
        xml::WildcardPtr_t document;
        document.ReadFrom(stream);
        return true;
    } catch (const xml::Exception_t&) {
        return false;
    }
}

void BM_ReadSmallDocument(benchmark::State& state)
{
    const xmltest::SchemaResources_t resources;
    const xml::NamespaceMap_t registry = state.range(0) != 0 ? xmltest::SampleRegistry() : xml::NamespaceMap_t();
    for (auto _ : state)
        if (!Read(SmallDocument(), registry))
            state.SkipWithError("the small document did not read");
    state.counters["documents_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                           benchmark::Counter::kIsRate);
    state.SetLabel(state.range(0) != 0 ? "validated" : "well-formedness only");
}
BENCHMARK(BM_ReadSmallDocument)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_RefuseHostileDocument(benchmark::State& state)
{
    const xmltest::SchemaResources_t resources;
    const xml::NamespaceMap_t registry = xmltest::SampleRegistry();
    std::string text;
    switch (state.range(0)) {
    case 0:
        text = Laughs();
        state.SetLabel("entity expansion");
        break;
    case 1:
        text = "<!DOCTYPE r [<!ENTITY s SYSTEM \"file:///etc/passwd\">]><r>&s;</r>";
        state.SetLabel("external entity");
        break;
    case 2:
        text = "<!DOCTYPE r SYSTEM \"file:///etc/passwd\"><r/>";
        state.SetLabel("external DTD");
        break;
    case 3:
        text = Deep();
        state.SetLabel("deep nesting");
        break;
    case 4:
        text = Shaped(MostAttributes, 1 << 20, true);
        state.SetLabel("1 MiB of elements of one attribute too many");
        break;
    case 5:
        text = Shaped(MostDeclarations, 1 << 20, true);
        state.SetLabel("1 MiB under one namespace declaration too many");
        break;
    default:
        text = Shaped(MostNames, 1 << 20, true);
        state.SetLabel("1 MiB of one distinct name too many");
        break;
    }
    for (auto _ : state)
        if (Read(text, registry))
            state.SkipWithError("a hostile document was read");
}
BENCHMARK(BM_RefuseHostileDocument)->DenseRange(0, 6)->Unit(benchmark::kMicrosecond);

// A document of a shape, of 1 MiB or of the largest size read less 64 KiB (range(1): 1 or 16).
void BM_ReadShapedDocument(benchmark::State& state)
{
    const xmltest::SchemaResources_t resources;
    const xml::NamespaceMap_t registry = xmltest::SampleRegistry();
    const int shape = static_cast<int>(state.range(0));
    const std::size_t bytes = state.range(1) == 1 ? std::size_t{1} << 20 : xml::MaxDocumentBytes - (64 << 10);
    const std::string text = Shaped(shape, bytes);
    for (auto _ : state)
        if (!Read(text, registry))
            state.SkipWithError("a document at the bounds was refused");
    static const char* const labels[] = {"elements of one attribute", "elements of as many attributes as allowed",
                                         "as many namespace declarations in scope as allowed",
                                         "as many distinct names as allowed"};
    state.SetLabel(labels[shape]);
    state.counters["MiB"] = static_cast<double>(text.size()) / (1 << 20);
}
BENCHMARK(BM_ReadShapedDocument)
    ->ArgsProduct({{PlainElements, MostAttributes, MostDeclarations, MostNames}, {1, 16}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) { return bench::Main(argc, argv); }
