/*
 * Checks the module's error types and its fault translator. Error_t and its kinds carry a code, a
 * message built from that code and a sub-id. The fault table builds StructuredException_t by hand
 * from an ExceptionPointers_t to pin its exact message and sub-id. The real-fault tests run a
 * faulting helper on a fresh thread after calling InstallSeTranslator on that same thread, so the
 * fault arrives there as a caught StructuredException_t. The death tests cover the cases where the
 * process is ended instead: no translator on the faulting thread, a stack overflow, a fault inside
 * the C library, and a signal that is raised rather than caused.
 */
#include "win/WIN_Exception.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include <sys/wait.h>

namespace {

using win::ExceptionPointers_t;
using win::StructuredException_t;

// ---------------------------------------------------------------- system error codes

TEST(Error, CarriesCodeTextAndSignedSubId)
{
    // The source file and line are the first two constructor arguments; code 2 puts its errno text
    // on the message's second line, and no return addresses are gathered for this kind.
    const win::Error_t error("WIN_File", 12, 2);
    EXPECT_EQ(error.GetCode(), 2u);
    EXPECT_EQ(error.GetMessage(), std::string("Windows Error Code: 2\n") + "No such file or directory");
    EXPECT_EQ(error.GetSubId(), "2");
    EXPECT_STREQ(error.GetSourceFile(), "WIN_File");
    EXPECT_EQ(error.GetLine(), 12);
    EXPECT_TRUE(error.GetReturnAddresses().empty());

    // The sub-id is the code as signed text; an unknown code still has the shape, empty text after it.
    const win::Error_t unknown("x", 1, 0xFFFFFFFEu);
    // 0xFFFFFFFE is 4294967294 read as unsigned and -2 read as signed, so the message shows the
    // first and the sub-id the second.
    EXPECT_EQ(unknown.GetSubId(), "-2");
    EXPECT_EQ(unknown.GetMessage(), "Windows Error Code: 4294967294\n");
}

// FileError_t and MappedFileError_t take no code argument: they read errno when they are built, so
// errno has to be set right before construction, and errno 0 gives code 0.
TEST(Error, TakesErrnoAtConstruction)
{
    errno = EACCES;
    const win::FileError_t error("WIN_File", 7);
    EXPECT_EQ(error.GetCode(), static_cast<std::uint32_t>(EACCES));
    EXPECT_EQ(error.GetMessage(), win::ErrorText(EACCES));
    errno = 0;
    const win::MappedFileError_t mapped("WIN_MappedFile", 77);
    EXPECT_EQ(mapped.GetCode(), 0u);
}

// RegError_t takes the value name and a code after the source position; its message is that code's
// text with the name appended, and it is caught as an Error_t.
TEST(Error, RegErrorAppendsTheName)
{
    const win::RegError_t error("WIN_Registry", 5, "XferDirection", 5);
    EXPECT_EQ(error.GetMessage(), win::ErrorText(5) + "; Reg name: XferDirection");
    EXPECT_EQ(error.GetSubId(), "5");
    EXPECT_EQ(error.GetCode(), 5u);
    EXPECT_THROW(throw error, win::Error_t);
}

// The message of FileNotFound_t is just the file name; NoCodePageSpecified_t has an empty message
// and is caught as a glo::Exception_t.
TEST(Error, OtherFailuresOfTheModule)
{
    const win::FileNotFound_t missing("MPL_Map", 3, "/maps/00000001.img");
    EXPECT_EQ(missing.GetMessage(), "/maps/00000001.img");
    EXPECT_EQ(missing.GetFileName(), "/maps/00000001.img");
    const win::NoCodePageSpecified_t noCodePage("WIN_Locale", 9);
    EXPECT_EQ(noCodePage.GetMessage(), "");
    EXPECT_THROW(throw noCodePage, glo::Exception_t);
}

// ---------------------------------------------------------------- fault texts

struct FaultTextCase {
    // One row per fault: the code and the two fault parameters fed into ExceptionPointers_t, and
    // the exact message and sub-id expected from them.
    const char* name;
    std::uint32_t code;
    std::uintptr_t access;
    std::uintptr_t dataAddress;
    std::uintptr_t programAddress;
    const char* message;
    const char* subId;
};

// The rows pin the formats. Parameter 0 picks read (0) or write (1). The data address is
// lower-case hex without padding, so 0xDEADBEEF shows as 0xdeadbeef. Program addresses are
// upper-case and padded to eight digits, so 0x1234 becomes 0x00001234, while a wider one such as
// 0x5555DEADBEEF keeps all twelve. A code with no name is shown as "Exception: 0x" followed by its
// hex.
const FaultTextCase faultTextCases[] = {
    {"ReadAtZero", 0xC0000005, 0, 0, 0x401A2C,
     "Read access violation at data address 0x0,\nprogram address 0x00401A2C.", "0x00401A2C"},
    {"WriteLowerCaseData", 0xC0000005, 1, 0xDEADBEEF, 0x1234,
     "Write access violation at data address 0xdeadbeef,\nprogram address 0x00001234.", "0x00001234"},
    {"UnknownCode", 0xE06D7363, 0, 0, 0xABCDEF01, "Exception: 0xE06D7363 at program address 0xABCDEF01.",
     "0xABCDEF01"},
    {"IntegerDivide", 0xC0000094, 0, 0, 0x10, "Integer divide by zero at program address 0x00000010.", "0x00000010"},
    {"StackOverflow", 0xC00000FD, 0, 0, 0x20, "Stack overflow at program address 0x00000020.", "0x00000020"},
    {"GuardPage", 0x80000001, 0, 0, 0x20, "Guard page at program address 0x00000020.", "0x00000020"},
    {"WideAddressKeepsDigits", 0xC000001D, 0, 0, 0x5555DEADBEEF,
     "Illegal instruction at program address 0x5555DEADBEEF.", "0x5555DEADBEEF"},
};

class FaultText : public testing::TestWithParam<FaultTextCase> {};

TEST_P(FaultText, MessageAndSubId)
{
    const FaultTextCase& c = GetParam();
    // Only the fields the text reads are filled in; parameterCount is 2 so both the access kind
    // and the data address are used, and the code goes both into the pointers and into the
    // constructor.
    ExceptionPointers_t pointers;
    pointers.code = c.code;
    pointers.programAddress = c.programAddress;
    pointers.parameterCount = 2;
    pointers.parameters[0] = c.access;
    pointers.parameters[1] = c.dataAddress;
    const StructuredException_t fault("WIN_Exception", 33, c.code, &pointers);
    EXPECT_EQ(fault.GetMessage(), c.message);
    EXPECT_EQ(fault.GetSubId(), c.subId);
    EXPECT_EQ(fault.GetExceptionCode(), c.code);
    EXPECT_EQ(fault.GetProgramAddress(), c.programAddress);
}

INSTANTIATE_TEST_SUITE_P(Table, FaultText, testing::ValuesIn(faultTextCases),
                         [](const testing::TestParamInfo<FaultTextCase>& info) { return info.param.name; });

TEST(StructuredException, CopyKeepsEveryField)
{
    // Unlike the plain Error_t above, a StructuredException_t gathers return addresses. The copy
    // must keep them, the sub-id derived from programAddress 0x4000 (0x00004000), and the copied
    // pointers' parameters.
    ExceptionPointers_t pointers;
    pointers.programAddress = 0x4000;
    pointers.parameters[1] = 8;
    const StructuredException_t original("WIN_Exception", 33, win::fault::AccessViolation, &pointers);
    ASSERT_FALSE(original.GetReturnAddresses().empty());
    const StructuredException_t copy = original; // NOLINT(performance-unnecessary-copy-initialization)
    EXPECT_STREQ(copy.GetSourceFile(), "WIN_Exception");
    EXPECT_EQ(copy.GetLine(), 33);
    EXPECT_EQ(copy.GetMessage(), original.GetMessage());
    EXPECT_EQ(copy.GetSubId(), "0x00004000");
    EXPECT_EQ(copy.GetReturnAddresses(), original.GetReturnAddresses());
    EXPECT_EQ(copy.GetExceptionPointers().parameters[1], 8u);
}

// ---------------------------------------------------------------- real faults

// Only GCC's -fnon-call-exceptions lets a faulting instruction throw; with clang the
// translator reports the fault and ends the process instead.
#if defined(__clang__)
#define SKIP_WITHOUT_NON_CALL_EXCEPTIONS() GTEST_SKIP() << "clang cannot unwind from a faulting instruction"
#else
#define SKIP_WITHOUT_NON_CALL_EXCEPTIONS() (void)0
#endif

// The faults below are the point of these helpers: keep the sanitizers from reporting
// them first, and keep the compiler from proving them away.
#define FAULTING_HELPER __attribute__((noinline, no_sanitize("address", "undefined")))

FAULTING_HELPER int ReadAt(volatile int* address)
{
    return *address;
}

FAULTING_HELPER void WriteAt(volatile int* address)
{
    *address = 1;
}

FAULTING_HELPER int Divide(int dividend, int divisor)
{
    // The volatile copies hide both operands from the compiler, so the division by zero happens at
    // run time and is not folded away.
    volatile int top = dividend;
    volatile int bottom = divisor;
    return top / bottom;
}

// Depth starts at 0 and only grows, so it never equals -1; because the value is volatile, the
// compiler cannot prove the recursion endless and drop it.
volatile int g_neverDepth = -1;
volatile int g_sink = 0; // results the optimiser may not drop

// An address the optimiser cannot see through.
volatile int* Address(std::uintptr_t value)
{
    // Passing the value through a volatile makes it unknown at compile time, so a read at address
    // 0 cannot be seen and removed.
    volatile std::uintptr_t hidden = value;
    return reinterpret_cast<volatile int*>(hidden);
}

FAULTING_HELPER int Recurse(int depth)
{
    // Each level keeps 512 bytes on the stack and uses the result of the call below it, and the
    // memory clobber stops the call from becoming a loop, so the stack grows until it overflows.
    if (depth == g_neverDepth)
        return 0;
    volatile char padding[512];
    padding[0] = static_cast<char>(depth);
    const int result = Recurse(depth + 1) + padding[0];
    asm volatile("" ::: "memory");
    return result;
}

// Ended by the signal as without a translator, or by a sanitizer's own fault report when
// the sanitizer held the signal before us.
struct EndedByDefault {
    int signal;
    bool operator()(int status) const
    {
        if (WIFSIGNALED(status))
            return WTERMSIG(status) == signal;
        return WIFEXITED(status) && WEXITSTATUS(status) != 0;
    }
};

// Runs the action on a thread with the translator and returns what it caught, if anything.
template <typename Action>
std::unique_ptr<StructuredException_t> FaultOnThread(Action action)
{
    std::unique_ptr<StructuredException_t> caught;
    // A fresh thread keeps the translator off the test's own thread; the fault is copied out
    // because the caught reference ends with the handler.
    std::thread worker([&] {
        win::InstallSeTranslator();
        try {
            action();
        } catch (const StructuredException_t& fault) {
            caught = std::make_unique<StructuredException_t>(fault);
        }
    });
    worker.join();
    return caught;
}

bool StartsWith(const std::string& text, const std::string& lead)
{
    // rfind starting at position 0 can only match at the start, so this is a prefix test.
    return text.rfind(lead, 0) == 0;
}

TEST(Translator, ReadAtZeroBecomesStructuredException)
{
    SKIP_WITHOUT_NON_CALL_EXCEPTIONS();
    // Address(0) gives a read at data address 0, which the first part of the message must show.
    const auto fault = FaultOnThread([] { g_sink = ReadAt(Address(0)); });
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->GetExceptionCode(), win::fault::AccessViolation);
    EXPECT_TRUE(StartsWith(fault->GetMessage(), "Read access violation at data address 0x0,\nprogram address 0x"))
        << fault->GetMessage();
    EXPECT_STREQ(fault->GetSourceFile(), "WIN_Exception");
    EXPECT_EQ(fault->GetLine(), 33);
    // The program address is the faulting instruction inside ReadAt, and the sub-id names it.
    const auto function = reinterpret_cast<std::uintptr_t>(&ReadAt);
    EXPECT_GE(fault->GetProgramAddress(), function);
    EXPECT_LT(fault->GetProgramAddress(), function + 256);
    char subId[32];
    // The sub-id is the program address in the same form as the message: upper-case hex padded to
    // eight digits.
    std::snprintf(subId, sizeof subId, "0x%08jX", static_cast<std::uintmax_t>(fault->GetProgramAddress()));
    EXPECT_EQ(fault->GetSubId(), subId);
    EXPECT_FALSE(fault->GetReturnAddresses().empty());
}

