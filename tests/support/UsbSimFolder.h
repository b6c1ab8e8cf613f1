#pragma once
// A private folder for simulated USB receivers, named by PICORA_USB_SIM while it exists: the
// program's simulated USB back-end finds every receiver socket in it. Destroy it after the
// receivers.

#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <string>

namespace test {

class UsbSimFolder_t {
public:
    // In /tmp itself, whatever TMPDIR says: a socket's path must stay short.
    explicit UsbSimFolder_t(const char* stem = "picora-usb") : m_folder(stem, "/tmp"), m_path(m_folder.Path().string())
    {
        ::setenv("PICORA_USB_SIM", m_path.c_str(), 1);
    }
    ~UsbSimFolder_t() { ::unsetenv("PICORA_USB_SIM"); }
    UsbSimFolder_t(const UsbSimFolder_t&) = delete;
    UsbSimFolder_t& operator=(const UsbSimFolder_t&) = delete;

    const std::string& Path() const noexcept { return m_path; }
    // Where a receiver named `name` listens.
    std::string Socket(const std::string& name) const { return m_path + "/" + name; }

private:
    const TempFolder m_folder;
    const std::string m_path;
};

} // namespace test
