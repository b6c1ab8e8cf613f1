#pragma once
// How many descriptors the test process holds: taken before and after a piece of work, the two
// counts show whether the work left one open.

#include <cstddef>
#include <filesystem>

namespace test {

inline std::size_t OpenDescriptors()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

} // namespace test
