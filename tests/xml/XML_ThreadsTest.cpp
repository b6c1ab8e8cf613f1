// Documents read and written on several threads at once: each read has its own parser; the
// library's initialisation is shared and counted.

#include "XML_TestDocument.h"

#include "xml/XML_OStringStream.h"
#include "xml/XML_WildcardPtr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace xmltest;

TEST(XmlThreads, ConcurrentReadsAndWritesShareNothingButTheLibrary)
{
    // Kept alive until after every thread has joined, so the schema can be loaded throughout.
    const SchemaResources_t resources;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&failures, t] {
            for (int i = 0; i < 20; ++i) {
                try {
                    Sample_t sample{xml::OptString_t(), xml::OptString_t()};
                    // Gives each write a distinct value, e.g. thread 2, iteration 5 gives 2005.
                    sample.size = xml::UnsignedInt_s(static_cast<std::uint32_t>(t * 1000 + i));
                    xml::OStringStream_t out;
                    sample.Write(out);
                    // Each iteration builds its own registry and input stream from its own output.
                    xml::IStringStream_t in(out.GetString(), SampleRegistry());
                    xml::WildcardPtr_t read;
                    read.ReadFrom(in);
                    if (read.Get<Sample_t>().size.GetValue() != static_cast<std::uint32_t>(t * 1000 + i))
                        ++failures;
                } catch (...) {
                    // Counts any exception here so that none escapes the thread function.
                    ++failures;
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
