// The bulk-out writes of one packet as a driver that moves one transfer at a time is asked for
// them: the pieces in order, the zero-length packet last, and a stop at the first write that
// fails or comes up short.

#include "os/OS_UsbDevice.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <vector>

namespace {

// The transfer numbered `at` (from 0) ends so.
struct Failure_t {
    std::size_t at = SIZE_MAX;
    int error = 0;
    std::size_t count = 0;
    bool started = true;
};

// Records every bulk-out transfer; the one the failure numbers ends as it says.
class OneAtATime_t : public os::UsbDevice_t {
public:
    explicit OneAtATime_t(Failure_t failure = Failure_t()) : m_failure(failure) {}

    int Control(std::uint32_t, void*, std::size_t, std::size_t& returned) override
    {
        returned = 0;
        return EIO;
    }
    os::UsbResult_t Transfer(os::UsbPipe_t pipe, void* buffer, std::size_t size, int timeout, int abortFd) override
    {
        EXPECT_EQ(pipe, os::UsbPipe_t::BulkOut);
        EXPECT_EQ(timeout, 3000);
        EXPECT_EQ(abortFd, 9);
        const auto* bytes = static_cast<const std::uint8_t*>(buffer);
        if (size > 0)
            firstBytes.push_back(bytes[0]);
        writes.push_back(size);
        if (writes.size() - 1 == m_failure.at)
            return {m_failure.error, m_failure.count, m_failure.started};
        return {0, size, true};
    }

    std::vector<std::size_t> writes;
    std::vector<std::uint8_t> firstBytes;

private:
    Failure_t m_failure;
};

std::vector<std::uint8_t> Numbered(std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i / 4096 + 1);
    return bytes;
}

TEST(UsbDeviceWritePieces, PiecesInOrderThenTheZeroLengthPacket)
{
    struct Row_t {
        std::size_t size;
        bool zeroLength;
        std::vector<std::size_t> writes;
    };
    const Row_t rows[] = {
        {4096, true, {4096, 0}}, {5012, false, {4096, 916}}, {12, false, {12}},
        {8192, true, {4096, 4096, 0}}, {9000, false, {4096, 4096, 808}}, {0, false, {0}},
    };
    for (const Row_t& row : rows) {
        OneAtATime_t device;
        const auto bytes = Numbered(row.size);
        const os::UsbResult_t result = device.WritePieces(bytes.data(), bytes.size(), 4096, row.zeroLength, 3000, 9);
        EXPECT_EQ(device.writes, row.writes) << row.size;
        EXPECT_EQ(result.error, 0) << row.size;
        EXPECT_TRUE(result.started) << row.size;
        EXPECT_EQ(result.count, row.size) << row.size;
        // Each piece starts where the one before it ended.
        for (std::size_t i = 0; i < device.firstBytes.size(); ++i)
            EXPECT_EQ(device.firstBytes[i], i + 1) << row.size;
    }
}

TEST(UsbDeviceWritePieces, StopsAtTheFirstWriteThatFailsOrFallsShort)
{
    struct Row_t {
        const char* name;
        Failure_t failure;
        std::vector<std::size_t> writes;
        os::UsbResult_t result;
    };
    const Row_t rows[] = {
        {"second piece short", {1, 0, 100, true}, {4096, 4096}, {0, 4196, true}},
        {"first piece times out", {0, ETIMEDOUT, 0, true}, {4096}, {ETIMEDOUT, 0, true}},
        {"third piece never starts", {2, 0, 0, false}, {4096, 4096, 4096}, {0, 8192, false}},
        {"zero-length packet cancelled", {3, ECANCELED, 0, true}, {4096, 4096, 4096, 0}, {ECANCELED, 12288, true}},
    };
    for (const Row_t& row : rows) {
        OneAtATime_t device(row.failure);
        const auto bytes = Numbered(3 * 4096);
        const os::UsbResult_t result = device.WritePieces(bytes.data(), bytes.size(), 4096, true, 3000, 9);
        EXPECT_EQ(device.writes, row.writes) << row.name;
        EXPECT_EQ(result.error, row.result.error) << row.name;
        EXPECT_EQ(result.count, row.result.count) << row.name;
        EXPECT_EQ(result.started, row.result.started) << row.name;
    }
}

} // namespace
