#pragma once
// The stream through which a file is written into a storage location of the handheld.

#include "os/OS_Rapi.h"
#include "ppd/PPD_OrbyStorageLocation.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace ppd {

class OutputStream_t {
public:
    OutputStream_t(std::string deviceName, os::rapi::Connection_t& connection)
        : m_deviceName(std::move(deviceName)), m_connection(&connection)
    {
    }
    virtual ~OutputStream_t() = default;
    OutputStream_t(const OutputStream_t&) = delete;
    OutputStream_t& operator=(const OutputStream_t&) = delete;

    // Opens the remote file with the version's request; opening twice is glo::Assert_t.
    virtual void Open(const std::u16string& library, const std::u16string& function, const LocationArgs_t& args) = 0;
    // Writes the block; a failure or a short write raises ppd::Error_t.
    void Write(const void* data, std::uint32_t length);
    // Releases the stream and waits until the handheld took every byte; ppd::Error_t unless it
    // took the file whole. Later, nothing is left to release.
    void Close();
    // A cancelled write: the stream is dropped, never released, so the handheld keeps the
    // file it had.
    void Abort() noexcept { m_aborted = true; }
    bool IsAborted() const noexcept { return m_aborted; }
    bool IsOpen() const noexcept { return m_stream != nullptr; }
    // The destructor's part: releases an open stream unless aborted, dropping it then.
    void ReleaseQuietly() noexcept;

protected:
    void OpenWith(const std::u16string& library, const std::u16string& function,
                  const std::vector<std::uint8_t>& request, const char* verifyUnit, int verifyLine);

private:
    std::string m_deviceName;
    os::rapi::Connection_t* m_connection;
    std::unique_ptr<os::rapi::Stream_t> m_stream;
    std::atomic<bool> m_aborted{false};
};

class OutputStream100_t : public OutputStream_t {
public:
    using OutputStream_t::OutputStream_t;
    void Open(const std::u16string& library, const std::u16string& function, const LocationArgs_t& args) override;
};

class OutputStream110_t : public OutputStream_t {
public:
    using OutputStream_t::OutputStream_t;
    void Open(const std::u16string& library, const std::u16string& function, const LocationArgs_t& args) override;
};

} // namespace ppd
