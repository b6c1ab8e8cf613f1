#include "win/WIN_Exception.h"

#include "glo/GLO_StringConv.h"
#include "os/OS_System.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <mutex>

#include <link.h>
#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

namespace win {

FileNotFound_t::FileNotFound_t(const char* sourceFile, int line, const std::filesystem::path& fileName)
    : glo::Exception_t(sourceFile, line, glo::PathText(fileName)), m_fileName(fileName)
{
}

std::string ErrorText(std::uint32_t code)
{
    std::string text = "Windows Error Code: " + std::to_string(code) + "\n";
    // A code no errno value has (a Windows code kept as it came) gets no description.
    if (code <= static_cast<std::uint32_t>(INT32_MAX))
        text += os::ErrorText(code);
    return text;
}

Error_t::Error_t(const char* sourceFile, int line) : Error_t(sourceFile, line, static_cast<std::uint32_t>(errno))
{
}

Error_t::Error_t(const char* sourceFile, int line, std::uint32_t code)
    : glo::Exception_t(sourceFile, line, ErrorText(code), std::to_string(static_cast<std::int32_t>(code))),
      m_code(code)
{
}

RegError_t::RegError_t(const char* sourceFile, int line, const std::string& name, std::uint32_t code)
    : Error_t(sourceFile, line, code)
{
    SetMessage(GetMessage() + "; Reg name: " + name);
}

RegError_t::RegError_t(const char* sourceFile, int line, const std::string& name, std::uint32_t code,
                       const std::filesystem::path& file)
    : RegError_t(sourceFile, line, name, code)
{
    SetMessage(GetMessage() + "; Reg file: " + glo::PathText(file));
}

namespace {

// A fixed-size text builder that neither allocates nor locks: the fault text is also
// written from the signal handler when the process has to end.
class FixedText_t {
public:
    FixedText_t(char* buffer, std::size_t size) : m_buffer(buffer), m_size(size) { m_buffer[0] = '\0'; }

    FixedText_t& Add(const char* text)
    {
        while (*text != '\0' && m_length + 1 < m_size)
            m_buffer[m_length++] = *text++;
        m_buffer[m_length] = '\0';
        return *this;
    }

    FixedText_t& AddHex(std::uintptr_t value, int minDigits, bool upperCase)
    {
        const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
        char reversed[2 * sizeof value + 1];
        int count = 0;
        do {
            reversed[count++] = digits[value & 0xF];
            value >>= 4;
        } while (value != 0);
        while (count < minDigits && count < static_cast<int>(sizeof reversed) - 1)
            reversed[count++] = '0';
        char text[sizeof reversed];
        for (int i = 0; i < count; ++i)
            text[i] = reversed[count - 1 - i];
        text[count] = '\0';
        return Add(text);
    }

