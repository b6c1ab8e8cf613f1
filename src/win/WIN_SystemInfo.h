#pragma once
// What the system tells of itself: its name and version, the processor, the memory, and whether
// a standard stream is a terminal and how wide. Every value is read through os::System(), so a
// test can change or fail any of them. The system's names are UTF-8; they come back as texts of
// the program, converted here once.

#include <cstddef>
#include <cstdint>
#include <string>

namespace win {

// The operating system: the kernel's name, release and machine, and the distribution's own
// name for itself; a value the system does not give is empty.
struct VersionInfo_t {
    std::string systemName;
    std::string release;
    std::string machine;
    std::string distribution;
};

// Read on each call; the caller keeps what it needs once.
VersionInfo_t GetVersionInfo();

// The processor: its model as the system names it (empty when it does not), the machine type,
// and the processors online (0 when unknown).
struct SystemInfo_t {
    std::string processorModel;
    std::string machine;
    long processorCount = 0;
};

SystemInfo_t GetSystemInfo();

// The physical memory in bytes; 0 when the system does not tell it.
std::uint64_t TotalPhysicalMemory();

enum class StandardStream_t { Input, Output, Error };

// The descriptor of the process's standard stream, for a wait on it.
int StandardDescriptor(StandardStream_t stream) noexcept;
// Whether the process's standard stream is a terminal.
bool IsTerminal(StandardStream_t stream);
// The columns of the terminal on the standard stream as they are now; 0 when it is no terminal
// or does not tell.
unsigned TerminalColumns(StandardStream_t stream);
// A line of standard error left without its end, to be drawn again in place (a progress bar):
// its drawer marks it after each drawing, and whatever else is printed there ends it first, so
// that it starts on a line of its own. EndErrorLine writes that line end once; false when no
// line was open.
void MarkErrorLineOpen() noexcept;
bool EndErrorLine();
// Up to `size` bytes of standard input, as they come: the count, 0 at its end, or -1 with errno.
long ReadStandardInput(void* buffer, std::size_t size);

} // namespace win
