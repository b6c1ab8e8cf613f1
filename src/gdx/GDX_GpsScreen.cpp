// The screen capture of both receiver kinds: a modal screen-shot dialog whose worker opens its
// own link and fills the caller's two vectors.

#include "bio/BIO_GpsScreenShotThread.h"
#include "gdx/GDX_SerialGps.h"
#include "gdx/GDX_UsbGps.h"

namespace gdx {

void SerialGps_t::CaptureScreen(std::vector<unsigned char>& bitmapInfo, std::vector<unsigned char>& pixels)
{
    bio::SerialGpsScreenShotDialog_t dialog(bitmapInfo, pixels, GetPortName(), static_cast<long>(GetTransferRate()));
    if (dialog.DoModal() != tui::IdOk)
        throw IncompleteTransfer_t(GLO_HERE);
}

void UsbGps_t::CaptureScreen(std::vector<unsigned char>& bitmapInfo, std::vector<unsigned char>& pixels)
{
    bio::UsbGpsScreenShotDialog_t dialog(bitmapInfo, pixels, GetDevicePath());
    if (dialog.DoModal() != tui::IdOk)
        throw IncompleteTransfer_t(GLO_HERE);
}

} // namespace gdx
