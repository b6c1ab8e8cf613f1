#pragma once
// The root of every failure of the program and the failures of the glo module.

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace glo {

namespace detail {
// The file name of a raise site without its folders; stays a pointer into the static literal.
constexpr const char* BaseName(const char* path) noexcept
{
    const char* base = path;
    for (const char* p = path; *p != '\0'; ++p)
        if (*p == '/')
            base = p + 1;
    return base;
}
} // namespace detail

class Exception_t : public std::exception {
public:
    Exception_t(const char* sourceFile, int line, std::string message = {}, std::string subId = {});
    Exception_t(const Exception_t&) = default;
    Exception_t& operator=(const Exception_t&) = default;
    ~Exception_t() override;

    const char* what() const noexcept override { return m_message.c_str(); }

    const char* GetSourceFile() const noexcept { return m_sourceFile; }
    int GetLine() const noexcept { return m_line; }
    const std::string& GetMessage() const noexcept { return m_message; }
    std::string GetSubId() const { return m_subId; }
    const std::vector<std::uintptr_t>& GetReturnAddresses() const noexcept { return m_returnAddresses; }
    // For a caller that catches a failure to say where it happened before passing it on.
    void AppendMessage(const std::string& text) { m_message += text; }

    // Replaces the recorded addresses by the return addresses of the calling frames
    // (at most 49; the innermost frame is not recorded).
    void CaptureStack();

    // The same walk from a given frame pointer, recording that frame's return address too;
    // a processor fault records the stack of the faulting code this way.
    void CaptureStackFrom(const void* framePointer);

protected:
    void SetMessage(std::string message) { m_message = std::move(message); }
    void SetSubId(std::string subId) { m_subId = std::move(subId); }

private:
    const char* m_sourceFile;
    int m_line;
    std::string m_message;
    std::string m_subId;
    std::vector<std::uintptr_t> m_returnAddresses;
};

// A broken invariant of the program itself; carries the stack of its raise site.
class Assert_t : public Exception_t {
public:
    Assert_t(const char* sourceFile, int line);
};

class CommunicationsError_t : public Exception_t {
public:
    CommunicationsError_t(const char* sourceFile, int line, std::string message)
        : Exception_t(sourceFile, line, std::move(message)) {}
};

class Timeout_t : public CommunicationsError_t {
public:
    Timeout_t(const char* sourceFile, int line) : CommunicationsError_t(sourceFile, line, {}) {}
};

// A quiet stop after the abort event was set; a thread that catches it ends without a report.
class Terminate_t : public Exception_t {
public:
    Terminate_t(const char* sourceFile, int line) : Exception_t(sourceFile, line) {}
};

class OutOfRange_t : public Exception_t {
public:
    OutOfRange_t(const char* sourceFile, int line) : Exception_t(sourceFile, line) {}
};

class InvalidMBCharacter_t : public Exception_t {
public:
    InvalidMBCharacter_t(const char* sourceFile, int line, std::string message)
        : Exception_t(sourceFile, line, std::move(message)) {}
};

class LocaleDoesNotExist_t : public Exception_t {
public:
    LocaleDoesNotExist_t(const char* sourceFile, int line, std::string localeName)
        : Exception_t(sourceFile, line, std::move(localeName)) {}
};

class FileError_t : public Exception_t {
public:
    FileError_t(const char* sourceFile, int line, std::string fileName)
        : Exception_t(sourceFile, line), m_fileName(std::move(fileName)) {}
    const std::string& GetFileName() const noexcept { return m_fileName; }

private:
    std::string m_fileName;
};

// The one verify helper: every internal consistency check goes through it.
inline void Verify(bool condition, const char* sourceFile, int line)
{
    if (!condition)
        throw Assert_t(sourceFile, line);
}

} // namespace glo

// The raise site of a failure: the source file name and line.
#define GLO_HERE ::glo::detail::BaseName(__FILE__), __LINE__
// The raise site of a failure whose unit and line are fixed, because failure reports name them
// and readers of those reports look them up: the unit's name (no extension) and its fixed line.
// Every pair must be listed in tests/raise_sites/<module>.txt; the test raise_sites checks that.
#define GLO_UNIT(unit, line) "" unit, (line)
#define GLO_VERIFY(condition) ::glo::Verify(static_cast<bool>(condition), GLO_HERE)
