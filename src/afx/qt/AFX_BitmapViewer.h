#pragma once
// A window that previews a bitmap file, centred and only ever scaled down, keeping its shape.

#include <QImage>
#include <QRect>
#include <QWidget>

#include <filesystem>

namespace afx {

class BitmapViewer_t : public QWidget {
public:
    explicit BitmapViewer_t(QWidget* parent = nullptr);

    // Replaces the held bitmap; the next paint shows it. The file's failures (win::ReadBitmapFile)
    // pass through; a bitmap Qt cannot make (damaged, or too large) is gdi::RenderFailed_t and
    // leaves the viewer empty.
    void LoadBitmapFile(const std::filesystem::path& path);
    bool HasBitmap() const noexcept { return !m_bitmap.isNull(); }
    const QImage& Bitmap() const noexcept { return m_bitmap; }

    // Where a bitmap of `width` x `height` is drawn in a client area of the given size.
    static QRect DrawnRect(int width, int height, int clientWidth, int clientHeight);

    // The largest bitmap the viewer makes, in bytes of its 32-bit image.
    static constexpr qsizetype MaxImageBytes = 256 * 1024 * 1024;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_bitmap;
};

} // namespace afx
