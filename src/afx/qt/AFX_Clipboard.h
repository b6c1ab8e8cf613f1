#pragma once
// One clipboard transfer: data given to the object is published on the clipboard when the
// object goes, and stays there after it.

#include <QByteArray>

#include <memory>
#include <string>

class QMimeData;

namespace afx {

// A block of bytes for the clipboard.
class OClipData_t {
public:
    explicit OClipData_t(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    virtual ~OClipData_t() = default;
    const QByteArray& Bytes() const noexcept { return m_bytes; }

private:
    QByteArray m_bytes;
};

// One text, its bytes kept exactly as given.
class OClipText_t : public OClipData_t {
public:
    explicit OClipText_t(const std::string& text);
};

class OClipboard_t {
public:
    OClipboard_t();
    // Publishes the data; a failure is silent. Only the user interface's thread has a clipboard.
    ~OClipboard_t();
    OClipboard_t(const OClipboard_t&) = delete;
    OClipboard_t& operator=(const OClipboard_t&) = delete;

    // The clipboard's plain text.
    void SetText(const OClipText_t& text);

private:
    std::unique_ptr<QMimeData> m_data;
};

} // namespace afx