    std::size_t Length() const noexcept { return m_length; }

private:
    char* m_buffer;
    std::size_t m_size;
    std::size_t m_length = 0;
};

const char* LeadText(std::uint32_t code)
{
    switch (code) {
    case fault::GuardPage: return "Guard page at ";
    case fault::DatatypeMisalignment: return "Data type misalignment at ";
    case fault::Breakpoint: return "Breakpoint at ";
    case fault::SingleStep: return "Single step at ";
    case fault::InPageError: return "In page error at ";
    case fault::InvalidHandle: return "Invalid handle at ";
    case fault::IllegalInstruction: return "Illegal instruction at ";
    case fault::NoncontinuableException: return "Non-continuable exception at ";
    case fault::InvalidDisposition: return "Invalid disposition at ";
    case fault::ArrayBoundsExceeded: return "Array bounds exceeded at ";
    case fault::FloatDenormalOperand: return "Float denormal operand at ";
    case fault::FloatDivideByZero: return "Float divide by zero at ";
    case fault::FloatInexactResult: return "Float inexact result at ";
    case fault::FloatInvalidOperation: return "Float invalid operation at ";
    case fault::FloatOverflow: return "Float overflow at ";
    case fault::FloatStackCheck: return "Float stack check at ";
    case fault::FloatUnderflow: return "Float underflow at ";
    case fault::IntegerDivideByZero: return "Integer divide by zero at ";
    case fault::IntegerOverflow: return "Integer overflow at ";
    case fault::PrivilegedInstruction: return "Privileged instruction at ";
    case fault::StackOverflow: return "Stack overflow at ";
    default: return nullptr;
    }
}

// The fault text of StructuredException_t.
void FormatFault(FixedText_t& text, std::uint32_t code, const ExceptionPointers_t& pointers)
{
    if (code == fault::AccessViolation) {
        text.Add(pointers.parameters[0] == 0 ? "Read" : "Write");
        text.Add(" access violation at data address 0x").AddHex(pointers.parameters[1], 1, false).Add(",\n");
    } else if (const char* lead = LeadText(code)) {
        text.Add(lead);
    } else {
        text.Add("Exception: 0x").AddHex(code, 1, true).Add(" at ");
    }
    text.Add("program address 0x").AddHex(pointers.programAddress, 8, true).Add(".");
}

std::string ProgramAddressText(std::uintptr_t address)
{
    char buffer[32];
    FixedText_t text(buffer, sizeof buffer);
    text.Add("0x").AddHex(address, 8, true);
    return buffer;
}

std::string FaultText(std::uint32_t code, const ExceptionPointers_t& pointers)
{
    char buffer[256];
    FixedText_t text(buffer, sizeof buffer);
    FormatFault(text, code, pointers);
    return buffer;
}

} // namespace

StructuredException_t::StructuredException_t(const char* sourceFile, int line, std::uint32_t code,
                                             const ExceptionPointers_t* pointers)
    : glo::Exception_t(sourceFile, line), m_code(code), m_pointers(pointers ? *pointers : ExceptionPointers_t{}),
      m_programAddress(m_pointers.programAddress)
{
    SetMessage(FaultText(code, m_pointers));
    SetSubId(ProgramAddressText(m_programAddress));
    // The stack of the faulting code, not of the handler that translates it.
    if (m_pointers.framePointer != 0)
        CaptureStackFrom(reinterpret_cast<const void*>(m_pointers.framePointer));
    else
        CaptureStack();
}

void SeTranslator(std::uint32_t code, const ExceptionPointers_t* pointers)
{
    throw StructuredException_t(GLO_UNIT("WIN_Exception", 33), code, pointers);
}

namespace {

constexpr int faultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr std::size_t altStackSize = 256 * 1024;
// Below the lowest stack address: the guard pages of a thread, the gap the kernel keeps
// below the main thread's stack.
constexpr std::uintptr_t stackGuardReach = 1024 * 1024;

// Plain thread-local data: the handler reads it without any lazy initialisation.
thread_local SeTranslatorFunction_t t_translator = nullptr;
thread_local bool t_inFault = false;
thread_local std::uintptr_t t_stackLow = 0;

struct sigaction g_previous[NSIG];
std::mutex g_installMutex;
std::atomic<bool> g_handlerInstalled{false};

// The executable segments of the program itself: only faults there are unwound. Code of
// the system libraries may hold their locks (the allocator's, the loader's) when it faults.
struct CodeRange_t {
    std::uintptr_t begin;
    std::uintptr_t end;
};
constexpr int maxCodeRanges = 16;
CodeRange_t g_ownCode[maxCodeRanges];
std::atomic<int> g_ownCodeCount{0};

int CollectOwnCode(dl_phdr_info* info, std::size_t, void*)
{
    // The first object reported is the program itself.
    int count = 0;
    for (int i = 0; i < info->dlpi_phnum && count < maxCodeRanges; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type == PT_LOAD && (header.p_flags & PF_X) != 0) {
            const std::uintptr_t begin = info->dlpi_addr + header.p_vaddr;
            g_ownCode[count++] = {begin, begin + header.p_memsz};
        }
    }
    g_ownCodeCount.store(count, std::memory_order_release);
    return 1;
}

bool InOwnCode(std::uintptr_t address)
{
    const int count = g_ownCodeCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
        if (address >= g_ownCode[i].begin && address < g_ownCode[i].end)
            return true;
    return false;
}

// The alternate signal stack of one thread, removed when the thread ends.
class AltStack_t {
public:
    AltStack_t() = default;
    AltStack_t(const AltStack_t&) = delete;
    AltStack_t& operator=(const AltStack_t&) = delete;

