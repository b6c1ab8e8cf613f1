#pragma once
// For what another thread or process does a moment after the test's call returns (a peer that
// acts after its acknowledgement, a descriptor closed on the far side): looks again and again
// until the condition holds, and gives up at the deadline so that a fault fails the test
// instead of hanging it.

#include <chrono>
#include <functional>
#include <thread>

namespace test {

inline bool Eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds deadline = std::chrono::milliseconds(5000))
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace test
