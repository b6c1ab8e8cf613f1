#pragma once
// Copying one named file from the receiver into a local file:
//
//   host                          receiver
//   89  fields, file name  ->
//                           <-    91  accepted        or  92  code, text
//                           <-    90  toggle, up to 254 bytes   (repeated)
//
// The toggle flips from one data packet to the next; a packet with the previous toggle is a
// repetition. A packet with fewer than 254 file bytes is the last one, so a file whose size
// is a multiple of 254 ends with an empty packet.

#include "glo/GLO_Exception.h"
#include "ioa/IOA_Packet.h"
#include "iol/IOL_Packet.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ioa {


// The request (packet 89); the first field is always sent as 0.
class ZftpRequest_t : public iol::Packet_t {
public:
    static constexpr std::uint16_t Id = 89;

    ZftpRequest_t() : iol::Packet_t(Id) {}
    ZftpRequest_t(std::uint16_t second, std::uint16_t third, std::string fileName)
        : iol::Packet_t(Id), second(second), third(third), fileName(std::move(fileName)) {}
    ZftpRequest_t(const ZftpRequest_t&) = default;
    ZftpRequest_t& operator=(const ZftpRequest_t&) = default;

    // First field 0 or 1, second 0 to 5, third 0 to 3 or 10, else a bad frame.
    void Decode(const iol::Frame_t& frame) override;
    iol::Frame_t Encode() const override;

    std::uint16_t first = 0;
    std::uint16_t second = 0;
    std::uint16_t third = 0;
    std::string fileName;
};

// The receiver's refusal (packet 92): code 0 to 5 and a text.
class ZftpError_t : public iol::Packet_t {
public:
    static constexpr std::uint16_t Id = 92;
    static constexpr std::uint16_t MaxCode = 5;

    explicit ZftpError_t(std::uint16_t code = 0, std::string text = {})
        : iol::Packet_t(Id), code(code), text(std::move(text)) {}
    ZftpError_t(const ZftpError_t&) = default;
    ZftpError_t& operator=(const ZftpError_t&) = default;

    // A code above 5 or a text without its terminator is a bad frame.
    void Decode(const iol::Frame_t& frame) override;
    iol::Frame_t Encode() const override;

    std::uint16_t code;
    std::string text;
};

// File bytes (packet 90) after the toggle byte.
class ZftpData_t : public iol::Packet_t {
public:
    static constexpr std::uint16_t Id = 90;
    static constexpr std::size_t FullSize = 254;

    ZftpData_t() : iol::Packet_t(Id) {}
    ZftpData_t(std::uint8_t toggle, std::vector<std::uint8_t> bytes)
        : iol::Packet_t(Id), toggle(toggle), bytes(std::move(bytes)) {}
    ZftpData_t(const ZftpData_t&) = default;
    ZftpData_t& operator=(const ZftpData_t&) = default;

    void Decode(const iol::Frame_t& frame) override;
    iol::Frame_t Encode() const override;

    std::uint8_t toggle = 0;
    std::vector<std::uint8_t> bytes;
};

// Failures of the download. They are not communication failures: the caller decides which
// receiver codes are harmless.
class ZftpException_t : public glo::Exception_t {
public:
    ZftpException_t(const char* sourceFile, int line, std::string message = {})
        : glo::Exception_t(sourceFile, line, std::move(message)) {}
};

// The local file cannot be opened or written; the file name as a message shows it.
class ZftpLocalFileError_t : public ZftpException_t {
public:
    ZftpLocalFileError_t(const char* sourceFile, int line, std::string fileName)
        : ZftpException_t(sourceFile, line), m_fileName(std::move(fileName)) {}
    const std::string& GetFileName() const noexcept { return m_fileName; }

private:
    std::string m_fileName;
};

// The receiver answered with packet 92. Message: "Code: <code>[, <text>]".
class ZftpTransferError_t : public ZftpException_t {
public:
    ZftpTransferError_t(const char* sourceFile, int line, std::uint32_t code, std::string text);
    std::uint32_t GetCode() const noexcept { return m_code; }
    const std::string& GetText() const noexcept { return m_text; }

private:
    std::uint32_t m_code;
    std::string m_text;
};

// An unexpected packet: an empty message for a wrong reply to the request, the frame dump
// for one in place of data.
class ZftpInternalError_t : public ZftpException_t {
public:
    using ZftpException_t::ZftpException_t;
};

// The largest file taken from a receiver; a receiver that keeps sending beyond it is refused
// rather than filling the disk.
inline constexpr std::uint64_t MaxZftpFileSize = 256u * 1024 * 1024;

} // namespace ioa
