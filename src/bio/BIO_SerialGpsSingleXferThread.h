/*
 * Declares the serial one-image thread, which overrides link opening, the transfer and the timeout
 * text. It also declares the dialog that passes a port name and transfer rate to its worker.
 */
#pragma once
// The serial variants of the one-image transfer: the link opens at 9600 baud and the pixels
// move at the chosen rate.

#include "bio/BIO_GpsSingleXferThread.h"
#include "ios/IOS_SerialLink.h"

namespace bio {

class SerialGpsSingleXferThread_t : public GpsSingleXferThread_t {
public:
    SerialGpsSingleXferThread_t(const dio::UIAccessPoint_t& accessPoint, tui::ProgressDlgIntf_t& dialog,
                                tui::MessageBoxIntf_t& box, XferDirection_t direction, const ImageEntry_t& entry,
                                const std::filesystem::path& filePath, const std::string& portName, long transferRate);
    ~SerialGpsSingleXferThread_t() override;

protected:
    iol::Link_t& OpenLink() override;
    void Transfer(Channel_t& channel) override;
    std::string TimeoutText() override;

private:
    std::string m_portName;
    // The rate used for the pixel transfer; the link itself always opens at 9600.
    long m_transferRate;
    // Owned by the thread and created on the first OpenLink call.
    std::unique_ptr<ios::SerialLink_t> m_link;
};

class SerialGpsSingleXferDialog_t : public GpsSingleXferDialog_t {
public:
    SerialGpsSingleXferDialog_t(XferDirection_t direction, const ImageEntry_t& entry, const std::filesystem::path& filePath,
                                const std::string& portName, long transferRate);

protected:
    bool OnInitDialog() override;

private:
    std::string m_portName;
    long m_transferRate;
};

} // namespace bio
