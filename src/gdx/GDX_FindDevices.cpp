/*
 * Searches for each kind of attachable device and appends what it finds to the caller's vector.
 * FindDevices runs the searches in a fixed order, each wrapped in SearchKind, so a failing kind is
 * reported in a dialog and the remaining kinds still run. The serial scan is started first and
 * collected only after the USB, Palm and Pocket PC searches, so it proceeds alongside them.
 * Registry markers gate the two handheld kinds. ProgrammerNames numbers the card programmers when
 * there is more than one of a kind.
 */
#include "gdx/GDX_FindDevices.h"

#include "afx/AFX_DriveCombo.h"
#include "afx/AFX_MessageBoxTypes.h"
#include "afx/AFX_WaitCursor.h"
#include "err/ERR_FatalDialog.h"
#include "gdx/GDX_AvtnCardProgrammer.h"
#include "gdx/GDX_DataCardProgrammer.h"
#include "gdx/GDX_DeviceProxy.h"
#include "gdx/GDX_Palm.h"
#include "gdx/GDX_PocketPD.h"
#include "gdx/GDX_RemovableMedia.h"
#include "gdx/GDX_SerialGps.h"
#include "gdx/GDX_UsbGps.h"
#include "glo/GLO_ApplicationInfo.h"
#include "glo/GLO_StringResource.h"
#include "ioa/IOA_Exception.h"
#include "iou/IOU_Exception.h"
#include "iou/IOU_Utilities.h"
#include "os/OS_Rapi.h"
#include "plm/PLM_Libraries.h"
#include "plm/PLM_Utilities.h"
#include "ppd/PPD_Device.h"
#include "ppd/PPD_DeviceUtilities.h"
#include "ppd/PPD_Exception.h"
#include "thr/THR_Event.h"
#include "tui/TUI_ProgressView.h"
#include "usb/USB_EzUsbDevice.h"
#include "win/WIN_File.h"
#include "win/WIN_RegKey.h"

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>

namespace gdx {

namespace {

// One kind's search. What it raises is reported (a standard exception at the caller's site) and
// the search goes on with the next kind.
void SearchKind(const char* sourceFile, int line, const std::function<void()>& search)
{
    try {
        search();
    } catch (const glo::Exception_t& failure) {
        // A glo failure reports its own raising site; any other standard exception is reported at
        // the site the caller passed in.
        err::FatalDialog_t report(failure);
    } catch (const std::exception& failure) {
        err::FatalDialog_t report(sourceFile, line, failure);
    }
}

// A receiver whose capability list breaks the rules of its data types is not a device.
template <class Receiver_t>
void AddReceiver(DeviceVector_t& devices, const ioa::DeviceRecord_t& record)
{
    std::unique_ptr<Device_t> device;
    // The receiver is built outside push_back so that a rejected one is just dropped. Only
    // ioa::Exception_t counts as a rejection; any other failure goes on to SearchKind.
    try {
        device = std::make_unique<Receiver_t>(record);
    } catch (const ioa::Exception_t&) {
        return;
    }
    devices.push_back(std::move(device));
}

bool HandheldSupportMarked(std::initializer_list<const char*> markers)
{
    // Without the company's machine key no handheld kind counts as marked, and no subkey is
    // opened.
    if (!win::CompanyMachineKeyExists())
        return false;
    // Any one of the markers is enough.
    for (const char* marker : markers)
        if (win::CompanyMachineKey().SubKeyExists(marker))
            return true;
    return false;
}

void FindPalmHandhelds(DeviceVector_t& devices)
{
    if (!HandheldSupportMarked({"uOrby"}) || !plm::PalmInstalled())
        return;
    const plm::Libraries_t libraries;
    // The map orders the names byte by byte.
    for (const auto& user : plm::GetUsers())
        devices.push_back(std::make_unique<Palm_t>(user.first));
}

// A handheld that is absent, not connected or failing is not a device; one whose software is
// of another version is named to the user.
void FindPocketPcHandheld(DeviceVector_t& devices)
{
    if (!HandheldSupportMarked({"cfOrby", "OrbyRAPI"}) || !os::rapi::Available())
        return;
    try {
        const std::unique_ptr<ppd::Device_t> handheld = ppd::CreateDevice();
        const ioa::ProductData_t product = handheld->GetProductData();
        // The device is named by the first product description only.
        devices.push_back(std::make_unique<PocketPD_t>(product.GetDescriptions().front()));
    } catch (const ppd::UnknownApiVersion_t& failure) {
        tui::ShowMessageBox(
            glo::StringResource_t(8215, GLO_HERE)
                .Format({failure.GetDeviceName(), glo::GetApplicationInfo().GetProductName()}, GLO_HERE),
            afx::MbOk, 0);
    } catch (const ppd::Error_t&) {
    }
}

void FindCardProgrammers(DeviceVector_t& devices, bool aviation)
{
    // Nothing cancels the search.
    thr::Event_t never(true, false);
    const std::vector<std::string> paths =
        aviation ? usb::FindAvtnCardProgrammers(never) : usb::FindDataCardProgrammers(never);
    const std::vector<std::string> names =
        ProgrammerNames(paths.size(), aviation ? AvtnCardProgrammerString : DataCardProgrammerString);
    // Both vectors have the same length, so the same index picks a programmer's path and its name.
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (aviation)
            devices.push_back(std::make_unique<AvtnCardProgrammer_t>(names[i], paths[i]));
        else
            devices.push_back(std::make_unique<DataCardProgrammer_t>(names[i], paths[i]));
    }
}

void FindRemovableDrives(DeviceVector_t& devices, const DiscoverySources_t& sources)
{
    const std::map<std::string, std::string> drives =
        sources.drives != nullptr ? afx::GetRemovableDrives(*sources.drives) : afx::GetRemovableDrives();
    for (const auto& [drive, name] : drives) {
        // An unnamed drive fails glo::Verify and leaves the loop. Drives already added stay in the
        // vector; the drives after it are not added.
        glo::Verify(!name.empty(), GLO_HERE);
        devices.push_back(std::make_unique<RemovableMedia_t>(drive, name));
    }
}

void FindStatusFileDevice(DeviceVector_t& devices)
{
    // Only a file of its own: a link is not followed, and a pipe or device is never opened (it
    // could block the search).
    const std::filesystem::path& path = ProxyDescriptionPath();
    if (win::IsPlainFile(path))
        devices.push_back(std::make_unique<DeviceProxy_t>(path));
}

} // namespace

