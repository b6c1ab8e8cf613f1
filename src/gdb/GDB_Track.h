#pragma once
// Tracks: time-stamped positions kept in blocks of at most 100 points, with running
// totals per block and for the whole track, and the point filter of a track.

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "gdb/GDB_Key.h"
#include "gdb/GDB_Waypoint.h"
#include "geo/GEO_Box.h"
#include "geo/GEO_Position.h"
#include "glo/GLO_AutoPtr.h"
#include "glo/GLO_Optional.h"
#include "glo/GLO_Time.h"

namespace gdb {

// A track key is its name.
class TrackId_t : public Key_t, public Name_t {
public:
    TrackId_t() = default;
    TrackId_t(const Name_t& name) : Name_t(name) {}
    TrackId_t(const TrackId_t&) = default;
    TrackId_t& operator=(const TrackId_t&) = default;

    std::string Describe() const override { return "Track: " + GetText(); }
    const Name_t& GetName() const { return *this; }
};

class Trackpoint_t {
public:
    Trackpoint_t() = default;
    Trackpoint_t(const geo::Position_t& position, glo::Optional_t<glo::Time_t> time, glo::Optional_t<double> depth,
                 glo::Optional_t<double> temperature)
        : m_position(position), m_time(std::move(time)), m_depth(std::move(depth)), m_temperature(std::move(temperature))
    {
    }

    const geo::Position_t& GetPosition() const { return m_position; }
    void SetPosition(const geo::Position_t& position) { m_position = position; }
    const glo::Optional_t<glo::Time_t>& GetTime() const { return m_time; }
    void SetTime(const glo::Optional_t<glo::Time_t>& time) { m_time = time; }
    const glo::Optional_t<double>& GetDepth() const { return m_depth; }
    void SetDepth(const glo::Optional_t<double>& depth) { m_depth = depth; }
    const glo::Optional_t<double>& GetTemperature() const { return m_temperature; }
    void SetTemperature(const glo::Optional_t<double>& temperature) { m_temperature = temperature; }

    // Position, time, depth, and from data version 106 on the temperature. A time beyond
    // 32 bits raises glo::OutOfRange_t before a byte is written.
    void Write(doc::FileHeaderIo_t& io) const;
    void Read(doc::FileHeaderIo_t& io);

private:
    geo::Position_t m_position;
    glo::Optional_t<glo::Time_t> m_time;
    glo::Optional_t<double> m_depth;
    glo::Optional_t<double> m_temperature;
};

class Track_t;

class TrackFilterIntf_t {
public:
    virtual ~TrackFilterIntf_t() = default;
    // Hands a point to the track through the filter.
    virtual bool Offer(Track_t& track, const Trackpoint_t& point) = 0;
    // A new filter with the same settings, owned by the caller.
    virtual TrackFilterIntf_t* Clone() const = 0;
};

class TrackFilter_t : public TrackFilterIntf_t {
public:
    TrackFilter_t(std::uint32_t settingWord, double setting1, double setting2, double setting3)
        : m_settingWord(settingWord), m_settings{setting1, setting2, setting3}
    {
    }

    std::uint32_t GetSettingWord() const { return m_settingWord; }
    double GetSetting(int index) const { return m_settings[index]; }

private:
    std::uint32_t m_settingWord;
    double m_settings[3];
};

// Passes every point on to the track.
class NullFilter_t : public TrackFilter_t {
public:
    NullFilter_t() : TrackFilter_t(1, 0.0, 0.0, 0.0) {}
    bool Offer(Track_t& track, const Trackpoint_t& point) override;
    TrackFilterIntf_t* Clone() const override { return new NullFilter_t(*this); }
};

class Track_t {
public:
    // Running totals of a block or of a whole track.
    struct Summary_t {
        geo::Box_t bounds;
        // Metres along the path.
        double distance = 0.0;
        std::uint32_t count = 0;
        // The sum of the time steps between timed neighbours.
        glo::Optional_t<glo::TimeSpan_t> duration;
        glo::Optional_t<Trackpoint_t> firstPoint;
        glo::Optional_t<Trackpoint_t> lastPoint;
        // Sum over neighbours a, b of lon(a) * lat(b) - lon(b) * lat(a), in semicircles squared.
        double crossSum = 0.0;
        std::int32_t lowestLatitude = 0x40000000;
        std::int32_t highestLatitude = -0x40000000;

