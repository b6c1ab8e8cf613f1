#pragma once
// One connected Pocket PC handheld running the navigation application: its remote functions as
// typed calls over a connection the device holds for its whole life, and the stream through
// which a file goes into one of its storage locations. Made by ppd::CreateDevice, which picks
// the variant of the handheld library's interface version.

#include "bin/BIN_Stream.h"
#include "glo/GLO_NonCopyable.h"
#include "ioa/IOA_ProductData.h"
#include "os/OS_Rapi.h"
#include "ppd/PPD_OrbyStorageLocation.h"
#include "ppd/PPD_OrbyWaypoint.h"
#include "ppd/PPD_OutputStream.h"
#include "ppd/PPD_Records.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ppd {

// The largest data file a location may hand over.
inline constexpr std::uint64_t MaxDataFileSize = 256u << 20;
// Points moved by one "GetTrackPoints" or "PutTrackPoints" call at most.
inline constexpr std::uint32_t TrackPointBlock = 500;
// The handle "PutTrack" gives for a track it did not create.
inline constexpr std::uint32_t RefusedTrack = 0xFF;

class Device_t : private glo::NonCopyable_t {
public:
    // Releases the output stream unless aborted, then ends the connection; swallows failures.
    virtual ~Device_t();

    virtual std::uint32_t ApiVersion() const = 0;
    virtual ioa::ProductData_t GetProductData() = 0;
    // Appends the available locations in the handheld's order. A list too long for the
    // largest buffer raises ppd::MemoryOverflow_t.
    virtual void GetStorageLocations(std::vector<OrbyStorageLocation_t>& locations) = 0;
    virtual void OpenLocationForWrite(const OrbyStorageLocation_t& location, std::uint32_t size) = 0;
    // Appends the location's data file to the stream; one over MaxDataFileSize raises
    // ppd::MemoryOverflow_t.
    virtual void GetLocationTVA(const OrbyStorageLocation_t& location, bin::ostream& out) = 0;
    virtual std::unique_ptr<OrbyWaypoint_t> NewWaypoint() const = 0;
    // None when the handheld's answer is refused.
    virtual std::unique_ptr<OrbyWaypoint_t> GetWaypoint(std::uint32_t index) = 0;
    // A record of another device's type is glo::Assert_t.
    virtual bool PutWaypoint(const OrbyWaypoint_t& waypoint) = 0;
    // Non-empty names of the handheld replace the 16 names in the vector.
    virtual void GetWaypointCategories(std::vector<std::string>& names) = 0;
    virtual bool PutWaypointCategories(const std::vector<std::string>& names) = 0;

    std::uint32_t GetUnitId();
    std::uint32_t GetWaypointCount();
    std::uint32_t GetTrackCount();
    // None when the answer is refused.
    std::unique_ptr<TrackDescription_t> GetTrackDescription(std::uint32_t index);
    // The handle is written only on success.
    bool PutTrack(const TrackDescription_t& description, std::uint32_t& handle);
    // The vector must hold as many points as asked for; they are replaced only when the answer
    // has exactly that many.
    bool GetTrackPoints(const TrackPointRequest_t& request, std::vector<TrackPoint_t>& points);
    bool PutTrackPoints(std::uint32_t handle, const std::vector<TrackPoint_t>& points);
    // Through the output stream opened by OpenLocationForWrite.
    void Write(const void* data, std::uint32_t length);
    // Releases the output stream and checks that the handheld took the whole file.
    void CloseOutput();
    // Marks a cancelled write: the stream is then dropped, never released.
    void AbortOutput() noexcept;

    const std::string& GetName() const noexcept { return m_name; }

protected:
    // String 8220 as the name, then a connection of the device's own.
    Device_t();
    // The variant's product description becomes the name; then the output stream is made.
    void SetName(std::string name) { m_name = std::move(name); }
    void SetOutputStream(std::unique_ptr<OutputStream_t> stream) { m_output = std::move(stream); }
    OutputStream_t& Output();
    os::rapi::Connection_t& Connection() { return *m_connection; }

    // A call whose input is the record and whose answer must be exactly an Out.
    template <class In, class Out>
    bool InvokeRecord(const std::u16string& function, const In& input, Out& output);
    // A call whose one-byte answer must be `accepted`.
    bool InvokeAccepted(const std::u16string& function, const std::vector<std::uint8_t>& input, std::uint8_t accepted);
    // "GetWaypoint" and "PutWaypoint" with the variant's own record type; a record of another
    // type is glo::Assert_t.
    template <class Waypoint>
    std::unique_ptr<OrbyWaypoint_t> ReadWaypoint(std::uint32_t index);
    template <class Waypoint>
    bool WriteWaypoint(const OrbyWaypoint_t& waypoint);
    // The location list in records of Record, `step` bytes of buffer per doubling.
    template <class Record>
    void ReadLocations(std::vector<OrbyStorageLocation_t>& locations);
    // "GetLocationTVA" with the request's bytes.
    void ReadDataFile(const std::vector<std::uint8_t>& request, bin::ostream& out);

private:
    std::string m_name;
    std::unique_ptr<os::rapi::Connection_t> m_connection;
    std::unique_ptr<OutputStream_t> m_output;
};

class Device100_t : public Device_t {
public:
    Device100_t();
    std::uint32_t ApiVersion() const override { return 100; }
    // Product id 1, software version 1, string 8219.
    ioa::ProductData_t GetProductData() override;
    void GetStorageLocations(std::vector<OrbyStorageLocation_t>& locations) override;
    void OpenLocationForWrite(const OrbyStorageLocation_t& location, std::uint32_t size) override;
    void GetLocationTVA(const OrbyStorageLocation_t& location, bin::ostream& out) override;
    std::unique_ptr<OrbyWaypoint_t> NewWaypoint() const override;
    std::unique_ptr<OrbyWaypoint_t> GetWaypoint(std::uint32_t index) override;
    bool PutWaypoint(const OrbyWaypoint_t& waypoint) override;
    // Version 100 keeps no categories: nothing is asked, nothing changes.
    void GetWaypointCategories(std::vector<std::string>&) override {}
    bool PutWaypointCategories(const std::vector<std::string>&) override { return false; }
};

class Device110_t : public Device_t {
public:
    Device110_t();
    std::uint32_t ApiVersion() const override { return 110; }
    // From "GetUnitInfo".
    ioa::ProductData_t GetProductData() override;
    void GetStorageLocations(std::vector<OrbyStorageLocation_t>& locations) override;
    void OpenLocationForWrite(const OrbyStorageLocation_t& location, std::uint32_t size) override;
    void GetLocationTVA(const OrbyStorageLocation_t& location, bin::ostream& out) override;
    std::unique_ptr<OrbyWaypoint_t> NewWaypoint() const override;
    std::unique_ptr<OrbyWaypoint_t> GetWaypoint(std::uint32_t index) override;
    bool PutWaypoint(const OrbyWaypoint_t& waypoint) override;
    void GetWaypointCategories(std::vector<std::string>& names) override;
    // Each name goes out cut to 16 bytes, never inside a character, so that it keeps its zero.
    bool PutWaypointCategories(const std::vector<std::string>& names) override;
};

// The product description of a unit record, read inside its field.
std::string UnitDescription(const UnitInfo_t& info);

} // namespace ppd