    ~AltStack_t()
    {
        if (m_mapping == nullptr)
            return;
        stack_t current{};
        if (::sigaltstack(nullptr, &current) == 0 && current.ss_sp == Usable()) {
            if (m_previous.ss_sp != nullptr && (m_previous.ss_flags & SS_DISABLE) == 0) {
                ::sigaltstack(&m_previous, nullptr);
            } else {
                stack_t off{};
                off.ss_flags = SS_DISABLE;
                ::sigaltstack(&off, nullptr);
            }
        }
        ::munmap(m_mapping, m_mappingSize);
    }

    void Ensure()
    {
        if (m_mapping != nullptr)
            return;
        stack_t current{};
        if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0 &&
            current.ss_size >= altStackSize)
            return; // someone already gave this thread a large enough one
        const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        m_mappingSize = altStackSize + page;
        void* mapping = ::mmap(nullptr, m_mappingSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK,
                               -1, 0);
        if (mapping == MAP_FAILED)
            throw Error_t(GLO_HERE);
        ::mprotect(mapping, page, PROT_NONE); // an overflowing handler faults instead of writing below
        m_mapping = mapping;
        m_guard = page;
        stack_t next{};
        next.ss_sp = Usable();
        next.ss_size = altStackSize;
        if (::sigaltstack(&next, &m_previous) != 0) {
            const int error = errno;
            ::munmap(m_mapping, m_mappingSize);
            m_mapping = nullptr;
            throw Error_t(GLO_HERE, static_cast<std::uint32_t>(error));
        }
    }

private:
    void* Usable() const { return static_cast<char*>(m_mapping) + m_guard; }

    void* m_mapping = nullptr;
    std::size_t m_mappingSize = 0;
    std::size_t m_guard = 0;
    stack_t m_previous{};
};

thread_local AltStack_t t_altStack;

void WriteStdErr(const char* text, std::size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(STDERR_FILENO, text, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        text += written;
        length -= static_cast<std::size_t>(written);
    }
}

void ResetToDefault(int signal)
{
    struct sigaction action{};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

// Leaves the handler so that the process ends by the signal, as it would without us.
void EndByDefault(int signal)
{
    ResetToDefault(signal);
    // SA_NODEFER leaves the signal unblocked: this ends the process here. Should it not,
    // a processor fault repeats when the handler returns and ends it then.
    ::raise(signal);
}

void ReportAndEnd(int signal, const ExceptionPointers_t& pointers)
{
    char buffer[320];
    FixedText_t text(buffer, sizeof buffer);
    text.Add("Fatal processor fault: ");
    FormatFault(text, pointers.code, pointers);
    text.Add("\n");
    WriteStdErr(buffer, text.Length());
    EndByDefault(signal);
}

// What the previous owner of the signal would have done, for threads without a translator.
void Chain(int signal, siginfo_t* info, void* context, bool fromProcessor)
{
    const struct sigaction& previous = g_previous[signal];
    if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
        previous.sa_sigaction(signal, info, context);
        return;
    }
    if (previous.sa_handler == SIG_IGN) {
        if (fromProcessor)
            EndByDefault(signal); // a processor fault cannot be ignored: it would repeat forever
        return;
    }
    if (previous.sa_handler == SIG_DFL || previous.sa_handler == nullptr) {
        EndByDefault(signal);
        return;
    }
    previous.sa_handler(signal);
}

ExceptionPointers_t Describe(int signal, const siginfo_t* info, const void* context)
{
    ExceptionPointers_t pointers;
    pointers.signal = signal;
    pointers.signalCode = info->si_code;
    const auto dataAddress = reinterpret_cast<std::uintptr_t>(info->si_addr);
    bool write = false;
    const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    pointers.programAddress = static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
    pointers.framePointer = static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RBP]);
    // Page faults (trap 14) say in bit 1 of the error code whether the access was a write.
    write = uc->uc_mcontext.gregs[REG_TRAPNO] == 14 && (uc->uc_mcontext.gregs[REG_ERR] & 0x2) != 0;
