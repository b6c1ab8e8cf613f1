/*
 * Declares the serial several-image thread, which overrides link opening, transfer and timeout
 * text. It also declares its dialog, which keeps the port name and rate needed to start the
 * worker.
 */
#pragma once
// The serial variants of the several-image transfer.

#include "bio/BIO_GpsXferThread.h"
#include "ios/IOS_SerialLink.h"

namespace bio {

class SerialGpsXferThread_t : public GpsXferThread_t {
public:
    SerialGpsXferThread_t(const dio::UIAccessPoint_t& accessPoint, tui::ProgressDlgIntf_t& dialog,
                          tui::MessageBoxIntf_t& box, XferDirection_t direction, const std::vector<ImageEntry_t>& entries,
                          const std::filesystem::path& folder, const std::string& portName, long transferRate);
    ~SerialGpsXferThread_t() override;

protected:
    iol::Link_t& OpenLink() override;
    void Transfer(Channel_t& channel) override;
    std::string TimeoutText() override;

private:
    std::string m_portName;
    // The rate used for the transfer; the link itself opens at 9600.
    long m_transferRate;
    // Created on the first OpenLink call and owned here.
    std::unique_ptr<ios::SerialLink_t> m_link;
};

class SerialGpsXferDialog_t : public GpsXferDialog_t {
public:
    SerialGpsXferDialog_t(XferDirection_t direction, const std::vector<ImageEntry_t>& entries,
                          const std::filesystem::path& folder, const std::string& portName, long transferRate);

protected:
    bool OnInitDialog() override;

private:
    std::string m_portName;
    long m_transferRate;
};

} // namespace bio
