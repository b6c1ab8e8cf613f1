#pragma once
// A private folder for simulated USB receivers, named by PICORA_USB_SIM while it exists: the
// program's simulated USB back-end finds every receiver socket in it. Destroy it after the
// receivers.

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace test {

class UsbSimFolder_t {
public:
    explicit UsbSimFolder_t(const char* stem = "picora-usb")
    {
        std::string pattern = "/tmp/" + std::string(stem) + "-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("no folder for simulated USB receivers");
        m_path = pattern;
        ::setenv("PICORA_USB_SIM", m_path.c_str(), 1);
    }
    ~UsbSimFolder_t()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
        ::unsetenv("PICORA_USB_SIM");
    }
    UsbSimFolder_t(const UsbSimFolder_t&) = delete;
    UsbSimFolder_t& operator=(const UsbSimFolder_t&) = delete;

    const std::string& Path() const noexcept { return m_path; }
    // Where a receiver named `name` listens.
    std::string Socket(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

} // namespace test
