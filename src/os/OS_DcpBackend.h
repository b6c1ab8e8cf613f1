#pragma once
// Inside the programmer layer: the back-ends behind os::DcpDevice_t and the pipes whose
// transfers an abort cancels. Not for use outside src/os.

#include "os/OS_DcpDevice.h"
#include "os/OS_Descriptor.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace os::dcp {

// One pipe of a shared programmer: its transfers run one at a time, and an abort cancels the
// one running and every one waiting for its turn; transfers begun later are not affected.
class Pipe_t {
public:
    // One transfer's claim on the pipe. Its descriptor becomes readable when the pipe is
    // aborted, so that the back-end waits on it beside its own.
    class Turn_t {
    public:
        explicit Turn_t(Pipe_t& pipe);
        ~Turn_t();
        Turn_t(const Turn_t&) = delete;
        Turn_t& operator=(const Turn_t&) = delete;

        // Waits for the pipe: 0, ECANCELED when aborted first, or an errno value.
        int Acquire();
        int CancelFd() const noexcept { return m_event.Get(); }
        bool Cancelled() const noexcept { return m_cancelled; }

    private:
        friend class Pipe_t;
        Pipe_t& m_pipe;
        Descriptor_t m_event;
        std::atomic<bool> m_cancelled{false};
        bool m_holding = false;
    };

    Pipe_t() = default;
    Pipe_t(const Pipe_t&) = delete;
    Pipe_t& operator=(const Pipe_t&) = delete;

    void Abort();

private:
    std::mutex m_lock;
    std::condition_variable m_free;
    bool m_busy = false;
    std::vector<Turn_t*> m_turns;
    // Descriptors of turns that ended unsignalled, for the next turns: a transfer costs no
    // descriptor made and closed.
    std::vector<Descriptor_t> m_spare;
};

class Backend_t {
public:
    virtual ~Backend_t() = default;

    // Pipe 0 reads, pipe 1 writes; the caller holds the pipe's turn. A back-end may leave
    // `watch` (may be null) unlooked at.
    virtual int Bulk(std::uint32_t pipe, void* buffer, std::size_t size, std::size_t& returned,
                     const Pipe_t::Turn_t& turn, DcpWatch_t* watch) = 0;
    virtual int Vendor(const std::uint8_t (&block)[DcpControlBlockSize], void* buffer, std::size_t size,
                       std::size_t& returned, DcpWatch_t* watch) = 0;
    virtual int Reset() = 0;
    // False once the programmer is known to be gone: a new open does not share it.
    virtual bool Alive() const = 0;

    Pipe_t pipes[DcpPipeCount];
};

std::shared_ptr<Backend_t> OpenSimulated(const std::filesystem::path& socketPath, int& error);
std::shared_ptr<Backend_t> OpenLibusb(std::uint32_t index, const UsbIds_t& ids, int& error);

} // namespace os::dcp
