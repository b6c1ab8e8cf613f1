// The image operations of a serial receiver: each runs a modal transfer dialog whose worker
// opens its own link and raises the rate itself.

#include "bio/BIO_SerialGpsSingleXferThread.h"
#include "bio/BIO_SerialGpsXferThread.h"
#include "gdx/GDX_GpsXferDialog.h"
#include "gdx/GDX_SerialGps.h"

namespace gdx {

// Runs the single-image write dialog for one image, giving it the bitmap path, this receiver's
// port name and its present transfer rate cast to long; the dialog's worker does the transfer.
void SerialGps_t::WriteImage(const bio::ImageEntry_t& image, const std::filesystem::path& bitmapPath)
{
    RunImageDialog<bio::SerialGpsSingleXferDialog_t>(GLO_HERE, bio::XferWrite, image, bitmapPath, GetPortName(),
                                                     static_cast<long>(GetTransferRate()));
}

// Like WriteImage, but with the multi-image dialog: the whole list and the folder go to one
// dialog.
void SerialGps_t::WriteImages(const std::vector<bio::ImageEntry_t>& images, const std::filesystem::path& folder)
{
    RunImageDialog<bio::SerialGpsXferDialog_t>(GLO_HERE, bio::XferWrite, images, folder, GetPortName(),
                                               static_cast<long>(GetTransferRate()));
}

// The read counterpart of WriteImage, with the same port name and rate.
void SerialGps_t::ReadImage(const bio::ImageEntry_t& image, const std::filesystem::path& bitmapPath)
{
    RunImageDialog<bio::SerialGpsSingleXferDialog_t>(GLO_HERE, bio::XferRead, image, bitmapPath, GetPortName(),
                                                     static_cast<long>(GetTransferRate()));
}

// The read counterpart of WriteImages.
void SerialGps_t::ReadImages(const std::vector<bio::ImageEntry_t>& images, const std::filesystem::path& folder)
{
    RunImageDialog<bio::SerialGpsXferDialog_t>(GLO_HERE, bio::XferRead, images, folder, GetPortName(),
                                               static_cast<long>(GetTransferRate()));
}

// The database transfer in the given direction for the requested data types. Unlike the image
// calls, the rate is passed without a cast, and failures are tagged with the fixed unit and number
// given here rather than GLO_HERE.
void SerialGps_t::Transfer(int direction, const std::set<int>& types, gdb::Database_t& database)
{
    RunDatabaseTransfer<SerialGpsXferDialog_t>(GLO_UNIT("GDX_SerialGps", 154), direction, types, database,
                                               GetPortName(), GetTransferRate());
}

} // namespace gdx
