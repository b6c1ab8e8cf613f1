#pragma once
// The probe of glo's stack walk (glo::SetReadableProbe): whether memory can be read without
// faulting, asked of the kernel.

#include <cstddef>

namespace win {

// Whether `size` bytes at `address` (at most a pipe's capacity) can be read: they are written to
// a pipe of the process, and the kernel refuses an unmapped source with EFAULT where a read
// would fault. Async-signal-safe; errno is kept.
bool IsReadable(const void* address, std::size_t size);

// Installs IsReadable as glo's probe: every program's main calls it before anything can be raised.
void InstallReadableProbe();

} // namespace win
