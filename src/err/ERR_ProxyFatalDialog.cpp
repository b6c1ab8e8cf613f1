/*
 * Carries a fatal-error report across a dio proxy. Each ProxyFatalDialog_t constructor calls
 * Report at once, which pushes the six report values onto a dio::Stack_t and calls operation 0. On
 * the receiving side, FatalDialogRef_t::Dispatch pops the operation number first, then the values
 * in the reverse of Report's push order, and passes them to the reporter it was built with. A
 * change to the push order needs the same change to the pop order.
 */
#include "err/ERR_ProxyFatalDialog.h"

#include "dio/DIO_Exception.h"
#include "dio/DIO_Stack.h"
#include "win/WIN_Exception.h"

namespace err {

ProxyFatalDialog_t::ProxyFatalDialog_t(dio::ReferenceIntf_t& reference, const glo::Exception_t& failure)
    : dio::Proxy_t(reference)
{
    Report(failure.GetSourceFile(), failure.GetLine(), failure.GetMessage(), failure.GetSubId(), {},
           failure.GetReturnAddresses());
}

ProxyFatalDialog_t::ProxyFatalDialog_t(dio::ReferenceIntf_t& reference, const char* sourceFile, int line,
                                       const win::StructuredException_t& fault)
    : dio::Proxy_t(reference)
{
    Report(sourceFile, line, fault.GetMessage(), fault.GetSubId(), glo::Optional_t<std::uintptr_t>(fault.GetProgramAddress()),
           fault.GetReturnAddresses());
}

ProxyFatalDialog_t::ProxyFatalDialog_t(dio::ReferenceIntf_t& reference, const char* sourceFile, int line,
                                       const std::exception& failure)
    : dio::Proxy_t(reference)
{
    Report(sourceFile, line, failure.what(), {}, {}, {});
}

ProxyFatalDialog_t::ProxyFatalDialog_t(dio::ReferenceIntf_t& reference, const char* sourceFile, int line,
                                       const std::string& message)
    : dio::Proxy_t(reference)
{
    Report(sourceFile, line, message, {}, {}, {});
}

void ProxyFatalDialog_t::Report(const char* sourceFile, int line, const std::string& message, const std::string& subId,
                                const glo::Optional_t<std::uintptr_t>& programAddress,
                                const std::vector<std::uintptr_t>& returnAddresses)
{
    dio::Stack_t stack;
    // A null source file travels as empty text, so the receiving reporter gets "" rather than
    // null.
    stack.PushText(sourceFile != nullptr ? sourceFile : "");
    stack.PushU16(static_cast<std::uint16_t>(line));
    stack.PushText(message);
    stack.PushText(subId);
    stack.PushOptionalAddress(programAddress);
    stack.PushAddressSequence(returnAddresses);
    Call(0, stack);
}

void FatalDialogRef_t::Dispatch(dio::Stack_t& stack)
{
    const std::uint32_t operation = stack.PopU32();
    // Operation 0, the report, is the only operation.
    if (operation != 0)
        throw dio::Exception_t(GLO_UNIT("ERR_FatalDialogRef", 57), "unknown operation " + std::to_string(operation));
    const std::vector<std::uintptr_t> returnAddresses = stack.PopAddressSequence();
    const glo::Optional_t<std::uintptr_t> programAddress = stack.PopOptionalAddress();
    const std::string subId = stack.PopText();
    const std::string message = stack.PopText();
    const int line = stack.PopU16();
    const std::string sourceFile = stack.PopText();
    // Leftover values mean the two sides disagree about the arguments, so the call is rejected
    // before anything is reported.
    if (!stack.Empty())
        throw dio::Exception_t(GLO_UNIT("ERR_FatalDialogRef", 111), "the call carries more arguments than a report takes");
    // The source-file pointer refers to the local string and is valid only for this call.
    m_reporter->Report(sourceFile.c_str(), line, message, subId, programAddress, returnAddresses);
    // The operation number is pushed back as the reply.
    stack.PushU32(operation);
}

} // namespace err
