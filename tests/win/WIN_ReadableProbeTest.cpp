#include "win/WIN_ReadableProbe.h"

#include "glo/GLO_Exception.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// Two pages, the second unreadable: a range that runs off the first meets memory that faults.
class GuardedPage_t {
public:
    GuardedPage_t()
        : m_size(static_cast<std::size_t>(::sysconf(_SC_PAGESIZE))),
          m_block(::mmap(nullptr, 2 * m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0))
    {
        if (m_block != MAP_FAILED && ::mprotect(Guard(), m_size, PROT_NONE) != 0) {
            ::munmap(m_block, 2 * m_size);
            m_block = MAP_FAILED;
        }
    }
    ~GuardedPage_t()
    {
        if (m_block != MAP_FAILED)
            ::munmap(m_block, 2 * m_size);
    }
    GuardedPage_t(const GuardedPage_t&) = delete;
    GuardedPage_t& operator=(const GuardedPage_t&) = delete;

    bool Made() const { return m_block != MAP_FAILED; }
    std::size_t Size() const { return m_size; }
    unsigned char* Page() const { return static_cast<unsigned char*>(m_block); }
    unsigned char* Guard() const { return Page() + m_size; }

private:
    std::size_t m_size;
    void* m_block;
};

[[gnu::noinline]] void SomeCaller()
{
    asm volatile("" ::: "memory");
}

TEST(ReadableProbe, TellsReadableBytesFromBytesThatWouldFault)
{
    GuardedPage_t block;
    ASSERT_TRUE(block.Made());
    const int local = 7;
    struct Case {
        const void* address;
        std::size_t size;
        bool readable;
        const char* what;
    };
    const Case cases[] = {
        {&local, sizeof local, true, "a variable on the stack"},
        {reinterpret_cast<const void*>(&SomeCaller), 1, true, "the program's code"},
        {block.Page(), block.Size(), true, "a whole readable page"},
        {block.Guard() - 16, 16, true, "the last bytes before the guard"},
        {block.Guard() - 8, 16, false, "a range that runs into the guard"},
        {block.Guard(), 1, false, "the guard page"},
        {nullptr, 1, false, "address 0"},
    };
    for (const Case& c : cases) {
        errno = EINTR;
        EXPECT_EQ(win::IsReadable(c.address, c.size), c.readable) << c.what;
        EXPECT_EQ(errno, EINTR) << c.what << ": errno kept";
    }
}

// The stack walk through the installed probe (the test main installs it as every program's
// start-up does): a frame chain that leads into the guard page ends there without a fault.
TEST(ReadableProbe, StackWalkEndsWhereTheChainLeavesReadableMemory)
{
    GuardedPage_t block;
    ASSERT_TRUE(block.Made());
    auto* frame = reinterpret_cast<std::uintptr_t*>(block.Page());
    const auto caller = reinterpret_cast<std::uintptr_t>(&SomeCaller);

    // A frame whose next frame is the guard page: its return address is kept, the walk stops.
    frame[0] = reinterpret_cast<std::uintptr_t>(block.Guard());
    frame[1] = caller;
    glo::Exception_t intoTheGuard("x.cpp", 1);
    intoTheGuard.CaptureStackFrom(frame);
    EXPECT_EQ(intoTheGuard.GetReturnAddresses(), std::vector<std::uintptr_t>{caller});

    // A return address inside the guard page is not recorded.
    frame[1] = reinterpret_cast<std::uintptr_t>(block.Guard()) + 8;
    glo::Exception_t returnIntoTheGuard("x.cpp", 2);
    returnIntoTheGuard.CaptureStackFrom(frame);
    EXPECT_TRUE(returnIntoTheGuard.GetReturnAddresses().empty());

    // The frame itself in the guard page.
    glo::Exception_t frameInTheGuard("x.cpp", 3);
    frameInTheGuard.CaptureStackFrom(block.Guard());
    EXPECT_TRUE(frameInTheGuard.GetReturnAddresses().empty());
}

} // namespace
