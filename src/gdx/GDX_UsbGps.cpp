/*
 * A USB receiver built from a discovery record, keeping its display name and port name. Each query
 * opens a new link on the device path, wraps it in a channel for the one request, and releases the
 * link when the call returns. Image and database transfers hand the device path to their dialogs
 * instead of opening a link here.
 */
#include "gdx/GDX_UsbGps.h"

#include "bio/BIO_Channel.h"
#include "bio/BIO_UsbGpsSingleXferThread.h"
#include "bio/BIO_UsbGpsXferThread.h"
#include "gdx/GDX_GpsXferDialog.h"
#include "ioa/IOA_Channel.h"
#include "iou/IOU_UsbLink.h"

namespace gdx {

// The record's port name serves as the device path.
UsbGps_t::UsbGps_t(const ioa::DeviceRecord_t& record)
    : Gps_t(record.protocols, record.productData), m_name(record.displayName), m_devicePath(record.portName)
{
}

glo::AutoPtr_t<iol::Link_t> UsbGps_t::OpenLink()
{
    // Ownership passes to the caller; every call makes a new link.
    return glo::AutoPtr_t<iol::Link_t>(new iou::UsbLink_t(LinkAbortEvent(), m_devicePath));
}

std::uint32_t UsbGps_t::GetUnitId()
{
    const glo::AutoPtr_t<iol::Link_t> link = OpenLink();
    ioa::Channel_t channel(*link);
    return channel.ReceiveUnitId();
}

glo::Time_t UsbGps_t::GetDateTime()
{
    const glo::AutoPtr_t<iol::Link_t> link = OpenLink();
    ioa::Channel_t channel(*link);
    const ioa::TimeData_t t = channel.ReceiveTime();
    // The fields are copied one by one into glo::Time_t, with no zone or range adjustment here.
    return glo::Time_t(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

std::vector<bio::ImageEntry_t> UsbGps_t::GetImageList()
{
    const glo::AutoPtr_t<iol::Link_t> link = OpenLink();
    // The image list goes through the bio channel, while the unit id and time go through the ioa
    // channel.
    bio::Channel_t channel(*link);
    return channel.GetImageList();
}

void UsbGps_t::WriteImage(const bio::ImageEntry_t& image, const std::filesystem::path& bitmapPath)
{
    RunImageDialog<bio::UsbGpsSingleXferDialog_t>(GLO_HERE, bio::XferWrite, image, bitmapPath, GetDevicePath());
}

void UsbGps_t::WriteImages(const std::vector<bio::ImageEntry_t>& images, const std::filesystem::path& folder)
{
    RunImageDialog<bio::UsbGpsXferDialog_t>(GLO_HERE, bio::XferWrite, images, folder, GetDevicePath());
}

void UsbGps_t::ReadImage(const bio::ImageEntry_t& image, const std::filesystem::path& bitmapPath)
{
    RunImageDialog<bio::UsbGpsSingleXferDialog_t>(GLO_HERE, bio::XferRead, image, bitmapPath, GetDevicePath());
}

void UsbGps_t::ReadImages(const std::vector<bio::ImageEntry_t>& images, const std::filesystem::path& folder)
{
    RunImageDialog<bio::UsbGpsXferDialog_t>(GLO_HERE, bio::XferRead, images, folder, GetDevicePath());
}

void UsbGps_t::Transfer(int direction, const std::set<int>& types, gdb::Database_t& database)
{
    // Only the device path goes to the dialog; unlike the serial receiver, no rate is passed.
    RunDatabaseTransfer<UsbGpsXferDialog_t>(GLO_UNIT("GDX_UsbGps", 76), direction, types, database, GetDevicePath());
}

} // namespace gdx