        // The summary of the one step from a (earlier) to b (later).
        static Summary_t Segment(const Trackpoint_t& a, const Trackpoint_t& b);
        // Adds s into this running summary.
        void Add(const Summary_t& s);
        // Add(Segment(a, b)) in place, without the step's own copies of its end points.
        void AddStep(const Trackpoint_t& a, const Trackpoint_t& b);
    };

    struct Block_t {
        std::vector<Trackpoint_t> points;
        Summary_t summary;

        void Append(const Trackpoint_t& point) { Append(Trackpoint_t(point)); }
        void Append(Trackpoint_t&& point);
    };

    static constexpr std::size_t BlockSize = 100;

    Track_t();
    // The filter is cloned.
    Track_t(const Track_t& other);
    Track_t& operator=(const Track_t& other);
    // A moved-from track has no filter and may only be assigned to or destroyed.
    Track_t(Track_t&& other) noexcept = default;
    Track_t& operator=(Track_t&& other) noexcept = default;
    ~Track_t() = default;

    bool GetDisplay() const { return m_display; }
    void SetDisplay(bool display) { m_display = display; }
    Color_t GetColor() const { return m_color; }
    void SetColor(Color_t color) { m_color = color; }
    const std::list<Block_t>& GetBlocks() const { return m_blocks; }
    const Summary_t& GetSummary() const { return m_summary; }
    TrackFilterIntf_t& GetFilter() { return *m_filter.operator->(); }
    const TrackFilterIntf_t& GetFilter() const { return *m_filter.operator->(); }
    const std::string& GetExtraText() const { return m_extraText; }
    void SetExtraText(const std::string& text) { m_extraText = text; }

    // Appends a point and returns the new point count. Every block after the first
    // starts with a copy of the last point of the block before it.
    std::uint32_t Append(const Trackpoint_t& point) { return Append(Trackpoint_t(point)); }
    std::uint32_t Append(Trackpoint_t&& point);
    // Deletes the points and resets the totals; display, colour, filter and extra text stay.
    void Clear();
    // Installs a new pass-through filter.
    void ResetFilter();

    // The body of a 'T' record after the key: display, colour, the points appended (boundary
    // copies left out), the extra text. A point time beyond 32 bits raises glo::OutOfRange_t
    // before a byte is written.
    void Write(doc::FileHeaderIo_t& io) const;
    // Every point read is appended, which rebuilds the blocks and totals. Assigned (with a
    // new pass-through filter) only when the stream is still good after the last field.
    void Read(doc::FileHeaderIo_t& io);

private:
    bool m_display = true;
    Color_t m_color = 0;
    std::list<Block_t> m_blocks;
    Summary_t m_summary;
    glo::AutoPtr_t<TrackFilterIntf_t> m_filter;
    std::string m_extraText;
};

// Visits every point appended to the track once, in order: each block after the first begins
// with a copy of the point before it, which is left out.
template <class Visit>
void ForEachAppendedPoint(const Track_t& track, Visit visit)
{
    bool first = true;
    for (const Track_t::Block_t& block : track.GetBlocks()) {
        auto point = block.points.begin();
        if (!first && point != block.points.end())
            ++point;
        first = false;
        for (; point != block.points.end(); ++point)
            visit(*point);
    }
}

// A key whose name no track has: the given name when it is free, else the name, a blank
// and a counter of at least three digits (001, 002, ..., 1000, ...) counting from 1.
// `isTaken` tells whether the track table already holds a name.
TrackId_t MakeFreeTrackId(const TrackId_t& key, const std::function<bool(const TrackId_t&)>& isTaken);

} // namespace gdb