TEST(Translator, WriteAndDivideAreNamed)
{
    SKIP_WITHOUT_NON_CALL_EXCEPTIONS();
    // Address 16 appears in the message as the lower-case data address 0x10.
    const auto write = FaultOnThread([] { WriteAt(Address(16)); });
    ASSERT_TRUE(write);
    EXPECT_TRUE(StartsWith(write->GetMessage(), "Write access violation at data address 0x10,\n")) << write->GetMessage();

    const auto divide = FaultOnThread([] { g_sink = Divide(7, 0); });
    ASSERT_TRUE(divide);
    EXPECT_EQ(divide->GetExceptionCode(), win::fault::IntegerDivideByZero);
    EXPECT_TRUE(StartsWith(divide->GetMessage(), "Integer divide by zero at program address 0x")) << divide->GetMessage();
}

struct CountOnExit {
    int* counter;
    ~CountOnExit() { ++*counter; }
};

FAULTING_HELPER int ReadGuarded(volatile int* address, int* counter)
{
    CountOnExit guard{counter};
    return *address + 1;
}

[[gnu::noinline]] int CallReadGuarded(volatile int* address, int* counter)
{
    CountOnExit guard{counter};
    const int value = ReadGuarded(address, counter);
    return value * 3;
}

TEST(Translator, UnwindingRunsTheCleanupsOfTheFaultingFrames)
{
    SKIP_WITHOUT_NON_CALL_EXCEPTIONS();
    // The fault happens in ReadGuarded, called from CallReadGuarded, and each holds a CountOnExit;
    // exits reaching 2 shows both frames' destructors ran during the unwind, and the volatile
    // local shows the catching frame came through it intact.
    int exits = 0;
    std::uint64_t survivor = 0;
    std::thread worker([&] {
        win::InstallSeTranslator();
        volatile std::uint64_t kept = 0x1122334455667788u; // must survive the unwind
        try {
            g_sink = CallReadGuarded(Address(0), &exits);
        } catch (const StructuredException_t&) {
            survivor = kept;
        }
    });
    worker.join();
    EXPECT_EQ(exits, 2);
    EXPECT_EQ(survivor, 0x1122334455667788u);
}

