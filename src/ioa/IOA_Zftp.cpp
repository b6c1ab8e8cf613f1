/*
 * Encodes and decodes the download packets and runs a download on the channel. ReceiveFile sends
 * the request and reads the acceptance or a refusal. It then appends each data packet that carries
 * a new toggle until a short one arrives, and commits the local file only at that point. The
 * request and error decoders check every field before assigning, so a bad frame leaves the packet
 * as it was.
 */
#include "ioa/IOA_Zftp.h"

#include "glo/GLO_StringConv.h"
#include "ioa/IOA_Channel.h"
#include "iol/IOL_Exception.h"
#include "os/OS_AtomicFile.h"

#include <filesystem>
#include <sstream>

namespace ioa {

namespace {

std::string DumpText(const iol::Frame_t& frame)
{
    std::ostringstream text;
    frame.Dump(text);
    return text.str();
}

std::string TransferErrorText(std::uint32_t code, const std::string& text)
{
    std::string message = "Code: " + std::to_string(code);
    if (!text.empty())
        message += ", " + text;
    return message;
}

// The download is written whole or not at all: a failed download leaves no partial file.
class LocalFile_t {
public:
    // The file is created before the request is sent, so a path that cannot be created fails
    // without any traffic to the receiver.
    explicit LocalFile_t(const std::filesystem::path& path) : m_path(path)
    {
        if (m_file.Create(path, 0666) != 0)
            throw ZftpLocalFileError_t(GLO_HERE, glo::PathText(path));
    }
    LocalFile_t(const LocalFile_t&) = delete;
    LocalFile_t& operator=(const LocalFile_t&) = delete;

    void Append(const std::vector<std::uint8_t>& bytes)
    {
        // The total is checked before the write, so the packet that would cross the limit is never
        // written: at 268435300 bytes, a 254-byte packet makes 268435554, which is above 268435456
        // and throws.
        m_size += bytes.size();
        if (m_size > MaxZftpFileSize)
            throw ZftpInternalError_t(GLO_HERE, "file larger than " + std::to_string(MaxZftpFileSize) + " bytes");
        if (m_file.Write(bytes.data(), bytes.size()) != 0)
            throw ZftpLocalFileError_t(GLO_HERE, glo::PathText(m_path));
    }
    void Commit()
    {
        // Every exit before this call leaves the file uncommitted, which is how a failed download
        // leaves no partial file.
        if (m_file.Commit() != 0)
            throw ZftpLocalFileError_t(GLO_HERE, glo::PathText(m_path));
    }

private:
    std::filesystem::path m_path;
    os::AtomicFile_t m_file;
    std::uint64_t m_size = 0;
};

} // namespace

void ZftpRequest_t::Decode(const iol::Frame_t& frame)
{
    iol::Packet_t::Decode(frame);
    iol::FrameStream_t in(frame);
    ZftpRequest_t r;
    bin::Read(in, r.first);
    bin::Read(in, r.second);
    bin::Read(in, r.third);
    bin::ReadCString(in, r.fileName);
    if (!bin::IsGood(in) || r.first > 1 || r.second > 5 || (r.third > 3 && r.third != 10))
        throw iol::BadFrame_t(GLO_HERE, frame);
    first = r.first;
    second = r.second;
    third = r.third;
    fileName = std::move(r.fileName);
}

iol::Frame_t ZftpRequest_t::Encode() const
{
    bin::stringstream out;
    bin::Write(out, first);
    bin::Write(out, second);
    bin::Write(out, third);
    bin::WriteCString(out, fileName);
    return MakeFrame(out);
}

void ZftpError_t::Decode(const iol::Frame_t& frame)
{
    iol::Packet_t::Decode(frame);
    iol::FrameStream_t in(frame);
    std::uint16_t c = 0;
    std::string t;
    bin::Read(in, c);
    bin::ReadCString(in, t);
    if (!bin::IsGood(in) || c > MaxCode)
        throw iol::BadFrame_t(GLO_HERE, frame);
    code = c;
    text = std::move(t);
}

iol::Frame_t ZftpError_t::Encode() const
{
    bin::stringstream out;
    bin::Write(out, code);
    bin::WriteCString(out, text);
    return MakeFrame(out);
}

void ZftpData_t::Decode(const iol::Frame_t& frame)
{
    iol::Packet_t::Decode(frame);
    const auto& data = frame.GetData();
    if (data.empty())
        throw iol::BadFrame_t(GLO_HERE, frame);
    // Everything after the toggle byte is file data and may be empty; a toggle-only packet is the
    // closing packet for sizes that are a multiple of 254.
    toggle = data[0];
    bytes.assign(data.begin() + 1, data.end());
}

iol::Frame_t ZftpData_t::Encode() const
{
    bin::stringstream out;
    bin::Write(out, toggle);
    bin::WriteBytes(bytes.begin(), bytes.end(), out);
    return MakeFrame(out);
}

ZftpTransferError_t::ZftpTransferError_t(const char* sourceFile, int line, std::uint32_t code, std::string text)
    : ZftpException_t(sourceFile, line, TransferErrorText(code, text)), m_code(code), m_text(std::move(text))
{
}

void Channel_t::ReceiveFile(const ZftpRequest_t& request, const std::filesystem::path& localPath)
{
    LocalFile_t file(localPath);
    ZftpRequest_t sent(request);
    sent.first = 0;
    m_link->Send(sent, m_link->GetDefaultTimeout());

    iol::Frame_t frame = m_link->ReadDefault();
    if (frame.GetId() == ZftpAcceptPacket_t::Id) {
        ZftpAcceptPacket_t accept;
        accept.Decode(frame);
    } else if (frame.GetId() == ZftpError_t::Id) {
        ZftpError_t error;
        error.Decode(frame);
        throw ZftpTransferError_t(GLO_HERE, error.code, error.text);
    } else {
        throw ZftpInternalError_t(GLO_HERE);
    }

    // Because this starts at 1, the first data packet counts only if its toggle differs from 1; a
    // first packet with toggle 1 is dropped as a repeat.
    std::uint8_t previous = 1;
    for (;;) {
        frame = m_link->ReadDefault();
        if (frame.GetId() == ZftpError_t::Id) {
            ZftpError_t error;
            error.Decode(frame);
            throw ZftpTransferError_t(GLO_HERE, error.code, error.text);
        }
        if (frame.GetId() != ZftpData_t::Id)
            throw ZftpInternalError_t(GLO_HERE, DumpText(frame));
        ZftpData_t data;
        data.Decode(frame);
        // Example: toggles 0, 1, 1, 0 append packets one, two and four. The third repeats the
        // second and is skipped, even if it is short, so only a short packet with a new toggle
        // ends the loop.
        if (data.toggle != previous) {
            previous = data.toggle;
            file.Append(data.bytes);
            if (data.bytes.size() < ZftpData_t::FullSize)
                break;
        }
    }
    file.Commit();
}

} // namespace ioa
