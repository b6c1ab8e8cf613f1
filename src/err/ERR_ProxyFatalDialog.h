#pragma once
// The fatal-error report made from a worker thread: the report travels to the UI thread's
// reporter (the progress dialog's) as one proxied call, and each constructor makes it at once.

#include "dio/DIO_AccessPoint.h"
#include "err/ERR_FatalDialog.h"

#include <exception>
#include <string>

namespace err {

class ProxyFatalDialog_t : public FatalDialogIntf_t, public dio::Proxy_t {
public:
    ProxyFatalDialog_t(dio::ReferenceIntf_t& reference, const glo::Exception_t& failure);
    ProxyFatalDialog_t(dio::ReferenceIntf_t& reference, const char* sourceFile, int line,
                       const win::StructuredException_t& fault);
    ProxyFatalDialog_t(dio::ReferenceIntf_t& reference, const char* sourceFile, int line, const std::exception& failure);
    // A failure of no known class, with a text of the caller's.
    ProxyFatalDialog_t(dio::ReferenceIntf_t& reference, const char* sourceFile, int line, const std::string& message);

    void Report(const char* sourceFile, int line, const std::string& message, const std::string& subId,
                const glo::Optional_t<std::uintptr_t>& programAddress,
                const std::vector<std::uintptr_t>& returnAddresses) override;
};

// UI side: runs the report on the dialog's reporter.
class FatalDialogRef_t : public dio::ReferenceIntf_t {
public:
    explicit FatalDialogRef_t(FatalDialogIntf_t& reporter) : m_reporter(&reporter) {}
    void DispatchConst(dio::Stack_t& stack) override { Dispatch(stack); }
    void Dispatch(dio::Stack_t& stack) override;

private:
    FatalDialogIntf_t* m_reporter;
};

} // namespace err
