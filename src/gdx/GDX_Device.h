#pragma once
// Every attachable device: what it can move (a set of data-type numbers) and the operations a
// caller may ask of it. A kind implements what makes sense for it; the rest keep the base
// behaviour, a failed assertion naming this header and the operation's line, because callers
// consult the data types first.

#include "bio/BIO_Packets.h"
#include "ftx/FTX_History.h"
#include "ftx/FTX_UserProfile.h"
#include "ftx/FTX_Workout.h"
#include "ftx/FTX_WorkoutLimits.h"
#include "ftx/FTX_WorkoutOccurrence.h"
#include "glo/GLO_Exception.h"
#include "glo/GLO_Time.h"
#include "iol/IOL_Packet.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QWidget;

namespace gdb {
class Database_t;
}

namespace gdx {

// A device is offered for a request when the two sets share at least one number.
bool IsOffered(const std::set<int>& deviceTypes, const std::set<int>& requested);

class Device_t {
public:
    Device_t() = default;
    // May raise: the owning vector swallows what a device's destruction raises.
    virtual ~Device_t() noexcept(false) {}
    Device_t(const Device_t&) = delete;
    Device_t& operator=(const Device_t&) = delete;

    virtual const std::string& GetName() const = 0;
    virtual const std::set<int>& GetDataTypes() const = 0;
    virtual bool HasSettings(const std::set<int>& requested) const { return false; }
    virtual bool HasSettingsForType(const int& type) const { return false; }
    // The device's settings panel, created on the first call as a child of the parent and
    // owned by the device.
    virtual QWidget* GetSettingsPanel(const std::set<int>& requested, QWidget* parent)
    {
        Unsupported(GLO_UNIT("GDX_Device", 136));
    }
    virtual void UpdateSettingsPanel(const std::set<int>& requested, QWidget* parent) {}
    virtual void Send(gdb::Database_t& database, const std::set<int>& types)
    {
        Unsupported(GLO_UNIT("GDX_Device", 157));
    }
    // A new database owned by the device until its next Receive or its destruction.
    virtual gdb::Database_t* Receive(const std::set<int>& types) { Unsupported(GLO_UNIT("GDX_Device", 167)); }
    virtual std::uint32_t GetUnitId() { Unsupported(GLO_UNIT("GDX_Device", 176)); }
    virtual glo::Time_t GetDateTime() { Unsupported(GLO_UNIT("GDX_Device", 213)); }
    virtual std::vector<bio::ImageEntry_t> GetImageList() { Unsupported(GLO_UNIT("GDX_Device", 222)); }
    virtual void WriteImage(const bio::ImageEntry_t& image, const std::filesystem::path& bitmapPath)
    {
        Unsupported(GLO_UNIT("GDX_Device", 233));
    }
    virtual void WriteImages(const std::vector<bio::ImageEntry_t>& images, const std::filesystem::path& folder)
    {
        Unsupported(GLO_UNIT("GDX_Device", 244));
    }
    virtual void ReadImage(const bio::ImageEntry_t& image, const std::filesystem::path& bitmapPath)
    {
        Unsupported(GLO_UNIT("GDX_Device", 255));
    }
    virtual void ReadImages(const std::vector<bio::ImageEntry_t>& images, const std::filesystem::path& folder)
    {
        Unsupported(GLO_UNIT("GDX_Device", 266));
    }
    virtual void CaptureScreen(std::vector<unsigned char>& bitmapInfo, std::vector<unsigned char>& pixels)
    {
        Unsupported(GLO_UNIT("GDX_Device", 277));
    }
    virtual std::string GetUnitName() { Unsupported(GLO_UNIT("GDX_Device", 286)); }
    virtual void SetUnitName(const std::string& name) { Unsupported(GLO_UNIT("GDX_Device", 296)); }
    // Fitness receivers: workouts in sets ordered by name, the occurrences as packets of their
    // own, the history into the caller's containers, the user profile and the workout limits.
    virtual void SendWorkouts(const std::set<ftx::Workout_t>& workouts,
                              const std::set<ftx::WorkoutOccurrence_t>& occurrences)
    {
        Unsupported(GLO_UNIT("GDX_Device", 307));
    }
    virtual std::set<ftx::Workout_t> ReceiveWorkouts() { Unsupported(GLO_UNIT("GDX_Device", 316)); }
    virtual void ReceiveFitnessHistory(ftx::Runs_t& runs, ftx::Laps_t& laps, ftx::Tracks_t& tracks)
    {
        Unsupported(GLO_UNIT("GDX_Device", 328));
    }
    virtual void SendPacket(const iol::Packet_t& packet) { Unsupported(GLO_UNIT("GDX_Device", 338)); }
    virtual ftx::UserProfile_t GetUserProfile() { Unsupported(GLO_UNIT("GDX_Device", 347)); }
    virtual ftx::WorkoutLimits_t GetWorkoutLimits() { Unsupported(GLO_UNIT("GDX_Device", 356)); }
    virtual std::uint64_t GetMapCapacity() { Unsupported(GLO_UNIT("GDX_Device", 365)); }

private:
    // An operation this kind of device lacks; failure reports name it by the base's unit and line.
    [[noreturn]] static void Unsupported(const char* unit, int line) { throw glo::Assert_t(unit, line); }
};

// Owns its devices: clearing or destroying it deletes each in order; a failure raised while a
// device is deleted is swallowed so that the others are still deleted. It reads as a vector of
// device pointers, but a device leaves it only deleted or handed to a new owner (release): the
// pointers it hands out cannot be replaced.
class DeviceVector_t {
public:
    using value_type = Device_t*;
    using const_iterator = std::vector<Device_t*>::const_iterator;
    using iterator = const_iterator;
    using size_type = std::size_t;

    DeviceVector_t() = default;
    DeviceVector_t(const DeviceVector_t&) = delete;
    DeviceVector_t& operator=(const DeviceVector_t&) = delete;
    ~DeviceVector_t() { clear(); }

    // Takes the device over.
    void push_back(Device_t* device) { Adopt(std::unique_ptr<Device_t>(device)); }
    void push_back(std::unique_ptr<Device_t> device) { Adopt(std::move(device)); }

    Device_t* operator[](std::size_t index) const { return m_devices[index]; }
    Device_t* at(std::size_t index) const { return m_devices.at(index); }
    Device_t* front() const { return m_devices.front(); }
    Device_t* back() const { return m_devices.back(); }
    const_iterator begin() const noexcept { return m_devices.begin(); }
    const_iterator end() const noexcept { return m_devices.end(); }
    std::size_t size() const noexcept { return m_devices.size(); }
    bool empty() const noexcept { return m_devices.empty(); }

    // Delete the devices they remove.
    void clear() noexcept;
    void pop_back() noexcept;
    const_iterator erase(const_iterator position) noexcept;
    // Takes the device out without deleting it: the caller owns it.
    std::unique_ptr<Device_t> release(const_iterator position);

private:
    void Adopt(std::unique_ptr<Device_t> device);
    static void Delete(Device_t* device) noexcept;

    std::vector<Device_t*> m_devices;
};

// A modal transfer dialog ended other than with OK: cancelled, or the worker already reported
// its failure. Never shown to the user.
class IncompleteTransfer_t : public glo::Exception_t {
public:
    IncompleteTransfer_t(const char* sourceFile, int line) : glo::Exception_t(sourceFile, line) {}
};

// Told by the device selection dialog that the selection changed; it asks the dialog itself
// for the new device.
class DeviceDialogListener_t {
public:
    virtual ~DeviceDialogListener_t() = default;
    virtual void OnDeviceChanged() = 0;
};

} // namespace gdx
