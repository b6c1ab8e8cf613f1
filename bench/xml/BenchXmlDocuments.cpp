// Reading XML documents through the binding layer:
// - a small valid document, validated against its schema, as the error log and the handheld
//   status document are read (documents per second);
// - the same without a registry (well-formedness only);
// - hostile documents (entity expansion, external entities and DTDs, deep nesting), which must
//   be refused about as fast as a small document is read, whatever they ask to expand or load.

#include "tests/xml/XML_TestDocument.h"

#include "xml/XML_Exception.h"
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
    default:
        text = Deep();
        state.SetLabel("deep nesting");
        break;
    }
    for (auto _ : state)
        if (Read(text, registry))
            state.SkipWithError("a hostile document was read");
}
BENCHMARK(BM_RefuseHostileDocument)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) { return bench::Main(argc, argv); }
