#pragma once
// The application-level conversation on a link: the start-up exchange (product data and
// protocol capabilities, completed from the constant tables) and the small exchanges every
// device operation uses. A channel lives for one operation and is destroyed before its link.

#include "ioa/IOA_Packets.h"
#include "ioa/IOA_ProductData.h"
#include "ioa/IOA_Protocols.h"
#include "ioa/IOA_RegionUpload.h"
#include "ioa/IOA_Zftp.h"
#include "iol/IOL_Link.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace ioa {

class Channel_t {
public:
    // How long a receiver may take to announce its protocols; silence is accepted.
    static constexpr int ProtocolsTimeout = 1000;
    static constexpr int PauseMs = 200;

    // Sends the product request, reads the product data (a time-out fails the construction)
    // and the protocol list, completes the list, chooses the serial large-frame mode and sends
    // an empty data request.
    explicit Channel_t(iol::Link_t& link);
    virtual ~Channel_t() = default;
    Channel_t(const Channel_t&) = delete;
    Channel_t& operator=(const Channel_t&) = delete;

    void SendCommand(std::uint16_t code);
    TimeData_t ReceiveTime();
    std::uint32_t ReceiveUnitId();
    void ReceiveMemoryInfo(ZtileRgnInfo_t& packet);
    std::string GetUnitName();
    // The unit name when the receiver has one; else the description, followed by " (",
    // the text and ")" when the text is not empty.
    std::string GetDisplayName(const std::string& text);
    // No reply is awaited.
    void SetUnitName(const std::string& name);
    std::uint16_t ReceiveRecordCount();
    // A transfer-complete packet for another command raises ioa::Exception_t.
    void ReceiveXferCmplt(std::uint16_t code);
    // Raises ioa::Exception_t unless A010 is listed.
    void RequireCommandProtocol();
    // 200 ms on the link's abort event, between two transfers of different kinds.
    void Pause();
    // A receiver that needs no breather (a simulated one in memory) may be given a shorter pause.
    void SetPause(int milliseconds) noexcept { m_pauseMs = milliseconds; }
    // After a cancel: resets the abort event so that command 0 can go out, then sends it.
    void Abort();
    // Writes the stream, from its start, into the numbered region of the receiver's memory.
    void UploadRegion(std::int16_t region, bin::istream& stream, RegionProgress_t& progress);
    // Copies the named file from the receiver into the local file, which is replaced only by
    // a whole download.
    void ReceiveFile(const ZftpRequest_t& request, const std::filesystem::path& localPath);

    iol::Link_t& GetLink() noexcept { return *m_link; }
    const ProductData_t& GetProductData() const noexcept { return m_productData; }
    const Protocols_t& GetProtocols() const noexcept { return m_protocols; }

protected:
    iol::Link_t* m_link;
    ProductData_t m_productData;
    Protocols_t m_protocols;
    int m_pauseMs = PauseMs;
};

// Waits for the transfer-complete packet of `code`, passing over frames of other ids and
// completions of other codes; the whole wait is bounded by the link's default time-out
// (glo::Timeout_t), so a receiver that keeps sending other frames cannot hold it for ever.
void AwaitXferCmplt(iol::Link_t& link, std::uint16_t code);

} // namespace ioa