void FindUsbReceivers(DeviceVector_t& devices)
{
    std::map<std::uint32_t, ioa::DeviceRecord_t> receivers;
    try {
        // A receiver interface newer than the program is told to the user, and no USB receiver is
        // listed.
        receivers = iou::EnumerateReceivers();
    } catch (const iou::FutureApi_t&) {
        tui::ShowMessageBox(glo::StringResource_t(5831, GLO_HERE)
                                .Format(glo::GetApplicationInfo().GetProductName(), GLO_HERE),
                            afx::MbOk, 0);
        return;
    }
    // Receivers are added in the order of their numeric keys.
    for (const auto& receiver : receivers)
        AddReceiver<UsbGps_t>(devices, receiver.second);
}

void FindDevices(DeviceVector_t& devices, bool quick, const DiscoverySources_t& sources)
{
    // The wait cursor stays up across all the searches, including the wait for the serial scan.
    const afx::WaitCursor_t waitCursor;

    std::unique_ptr<ios::SerialDiscovery_t> serial;
    // The serial scan is only started here. If building it or starting it fails, serial stays
    // empty and the later serial step adds nothing.
    SearchKind(GLO_HERE, [&] {
        auto scan = sources.serialPorts ? std::make_unique<ios::SerialDiscovery_t>(quick, sources.serialPorts)
                                        : std::make_unique<ios::SerialDiscovery_t>(quick);
        scan->Start();
        // Stored only once Start has returned, so a scan that failed to start is never waited on.
        serial = std::move(scan);
    });
    SearchKind(GLO_HERE, [&] { FindUsbReceivers(devices); });
    SearchKind(GLO_HERE, [&] { FindPalmHandhelds(devices); });
    SearchKind(GLO_HERE, [&] { FindPocketPcHandheld(devices); });
    SearchKind(GLO_HERE, [&] {
        if (!serial)
            return;
        // Wait blocks until the scan finishes. It ran while the USB and handheld searches did
        // theirs.
        for (const ioa::DeviceRecord_t& record : serial->Wait())
            AddReceiver<SerialGps_t>(devices, record);
    });
    // Data card programmers are searched before aviation ones, so they come earlier in the vector.
    SearchKind(GLO_HERE, [&] { FindCardProgrammers(devices, false); });
    SearchKind(GLO_HERE, [&] { FindCardProgrammers(devices, true); });
    SearchKind(GLO_HERE, [&] { FindRemovableDrives(devices, sources); });
    SearchKind(GLO_HERE, [&] { FindStatusFileDevice(devices); });
}

std::vector<std::string> ProgrammerNames(std::size_t count, std::uint32_t kindString)
{
    const std::string kind = glo::StringResource_t(kindString, GLO_HERE).GetText();
    // A single programmer gets the bare kind text. Three give "kind 1", "kind 2" and "kind 3", and
    // a count of 0 gives an empty list.
    if (count == 1)
        return {kind};
    std::vector<std::string> names;
    for (std::size_t k = 1; k <= count; ++k)
        names.push_back(kind + " " + std::to_string(k));
    return names;
}

} // namespace gdx
