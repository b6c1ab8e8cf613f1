// The error log over arbitrary file contents, read the way every report reads it. Checks:
// opening never fails for a log file of the user's own; a log that is read keeps its records
// when written again; any other content is set aside whole, never deleted.

#include "FuzzCheck.h"
#include "err/ERR_LogFile.h"
#include "xml/XML_IStream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

constexpr std::size_t MaxInput = 1 << 20;

std::string ReadAll(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// A private temporary folder for the whole run, removed at exit; the schema from the sources.
void Prepare()
{
    static const bool prepared = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-error-log-XXXXXX").string();
        FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
        static std::string folder = pattern;
        ::setenv("TMPDIR", folder.c_str(), 1);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        });
        static std::string schema = ReadAll(PICORA_SCHEMA_FILE);
        FUZZ_CHECK(!schema.empty());
        xml::SetResourceLoader([](int, const std::string&) -> std::string_view { return schema; });
        return true;
    }();
    (void)prepared;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > MaxInput)
        return 0;
    Prepare();
    const std::string& path = err::LogFilePath();
    for (const auto& entry : std::filesystem::directory_iterator(err::LogFolderPath()))
        std::filesystem::remove(entry.path());
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << text;
    }

    err::LogFile_t log;
    if (const ae1::ErrorReport_t* document = log.GetDocument()) {
        FUZZ_CHECK(log.GetSetAsidePath().empty());
        const std::size_t records = document->errors.size();
        log.Save();
        log.Close();
        err::LogFile_t again;
        FUZZ_CHECK(again.GetDocument() != nullptr && again.GetDocument()->errors.size() == records);
    } else if (!text.empty()) {
        FUZZ_CHECK(!log.GetSetAsidePath().empty());
        FUZZ_CHECK(ReadAll(log.GetSetAsidePath()) == text);
    }
    return 0;
}