#elif defined(__aarch64__)
    pointers.programAddress = static_cast<std::uintptr_t>(uc->uc_mcontext.pc);
    pointers.framePointer = static_cast<std::uintptr_t>(uc->uc_mcontext.regs[29]);
#elif defined(__i386__)
    pointers.programAddress = static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_EIP]);
    pointers.framePointer = static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_EBP]);
    write = uc->uc_mcontext.gregs[REG_TRAPNO] == 14 && (uc->uc_mcontext.gregs[REG_ERR] & 0x2) != 0;
#else
    (void)uc;
    if (signal != SIGSEGV && signal != SIGBUS)
        pointers.programAddress = dataAddress;
#endif
    switch (signal) {
    case SIGSEGV:
        pointers.code = fault::AccessViolation;
        pointers.parameterCount = 2;
        pointers.parameters[0] = write ? 1 : 0;
        pointers.parameters[1] = dataAddress;
        break;
    case SIGBUS:
        pointers.code = info->si_code == BUS_ADRALN ? fault::DatatypeMisalignment : fault::InPageError;
        pointers.parameterCount = 2;
        pointers.parameters[0] = write ? 1 : 0;
        pointers.parameters[1] = dataAddress;
        break;
    case SIGFPE:
        switch (info->si_code) {
        case FPE_INTDIV: pointers.code = fault::IntegerDivideByZero; break;
        case FPE_INTOVF: pointers.code = fault::IntegerOverflow; break;
        case FPE_FLTDIV: pointers.code = fault::FloatDivideByZero; break;
        case FPE_FLTOVF: pointers.code = fault::FloatOverflow; break;
        case FPE_FLTUND: pointers.code = fault::FloatUnderflow; break;
        case FPE_FLTRES: pointers.code = fault::FloatInexactResult; break;
        case FPE_FLTSUB: pointers.code = fault::ArrayBoundsExceeded; break;
        default: pointers.code = fault::FloatInvalidOperation; break;
        }
        break;
    case SIGILL:
        pointers.code = (info->si_code == ILL_PRVOPC || info->si_code == ILL_PRVREG) ? fault::PrivilegedInstruction
                                                                                     : fault::IllegalInstruction;
        break;
    default:
        break;
    }
    return pointers;
}

bool IsStackOverflow(const ExceptionPointers_t& pointers, const ucontext_t* uc)
{
    if (pointers.signal != SIGSEGV || t_stackLow == 0)
        return false;
    const std::uintptr_t address = pointers.parameters[1];
    const std::uintptr_t page = 4096;
    if (address < t_stackLow + page && address + stackGuardReach >= t_stackLow)
        return true;
#if defined(__x86_64__)
    const auto sp = static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
    return sp < t_stackLow + page && sp + stackGuardReach >= t_stackLow;
#else
    (void)uc;
    return false;
#endif
}

// Unwinding out of a faulting instruction needs its function's exception tables to cover
// that instruction, which GCC does with -fnon-call-exceptions; clang has no such mode and
// would end in std::terminate, so there every fault is reported and ends the process.
#if defined(__clang__)
constexpr bool faultsCanUnwind = false;
#else
constexpr bool faultsCanUnwind = true;
#endif

struct FaultScope_t {
    FaultScope_t() { t_inFault = true; }
    ~FaultScope_t() { t_inFault = false; }
    FaultScope_t(const FaultScope_t&) = delete;
    FaultScope_t& operator=(const FaultScope_t&) = delete;
};

#if defined(__x86_64__)
// The handler does not throw. It stores the interrupted registers in a block on the
// faulting thread's own stack, below the red zone, and lets the thread resume in
// FaultThunk, which throws from ordinary thread context: no allocation, no C++ runtime
// and no unwinding run inside the signal handler. The thunk's unwind information is that
// of a signal frame whose registers are read back from the block, so the exception
// unwinds into the faulting function as if the faulting instruction had thrown.
struct FaultBlock_t {
    std::uint64_t registers[17]; // DWARF numbering: rax rdx rcx rbx rsi rdi rbp rsp r8-r15, then rip
    ExceptionPointers_t pointers;
    SeTranslatorFunction_t translator;
};
static_assert(offsetof(FaultBlock_t, registers) == 0);

