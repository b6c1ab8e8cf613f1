#pragma once
// Failures of the win module and the per-thread translator that turns processor
// faults into ordinary exceptions.
//
// The "system error code" of this module is an errno value (or a code of our own that
// reuses an errno value): win::ErrorText keeps the shape "Windows Error Code: <n>\n<text>"
// with the C library's English description of the errno value as the text, empty for a
// code it does not know.

#include "glo/GLO_Exception.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace win {

// "Windows Error Code: <code>\n<description>"; never fails.
std::string ErrorText(std::uint32_t code);

class Error_t : public glo::Exception_t {
public:
    // Takes errno as it is at the moment of construction.
    Error_t(const char* sourceFile, int line);
    Error_t(const char* sourceFile, int line, std::uint32_t code);

    std::uint32_t GetCode() const noexcept { return m_code; }

private:
    std::uint32_t m_code;
};

// A file operation failed; the code is errno at construction (ENOENT: the file does not exist).
class FileError_t : public Error_t {
public:
    FileError_t(const char* sourceFile, int line) : Error_t(sourceFile, line) {}
    FileError_t(const char* sourceFile, int line, std::uint32_t code) : Error_t(sourceFile, line, code) {}
};

class MappedFileError_t : public Error_t {
public:
    MappedFileError_t(const char* sourceFile, int line) : Error_t(sourceFile, line) {}
    MappedFileError_t(const char* sourceFile, int line, std::uint32_t code) : Error_t(sourceFile, line, code) {}
};

// A registry operation failed: the Error_t message followed by "; Reg name: " and the key or value name.
class RegError_t : public Error_t {
public:
    RegError_t(const char* sourceFile, int line, const std::string& name, std::uint32_t code);
    // A change that failed also names the file of the settings it was for, after "; Reg file: ".
    RegError_t(const char* sourceFile, int line, const std::string& name, std::uint32_t code,
               const std::filesystem::path& file);
};

class NoCodePageSpecified_t : public glo::Exception_t {
public:
    NoCodePageSpecified_t(const char* sourceFile, int line) : glo::Exception_t(sourceFile, line) {}
};

// A file to be read that is not there. The message is the path as a text of the program.
class FileNotFound_t : public glo::Exception_t {
public:
    FileNotFound_t(const char* sourceFile, int line, const std::filesystem::path& fileName);
    const std::filesystem::path& GetFileName() const noexcept { return m_fileName; }

private:
    std::filesystem::path m_fileName;
};

// Fault codes, by the names the fault report uses.
namespace fault {
inline constexpr std::uint32_t GuardPage = 0x80000001;
inline constexpr std::uint32_t DatatypeMisalignment = 0x80000002;
inline constexpr std::uint32_t Breakpoint = 0x80000003;
inline constexpr std::uint32_t SingleStep = 0x80000004;
inline constexpr std::uint32_t AccessViolation = 0xC0000005;
inline constexpr std::uint32_t InPageError = 0xC0000006;
inline constexpr std::uint32_t InvalidHandle = 0xC0000008;
inline constexpr std::uint32_t IllegalInstruction = 0xC000001D;
inline constexpr std::uint32_t NoncontinuableException = 0xC0000025;
inline constexpr std::uint32_t InvalidDisposition = 0xC0000026;
inline constexpr std::uint32_t ArrayBoundsExceeded = 0xC000008C;
inline constexpr std::uint32_t FloatDenormalOperand = 0xC000008D;
inline constexpr std::uint32_t FloatDivideByZero = 0xC000008E;
inline constexpr std::uint32_t FloatInexactResult = 0xC000008F;
inline constexpr std::uint32_t FloatInvalidOperation = 0xC0000090;
inline constexpr std::uint32_t FloatOverflow = 0xC0000091;
inline constexpr std::uint32_t FloatStackCheck = 0xC0000092;
inline constexpr std::uint32_t FloatUnderflow = 0xC0000093;
inline constexpr std::uint32_t IntegerDivideByZero = 0xC0000094;
inline constexpr std::uint32_t IntegerOverflow = 0xC0000095;
inline constexpr std::uint32_t PrivilegedInstruction = 0xC0000096;
inline constexpr std::uint32_t StackOverflow = 0xC00000FD;
} // namespace fault

// What is known of one processor fault. For an access violation parameter 0 is 0 for a
// read and 1 for a write, parameter 1 the data address.
struct ExceptionPointers_t {
    std::uint32_t code = 0;
    std::uintptr_t programAddress = 0;   // the faulting instruction
    std::uintptr_t framePointer = 0;     // of the faulting function, where known
    std::uint32_t parameterCount = 0;
    std::uintptr_t parameters[2] = {0, 0};
    int signal = 0;                      // the signal that carried the fault, 0 when none did
    int signalCode = 0;
};

// A processor fault as an ordinary exception. The message names the fault; the sub-id is
// "0x" and the program address in upper-case hexadecimal, at least eight digits (addresses
// above 4 GiB keep all their digits).
class StructuredException_t : public glo::Exception_t {
public:
    StructuredException_t(const char* sourceFile, int line, std::uint32_t code, const ExceptionPointers_t* pointers);

    std::uint32_t GetExceptionCode() const noexcept { return m_code; }
    const ExceptionPointers_t& GetExceptionPointers() const noexcept { return m_pointers; }
    std::uintptr_t GetProgramAddress() const noexcept { return m_programAddress; }

private:
    std::uint32_t m_code;
    ExceptionPointers_t m_pointers;
    std::uintptr_t m_programAddress;
};

using SeTranslatorFunction_t = void (*)(std::uint32_t code, const ExceptionPointers_t* pointers);

// Throws StructuredException_t (source "WIN_Exception", line 33). Never returns.
[[noreturn]] void SeTranslator(std::uint32_t code, const ExceptionPointers_t* pointers);

// Makes SeTranslator the calling thread's fault translator and returns the previous one
// (null when there was none). From then on a processor fault in the program's own code on
// this thread unwinds as StructuredException_t. A stack overflow, a fault inside a system
// library, a fault while a fault is being translated, or any fault in a build whose compiler
// cannot throw from a faulting instruction (clang) cannot be unwound safely: it is reported
// on standard error and the process ends with the fault's signal. Threads that never
// installed a translator keep the default behaviour (or the sanitizer's report).
SeTranslatorFunction_t InstallSeTranslator();

// Installs the given translator (null removes it) and returns the previous one.
SeTranslatorFunction_t SetSeTranslator(SeTranslatorFunction_t translator);

} // namespace win
