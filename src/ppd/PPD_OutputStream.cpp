/*
 * Wraps one remote write stream. Each version's Open encodes its own location request and opens
 * the stream with a single call, Write sends blocks, and Close or ReleaseQuietly ends it. The
 * abort flag is atomic, so it can be set while another thread is writing.
 */
#include "ppd/PPD_OutputStream.h"

#include "ppd/PPD_Exception.h"

#include <cstring>

namespace ppd {

void OutputStream_t::OpenWith(const std::u16string& library, const std::u16string& function,
                              const std::vector<std::uint8_t>& request, const char* verifyUnit, int verifyLine)
{
    // A second Open while a stream is still held fails this check at the site the caller gives.
    glo::Verify(m_stream == nullptr, verifyUnit, verifyLine);
    m_stream = m_connection->InvokeStream(library, function, request);
    // A null stream means the call failed; the connection's last error chooses the exception
    // class.
    if (m_stream == nullptr)
        ThrowCallFailure(m_deviceName, GLO_HERE, m_connection->GetLastError());
}

void OutputStream100_t::Open(const std::u16string& library, const std::u16string& function, const LocationArgs_t& args)
{
    OpenWith(library, function, RecordBytes(args.Request100()), GLO_HERE);
}

void OutputStream110_t::Open(const std::u16string& library, const std::u16string& function, const LocationArgs_t& args)
{
    OpenWith(library, function, RecordBytes(args.Request110()), GLO_UNIT("PPD_OutputStream", 128));
}

void OutputStream_t::Write(const void* data, std::uint32_t length)
{
    if (m_stream == nullptr)
        throw Error_t(m_deviceName, GLO_HERE, os::rapi::ErrorNotConnected);
    std::uint32_t written = 0;
    if (const std::uint32_t rc = m_stream->Write(data, length, written); rc != 0)
        throw Error_t(m_deviceName, GLO_HERE, rc);
    // A write that succeeds but is partial still counts as a failure: for example, asking for 4096
    // bytes and getting 1000 raises a write fault.
    if (written != length)
        throw Error_t(m_deviceName, GLO_HERE, os::rapi::ErrorWriteFault);
}

void OutputStream_t::Close()
{
    if (m_stream == nullptr)
        throw Error_t(m_deviceName, GLO_HERE, os::rapi::ErrorNotConnected);
    const std::uint32_t rc = m_stream->Release();
    // The stream is dropped before the result is checked, so a failed release leaves nothing to
    // release later.
    m_stream.reset();
    if (rc != 0)
        throw Error_t(m_deviceName, GLO_HERE, rc);
}

void OutputStream_t::ReleaseQuietly() noexcept
{
    // Errors from Release are ignored here; an aborted stream is dropped without being released.
    if (m_stream != nullptr && !m_aborted)
        m_stream->Release();
    m_stream.reset();
}

} // namespace ppd
