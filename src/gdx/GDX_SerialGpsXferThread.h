#pragma once
// The receiver transfer over a serial port: the map image goes at the rate the user chose for
// the receiver, everything else at 9600 baud. The dialog's detail line shows the line's rate.

#include "gdx/GDX_GpsXferThread.h"

namespace ios {
class SerialLink_t;
}

namespace gdx {

class SerialGpsXferThread_t : public GpsXferThread_t {
public:
    // After the upload: the receiver is given this long before the first ping, and answers
    // within this long after it, else the last failure stands.
    static constexpr int SettleMs = 800;
    static constexpr int PingPauseMs = 200;
    static constexpr int PingTimeout = 200;
    static constexpr int ResyncLimitMs = 10000;

    SerialGpsXferThread_t(tui::ProgressDlgIntf_t& dialog, const dio::UIAccessPoint_t& accessPoint,
                          tui::MessageBoxIntf_t& box, const GpsXferParams_t& params);

protected:
    void Transfer(iog::Channel_t& channel, iol::Link_t& link, const ioa::ProductData_t& product,
                  Progress_t& progress) override;
    // Raises the line to the upload rate when the receiver can change it, uploads, and brings
    // the line back to 9600 baud and in step with the receiver; so does an upload ended by a
    // message (dio::ExitThread_t). A cancel or any other failure leaves the rate as it is: the
    // link is closed next.
    void UploadMapImage(iog::Channel_t& channel, iol::Link_t& link, Progress_t& progress, std::int16_t region,
                        bin::istream& image) override;
    bool IsSerialLink() const override { return true; }
    virtual void ShowBaudRate(ios::SerialLink_t& link);
    void RestoreBaudRate(ios::SerialLink_t& link);

private:
    std::uint32_t m_uploadRate;
};

} // namespace gdx