constexpr std::uintptr_t redZone = 128;
// Room the translator needs below the block to build and throw the exception.
constexpr std::uintptr_t translatorReach = 64 * 1024;

// The block lies in stack memory that no live frame owns: keep the address sanitizer's
// view of old frames out of reading and writing it.
#define PICORA_RAW_STACK_ACCESS __attribute__((no_sanitize("address")))

PICORA_RAW_STACK_ACCESS void ReadBlock(const FaultBlock_t* block, ExceptionPointers_t& pointers,
                                       SeTranslatorFunction_t& translator)
{
    pointers = block->pointers;
    translator = block->translator;
}

extern "C" [[noreturn, gnu::used]] void picora_win_RaiseFault(const FaultBlock_t* block)
{
    ExceptionPointers_t pointers;
    SeTranslatorFunction_t translator = nullptr;
    ReadBlock(block, pointers, translator);
    {
        FaultScope_t scope; // a fault while the exception is built cannot be unwound
        translator(pointers.code, &pointers);
    }
    // A translator that returns: nothing sensible is left to run.
    char buffer[320];
    FixedText_t text(buffer, sizeof buffer);
    text.Add("Fatal processor fault: ");
    FormatFault(text, pointers.code, pointers);
    text.Add("\n");
    WriteStdErr(buffer, text.Length());
    std::abort();
}

// Entered with rbx (and rdi) pointing at the FaultBlock_t. Every register of the faulting
// frame, its stack pointer (the CFA) and its instruction pointer are expressions over rbx.
asm(R"(
    .text
    .p2align 4
    .type picora_win_FaultThunk, @function
picora_win_FaultThunk:
    .cfi_startproc
    .cfi_signal_frame
    .cfi_escape 0x0f, 0x03, 0x73, 0x38, 0x06
    .cfi_escape 0x10, 0x00, 0x02, 0x73, 0x00
    .cfi_escape 0x10, 0x01, 0x02, 0x73, 0x08
    .cfi_escape 0x10, 0x02, 0x02, 0x73, 0x10
    .cfi_escape 0x10, 0x03, 0x02, 0x73, 0x18
    .cfi_escape 0x10, 0x04, 0x02, 0x73, 0x20
    .cfi_escape 0x10, 0x05, 0x02, 0x73, 0x28
    .cfi_escape 0x10, 0x06, 0x02, 0x73, 0x30
    .cfi_escape 0x10, 0x08, 0x03, 0x73, 0xc0, 0x00
    .cfi_escape 0x10, 0x09, 0x03, 0x73, 0xc8, 0x00
    .cfi_escape 0x10, 0x0a, 0x03, 0x73, 0xd0, 0x00
    .cfi_escape 0x10, 0x0b, 0x03, 0x73, 0xd8, 0x00
    .cfi_escape 0x10, 0x0c, 0x03, 0x73, 0xe0, 0x00
    .cfi_escape 0x10, 0x0d, 0x03, 0x73, 0xe8, 0x00
    .cfi_escape 0x10, 0x0e, 0x03, 0x73, 0xf0, 0x00
    .cfi_escape 0x10, 0x0f, 0x03, 0x73, 0xf8, 0x00
    .cfi_escape 0x10, 0x10, 0x03, 0x73, 0x80, 0x01
    nop
    movq %rbx, %rdi
    call picora_win_RaiseFault
    ud2
    .cfi_endproc
    .size picora_win_FaultThunk, .-picora_win_FaultThunk
)");

extern "C" void picora_win_FaultThunk();

