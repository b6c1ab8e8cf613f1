#pragma once
// One error record built from a caught failure and the running program and computer.

#include "err/ae1/AE1_ErrorReport.h"

#include "glo/GLO_Optional.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace err {

class ClientError_t {
public:
    // The six values of a report: where the failure was raised, its texts, the faulting
    // instruction (processor faults only) and the captured return addresses.
    ClientError_t(const char* sourceFile, int line, const std::string& message, const std::string& subId,
                  const glo::Optional_t<std::uintptr_t>& programAddress,
                  const std::vector<std::uintptr_t>& returnAddresses);
    // A record made elsewhere (one read back from the log).
    explicit ClientError_t(const ae1::Error_t& record);
    ClientError_t(const ClientError_t&) = delete;
    ClientError_t& operator=(const ClientError_t&) = delete;
    ~ClientError_t();

    bool HasRecord() const noexcept { return m_record != nullptr; }
    // The record; verified present ("ERR_ClientError", 283).
    const ae1::Error_t& GetRecord() const;

private:
    std::unique_ptr<ae1::Error_t> m_record;
};

// The file-name part and extension of a source path, upper-cased: ".\ERR_FatalDialog.cpp"
// gives ERR_FATALDIALOG.CPP.
std::string SourceFileName(const char* sourcePath);

// This computer: the operating system and its version, the processor, the physical memory,
// as the system tells them at each report (an upgrade may change them while the program runs).
std::string OsDescription();
std::string ProcessorDescription();
std::uint32_t RamKiloBytes();

} // namespace err
