#pragma once
// Whether memory can be read without faulting: the stack walk of glo::Exception_t asks it of
// every frame. The answer needs the system, which lies above glo: the platform layer installs
// its probe at start-up (win::InstallReadableProbe), as it installs the language module's loader.

#include <cstddef>

namespace glo {

// Whether `size` bytes at `address` can be read. Called inside the fault handler too: it must be
// async-signal-safe and keep errno.
using ReadableProbe_t = bool (*)(const void* address, std::size_t size);

// Installs the probe; every program's main does so before anything can be raised.
void SetReadableProbe(ReadableProbe_t probe);

// The installed probe's answer; without one nothing counts as readable, so a walk before
// start-up records no frame rather than risk a fault.
bool IsReadable(const void* address, std::size_t size);

} // namespace glo
