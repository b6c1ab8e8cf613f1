#pragma once
// Capturing the receiver's display into a bitmap on a worker thread behind a modal progress
// dialog. The worker opens its own link, asks for the screen (command 32), builds the
// capture buffer from packets 69 in the format of the receiver's product and hands the
// bitmap to the caller's two vectors.

#include "bio/BIO_GpsSingleXferThread.h"
#include "bio/BIO_ScreenFormat.h"
#include "dio/DIO_AccessPoint.h"
#include "dio/DIO_Thread.h"
#include "glo/GLO_Optional.h"
#include "tui/TUI_ProgressDlg.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ioa {
class Channel_t;
}

namespace bio {

// The heap record a screen-shot dialog hands to its worker.
struct ScreenShotStart_t {
    glo::Optional_t<std::string> portName;
    glo::Optional_t<long> transferRate;
    glo::Optional_t<std::string> devicePath;
    std::vector<std::uint8_t>* info = nullptr;
    std::vector<std::uint8_t>* pixels = nullptr;
};

class GpsScreenShotThread_t {
public:
    // However long a receiver keeps sending, a capture ends after this time.
    static constexpr int MaxCaptureMs = 120000;

    GpsScreenShotThread_t(const dio::UIAccessPoint_t& accessPoint, tui::ProgressDlgIntf_t& dialog,
                          tui::MessageBoxIntf_t& box, const ScreenShotStart_t& start);
    GpsScreenShotThread_t(const GpsScreenShotThread_t&) = delete;
    GpsScreenShotThread_t& operator=(const GpsScreenShotThread_t&) = delete;

    // The capture and its failure handling. On success the caller's vectors hold the bitmap.
    void Run();

private:
    void Capture(ioa::Channel_t& channel, const ScreenFormat_t& format, std::vector<std::uint8_t>& info,
                 std::vector<std::uint8_t>& pixels);

    dio::UIAccessPoint_t m_accessPoint;
    tui::ProgressDlgIntf_t& m_dialog;
    tui::MessageBoxIntf_t& m_box;
    XferProgress_t m_progress;
    glo::Optional_t<std::string> m_portName;
    glo::Optional_t<long> m_transferRate;
    glo::Optional_t<std::string> m_devicePath;
    std::vector<std::uint8_t>* m_info;
    std::vector<std::uint8_t>* m_pixels;
};

// The worker thread's procedure for every screen-shot dialog.
unsigned GpsScreenShotThreadProc(void* startRecord);

class GpsScreenShotDialog_t : public tui::ProgressDlg_t {
public:
    GpsScreenShotDialog_t(std::vector<std::uint8_t>& info, std::vector<std::uint8_t>& pixels);
    ~GpsScreenShotDialog_t() override;

protected:
    void StopWorker() override { m_thread.reset(); }
    void StartWorker(std::unique_ptr<ScreenShotStart_t> start);

    std::unique_ptr<dio::Thread_t> m_thread;
    std::vector<std::uint8_t>* m_info;
    std::vector<std::uint8_t>* m_pixels;
};

class SerialGpsScreenShotDialog_t : public GpsScreenShotDialog_t {
public:
    SerialGpsScreenShotDialog_t(std::vector<std::uint8_t>& info, std::vector<std::uint8_t>& pixels,
                                const std::string& portName, long transferRate);

protected:
    bool OnInitDialog() override;

private:
    std::string m_portName;
    long m_transferRate;
};

class UsbGpsScreenShotDialog_t : public GpsScreenShotDialog_t {
public:
    UsbGpsScreenShotDialog_t(std::vector<std::uint8_t>& info, std::vector<std::uint8_t>& pixels,
                             const std::string& devicePath);

protected:
    bool OnInitDialog() override;

private:
    std::string m_devicePath;
};

} // namespace bio
