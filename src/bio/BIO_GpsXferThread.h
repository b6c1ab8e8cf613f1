#pragma once
// Moving several images between a folder of bitmap files and receiver slots on a worker
// thread behind a modal progress dialog. One progress record covers the whole list.

#include "bio/BIO_GpsSingleXferThread.h"

#include <vector>

namespace bio {

struct XferStart_t {
    glo::Optional_t<std::string> portName;
    glo::Optional_t<long> transferRate;
    glo::Optional_t<std::string> devicePath;
    XferDirection_t direction;
    std::vector<ImageEntry_t> entries;
    std::filesystem::path folder;
};

class GpsXferThread_t {
public:
    GpsXferThread_t(const dio::UIAccessPoint_t& accessPoint, tui::ProgressDlgIntf_t& dialog, tui::MessageBoxIntf_t& box,
                    XferDirection_t direction, const std::vector<ImageEntry_t>& entries, const std::filesystem::path& folder);
    virtual ~GpsXferThread_t();
    GpsXferThread_t(const GpsXferThread_t&) = delete;
    GpsXferThread_t& operator=(const GpsXferThread_t&) = delete;

    void Run();
    // Every entry is checked, whatever happened to the ones before; the failing ones are
    // appended to `failed` (and their files to `failedPaths`).
    void CheckFiles(std::vector<ImageEntry_t>& failed, std::vector<std::filesystem::path>* failedPaths = nullptr);

protected:
    virtual iol::Link_t& OpenLink() = 0;
    virtual void Transfer(Channel_t& channel);
    virtual std::string TimeoutText() = 0;

    dio::UIAccessPoint_t m_accessPoint;
    tui::ProgressDlgIntf_t& m_dialog;
    tui::MessageBoxIntf_t& m_box;
    XferProgress_t m_progress;
    XferDirection_t m_direction;
    std::vector<ImageEntry_t> m_entries;
    std::filesystem::path m_folder;
};

unsigned GpsXferThreadProc(void* startRecord);

class GpsXferDialog_t : public tui::ProgressDlg_t {
public:
    GpsXferDialog_t(XferDirection_t direction, const std::vector<ImageEntry_t>& entries, const std::filesystem::path& folder);
    ~GpsXferDialog_t() override;

protected:
    void StopWorker() override { m_thread.reset(); }
    void StartWorker(std::unique_ptr<XferStart_t> start);

    std::unique_ptr<dio::Thread_t> m_thread;
    XferDirection_t m_direction;
    std::vector<ImageEntry_t> m_entries;
    std::filesystem::path m_folder;
};

} // namespace bio