// Sends the thread to the thunk when its stack has room for it; false when it has not.
PICORA_RAW_STACK_ACCESS bool RedirectToThunk(ucontext_t* uc, const ExceptionPointers_t& pointers, SeTranslatorFunction_t translator)
{
    greg_t* gregs = uc->uc_mcontext.gregs;
    const auto sp = static_cast<std::uintptr_t>(gregs[REG_RSP]);
    const std::uintptr_t blockAddress = (sp - redZone - sizeof(FaultBlock_t)) & ~std::uintptr_t{15};
    if (t_stackLow != 0 && blockAddress < t_stackLow + translatorReach)
        return false;
    auto* block = reinterpret_cast<FaultBlock_t*>(blockAddress);
    const int order[16] = {REG_RAX, REG_RDX, REG_RCX, REG_RBX, REG_RSI, REG_RDI, REG_RBP, REG_RSP,
                           REG_R8,  REG_R9,  REG_R10, REG_R11, REG_R12, REG_R13, REG_R14, REG_R15};
    for (int i = 0; i < 16; ++i)
        block->registers[i] = static_cast<std::uint64_t>(gregs[order[i]]);
    block->registers[16] = static_cast<std::uint64_t>(gregs[REG_RIP]);
    block->pointers = pointers;
    block->translator = translator;
    gregs[REG_RSP] = static_cast<greg_t>(blockAddress);
    gregs[REG_RBX] = static_cast<greg_t>(blockAddress);
    gregs[REG_RDI] = static_cast<greg_t>(blockAddress);
    gregs[REG_RIP] = static_cast<greg_t>(reinterpret_cast<std::uintptr_t>(&picora_win_FaultThunk));
    return true;
}
#endif

void FaultHandler(int signal, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    // Positive codes come from the processor or the kernel; kill() and friends give 0 or less.
    const bool fromProcessor = info->si_code > 0;
    const SeTranslatorFunction_t translator = t_translator;
    if (translator == nullptr || !fromProcessor) {
        Chain(signal, info, context, fromProcessor);
        errno = savedErrno;
        return;
    }
    ExceptionPointers_t pointers = Describe(signal, info, context);
    if (IsStackOverflow(pointers, static_cast<const ucontext_t*>(context))) {
        pointers.code = fault::StackOverflow;
        ReportAndEnd(signal, pointers);
        return;
    }
    if (t_inFault || !InOwnCode(pointers.programAddress) || !faultsCanUnwind) {
        ReportAndEnd(signal, pointers);
        return;
    }
#if defined(__x86_64__)
    if (!RedirectToThunk(static_cast<ucontext_t*>(context), pointers, translator)) {
        pointers.code = fault::StackOverflow; // no room left to unwind from
        ReportAndEnd(signal, pointers);
    }
    errno = savedErrno;
#else
    {
        // Elsewhere the exception leaves the handler directly (with -fnon-call-exceptions the
        // unwinder steps through the kernel's signal frame); SA_NODEFER keeps the signal
        // unblocked, so leaving by an exception needs no mask repair.
        FaultScope_t scope;
        translator(pointers.code, &pointers);
    }
    // A translator that returns would let the fault repeat.
    ReportAndEnd(signal, pointers);
#endif
}

void InstallHandlerOnce()
{
    if (g_handlerInstalled.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(g_installMutex);
    if (g_handlerInstalled.load(std::memory_order_relaxed))
        return;
    ::dl_iterate_phdr(CollectOwnCode, nullptr);
    for (const int signal : faultSignals) {
        struct sigaction action{};
        action.sa_sigaction = FaultHandler;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        if (::sigaction(signal, &action, &g_previous[signal]) != 0)
            throw Error_t(GLO_HERE);
    }
    g_handlerInstalled.store(true, std::memory_order_release);
}

void NoteStackBounds()
{
    if (t_stackLow != 0)
        return;
    pthread_attr_t attributes;
    if (::pthread_getattr_np(::pthread_self(), &attributes) != 0)
        return;
    void* address = nullptr;
    std::size_t size = 0; // not needed: overflow happens at the low end
    if (::pthread_attr_getstack(&attributes, &address, &size) == 0) {
        t_stackLow = reinterpret_cast<std::uintptr_t>(address);
    }
    ::pthread_attr_destroy(&attributes);
}

} // namespace

SeTranslatorFunction_t SetSeTranslator(SeTranslatorFunction_t translator)
{
    if (translator != nullptr) {
        NoteStackBounds();
        t_altStack.Ensure();
        InstallHandlerOnce();
    }
    const SeTranslatorFunction_t previous = t_translator;
    t_translator = translator;
    return previous;
}

SeTranslatorFunction_t InstallSeTranslator()
{
    return SetSeTranslator(&SeTranslator);
}

} // namespace win