TEST(Translator, SecondFaultOnTheSameThreadIsTranslatedToo)
{
    SKIP_WITHOUT_NON_CALL_EXCEPTIONS();
    // Three faults in a row on one thread must each be caught, so the translator stays in place
    // after it handles a fault.
    int caught = 0;
    std::thread worker([&] {
        win::InstallSeTranslator();
        for (int i = 0; i < 3; ++i) {
            try {
                g_sink = ReadAt(Address(0));
            } catch (const StructuredException_t&) {
                ++caught;
            }
        }
    });
    worker.join();
    EXPECT_EQ(caught, 3);
}

TEST(Translator, InstallIsPerThreadAndReturnsThePrevious)
{
    // InstallSeTranslator returns the translator it replaced: null on a new thread, then
    // SeTranslator on the second call. A thread started from that one still gets null back from
    // SetSeTranslator, so the setting is not inherited. first and other start non-null so that the
    // null results are proven.
    win::SeTranslatorFunction_t first = &win::SeTranslator;
    win::SeTranslatorFunction_t second = nullptr;
    win::SeTranslatorFunction_t other = &win::SeTranslator;
    std::thread worker([&] {
        first = win::InstallSeTranslator();
        second = win::InstallSeTranslator();
        std::thread([&] { other = win::SetSeTranslator(nullptr); }).join();
    });
    worker.join();
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(second, &win::SeTranslator);
    EXPECT_EQ(other, nullptr);
}

