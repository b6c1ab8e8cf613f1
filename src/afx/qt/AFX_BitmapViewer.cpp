/*
 * Loads a bitmap file into an RGB32 image and paints it centred, scaled down to fit with its
 * aspect ratio kept and never scaled up. Loading reads the info header and the pixels, checks the
 * size the header claims, and rebuilds the in-memory BMP file that Qt's reader expects. The
 * decoded image is then converted to RGB32. Painting draws with smooth scaling turned off.
 */
#include "afx/qt/AFX_BitmapViewer.h"

#include "afx/qt/AFX_Guard.h"
#include "afx/qt/AFX_Utilities.h"
#include "bin/BIN_LittleEndian.h"
#include "gdi/GDI_Exception.h"
#include "win/WIN_Utilities.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include <cmath>
#include <cstdint>
#include <vector>

namespace afx {

namespace {

constexpr std::size_t FileHeaderSize = 14;

int RoundHalfAway(double value)
{
    return static_cast<int>(std::lround(value));
}

} // namespace

BitmapViewer_t::BitmapViewer_t(QWidget* parent) : QWidget(parent)
{
}

void BitmapViewer_t::LoadBitmapFile(const std::filesystem::path& path)
{
    // Clearing the image first means a failed load leaves the viewer drawing nothing.
    m_bitmap = QImage();
    std::vector<unsigned char> info, pixels;
    win::ReadBitmapFile(path, info, pixels);

    // The size the header claims is checked before Qt allocates for it.
    if (info.size() < 12)
        throw gdi::RenderFailed_t(GLO_UNIT("AFX_BitmapViewer", 130));
    // Width sits at offset 4 and height at offset 8; a negative height counts by its magnitude. At
    // four bytes a pixel, a 1000 x 1000 image needs 4,000,000 bytes.
    const std::int64_t width = bin::GetS32(&info[4]);
    const std::int64_t height = std::llabs(bin::GetS32(&info[8]));
    if (width <= 0 || height <= 0 || width * height * 4 > MaxImageBytes)
        throw gdi::RenderFailed_t(GLO_UNIT("AFX_BitmapViewer", 130));

    // Qt's reader takes the file as it lies on disk: the file header, the info and the pixels.
    const std::size_t total = FileHeaderSize + info.size() + pixels.size();
    QByteArray file(static_cast<qsizetype>(total), '\0');
    file[0] = 'B';
    file[1] = 'M';
    // Bytes 2 to 5 hold the file's total size, and bytes 10 to 13 the offset of the pixels, which
    // follow the file header and the info directly.
    bin::PutU32(file.data() + 2, static_cast<std::uint32_t>(total));
    bin::PutU32(file.data() + 10, static_cast<std::uint32_t>(FileHeaderSize + info.size()));
    std::copy(info.begin(), info.end(), file.begin() + FileHeaderSize);
    std::copy(pixels.begin(), pixels.end(), file.begin() + static_cast<qsizetype>(FileHeaderSize + info.size()));

    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "BMP");
    // Qt takes the allocation limit in megabytes.
    reader.setAllocationLimit(static_cast<int>(MaxImageBytes / (1024 * 1024)));
    QImage image = reader.read();
    if (image.isNull())
        throw gdi::RenderFailed_t(GLO_UNIT("AFX_BitmapViewer", 151));
    m_bitmap = image.convertToFormat(QImage::Format_RGB32);
    if (m_bitmap.isNull())
        throw gdi::RenderFailed_t(GLO_UNIT("AFX_BitmapViewer", 133));
}

QRect BitmapViewer_t::DrawnRect(int width, int height, int clientWidth, int clientHeight)
{
    int w = width, h = height;
    // A 400 x 200 image in a 300 x 300 client fits in height, so only the width step runs: w
    // becomes 300, h becomes 150, and the image is placed at (0, 75).
    if (clientWidth < width || clientHeight < height) {
        const double ratio = static_cast<double>(width) / static_cast<double>(height);
        if (clientHeight < height) {
            h = clientHeight;
            w = RoundHalfAway(clientHeight * ratio);
        }
        if (clientWidth < w) {
            w = clientWidth;
            h = RoundHalfAway(clientWidth / ratio);
        }
    }
    const int x = static_cast<int>((clientWidth - w) * 0.5);
    const int y = static_cast<int>((clientHeight - h) * 0.5);
    return QRect(x, y, w, h);
}

void BitmapViewer_t::paintEvent(QPaintEvent*)
{
    if (m_bitmap.isNull())
        return;
    Guard([this] {
        QPainter painter(this);
        if (!painter.isActive())
            throw gdi::RenderFailed_t(GLO_UNIT("AFX_BitmapViewer", 42));
        const QRect target = DrawnRect(m_bitmap.width(), m_bitmap.height(), width(), height());
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(target, m_bitmap);
        VerifyGdiResult(painter.isActive(), GLO_UNIT("AFX_BitmapViewer", 97));
    });
}

} // namespace afx
