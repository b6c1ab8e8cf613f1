// The error log over arbitrary file contents, read the way every report reads it. Checks:
// opening never fails for a log file of the user's own; a log that is read keeps its records
// when written again; any other content is set aside whole, never deleted.

#include "FuzzCheck.h"
#include "FuzzSchema.h"
#include "FuzzScratch.h"
#include "err/ERR_LogFile.h"
#include "err/ae1/AE1_ErrorReport.h"
#include "tests/support/HostFiles.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

constexpr std::size_t MaxInput = 1 << 20;

// The error log lives in the temporary folder: a private scratch folder for the whole run.
void Prepare()
{
    static const bool prepared = [] {
        ::setenv("TMPDIR", FuzzScratchFolder("fuzz-error-log").c_str(), 1);
        return true;
    }();
    (void)prepared;
    UseSchemaFromSources(ae1::SchemaResourceId);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > MaxInput)
        return 0;
    Prepare();
    const std::string& path = err::LogFilePath();
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << text;
    }

    err::LogFile_t log;
    // The only file an input leaves beside the log, removed when it has been looked at, so
    // that the next input finds the folder as this one did.
    struct RemoveSetAside {
        const err::LogFile_t& log;
        ~RemoveSetAside()
        {
            if (!log.GetSetAsidePath().empty())
                ::unlink(log.GetSetAsidePath().c_str());
        }
    } removeSetAside{log};
    if (const ae1::ErrorReport_t* document = log.GetDocument()) {
        FUZZ_CHECK(log.GetSetAsidePath().empty());
        const std::size_t records = document->errors.size();
        log.Save();
        log.Close();
        err::LogFile_t again;
        FUZZ_CHECK(again.GetDocument() != nullptr && again.GetDocument()->errors.size() == records);
    } else if (!text.empty()) {
        FUZZ_CHECK(!log.GetSetAsidePath().empty());
        FUZZ_CHECK(test::ReadHostFile(log.GetSetAsidePath()) == text);
    }
    return 0;
}