TEST(TranslatorDeathTest, ThreadWithoutTranslatorKeepsTheDefault)
{
    // The threadsafe style runs the child in a freshly started process rather than a fork of this
    // threaded one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::thread([] { win::InstallSeTranslator(); }).join(); // the handler is in place
            std::thread([] { g_sink = ReadAt(Address(0)); }).join();
        },
        EndedByDefault{SIGSEGV}, "");
}

TEST(TranslatorDeathTest, StackOverflowIsReportedAndEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The overflow is reported on stderr and the process dies by SIGSEGV; the catch exits with 0,
    // so reaching it breaks the expected signal.
    EXPECT_EXIT(
        {
            std::thread([] {
                win::InstallSeTranslator();
                try {
                    g_sink = Recurse(0);
                } catch (...) {
                    std::_Exit(0); // must not be reached: an overflow is never unwound
                }
            }).join();
        },
        testing::KilledBySignal(SIGSEGV), "Stack overflow at program address 0x");
}

FAULTING_HELPER std::size_t LengthOf(const char* text)
{
    // The null pointer is passed into strlen, so the faulting instruction lies in the C library
    // rather than in a helper of this file.
    return std::strlen(text);
}

TEST(TranslatorDeathTest, FaultInsideTheCLibraryIsReportedAndEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::thread([] {
                win::InstallSeTranslator();
                const char* volatile text = nullptr;
                try {
                    g_sink = static_cast<int>(LengthOf(text));
                } catch (...) {
                    std::_Exit(0); // the library may hold its own locks: never unwound
                }
            }).join();
        },
        testing::KilledBySignal(SIGSEGV), "Fatal processor fault: Read access violation at data address 0x0,");
}

TEST(TranslatorDeathTest, SignalSentByAnotherProcessIsNotAFault)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // raise sends SIGFPE to the process with no faulting instruction behind it, so the translator
    // leaves it to the default action, which ends the process by that signal.
    EXPECT_EXIT(
        {
            win::InstallSeTranslator();
            ::raise(SIGFPE);
        },
        EndedByDefault{SIGFPE}, "");
}

} // namespace
