/*
 * Simulates a handheld device that a desktop library talks to over a Unix socket. Each accepted
 * connection runs Serve on its own detached thread. Serve reads a handshake and then framed
 * requests: calls of library functions, writes and the release of a file upload, and an end. Every
 * connection shares one Handheld_t whose state lives in files under a state folder. The state is
 * reloaded under its lock when each connection starts and written back when waypoints, tracks or
 * categories change. The folder's config file chooses the version, the settings and the injected
 * faults, and a counts file tracks started, ended, dropped and open connections.
 */
#include "sim/handheld/SIM_Handheld.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace sim::ppd {

namespace fs = std::filesystem;

namespace {

// Stands for a float value that is absent. FloatText writes it as "-" and ParseFloat reads "-" or
// an empty text back as it, so a missing value survives the text files.
constexpr float kAbsent = 1.0e25f;

// ---- Little helpers of the handheld ---------------------------------------------------------

void Le32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Le16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
// The top byte is widened before its shift, because a byte of 0x80 or more shifted 24 places does
// not fit an int.
std::uint32_t At32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }
std::uint16_t At16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
void Float(std::vector<std::uint8_t>& out, float f)
{
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    Le32(out, bits);
}
float FloatAt(const std::uint8_t* p)
{
    const std::uint32_t bits = At32(p);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
std::string FloatText(float f)
{
    if (f == kAbsent)
        return "-";
    char text[32];
    // %.9g gives enough digits for strtof to read back the same float.
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(f));
    return text;
}
// strtof gives 0 for text that is not a number.
float ParseFloat(const std::string& text) { return text == "-" || text.empty() ? kAbsent : std::strtof(text.c_str(), nullptr); }
// Base 0 reads "0x70" as hex. An empty text, or text that is not a number, gives 0.
std::int64_t Number(const std::string& text) { return text.empty() ? 0 : std::strtoll(text.c_str(), nullptr, 0); }

// getline drops a final empty field, so a trailing separator adds it back: "a|b|" gives
// {"a","b",""}, and an empty line gives no parts.
std::vector<std::string> Split(const std::string& line, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(line);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    if (!line.empty() && line.back() == separator)
        parts.emplace_back();
    return parts;
}

// A missing or unreadable file gives an empty string.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes beside the target as ".new" and renames it over the target, so a reader of the path sees
// the old or the new contents whole. Missing parent folders are created, and a failed rename
// throws filesystem_error.
void WriteFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    const fs::path temporary = path.string() + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    fs::rename(temporary, path);
}

// A missing file gives no lines, and a carriage return before a newline stays in its line.
std::vector<std::string> Lines(const fs::path& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// ---- Waypoints: the D109 (version 100) and D110 layouts as the handheld stores them ---------

std::size_t WaypointSize(std::uint32_t version) { return version == 100 ? 312 : 324; }

// Parses tab-separated key=value parts. Parts without "=" are ignored, a value may itself contain
// "=", and a repeated key keeps its last value.
std::map<std::string, std::string> Fields(const std::string& line)
{
    std::map<std::string, std::string> fields;
    for (const std::string& part : Split(line, '\t')) {
        const auto eq = part.find('=');
        if (eq != std::string::npos)
            fields[part.substr(0, eq)] = part.substr(eq + 1);
    }
    return fields;
}

} // namespace

// Builds a device record from a text line, using a default for each missing key. The fixed part is
// 52 bytes at version 100 and 62 otherwise, with the offsets that DecodeWaypoint reads. Six
// NUL-ended texts follow it.
std::vector<std::uint8_t> EncodeWaypoint(const std::string& line, std::uint32_t version)
{
    auto f = Fields(line);
    auto get = [&](const char* key, const char* fallback) { return f.count(key) ? f[key] : std::string(fallback); };
    std::vector<std::uint8_t> r;
    r.push_back(static_cast<std::uint8_t>(Number(get("dtype", "1"))));
    r.push_back(static_cast<std::uint8_t>(Number(get("class", "0"))));
    // Color takes the low five bits and dspl bits 5 and 6 of one byte: color=3 with dspl=1 gives 3
    // | 1<<5 = 35.
    r.push_back(static_cast<std::uint8_t>((Number(get("color", "0")) & 0x1F) | (Number(get("dspl", "0")) & 3) << 5));
    r.push_back(static_cast<std::uint8_t>(Number(get("attr", version == 100 ? "0x70" : "0x80"))));
    Le16(r, static_cast<std::uint16_t>(Number(get("sym", "18"))));
    Le16(r, 0); // subclass code and byte
    // The two zero bytes and these sixteen 0xFF bytes place lat at offset 24.
    Le32(r, 0xFFFFFFFF);
    Le32(r, 0xFFFFFFFF);
    for (int i = 0; i < 8; ++i)
        r.push_back(0xFF);
    // A negative latitude such as "-5" is parsed signed, and the cast keeps its bits, which
    // DecodeWaypoint reads back as int32.
    Le32(r, static_cast<std::uint32_t>(Number(get("lat", "0"))));
    Le32(r, static_cast<std::uint32_t>(Number(get("lon", "0"))));
    Float(r, ParseFloat(get("alt", "-")));
    Float(r, ParseFloat(get("dpth", "-")));
    Float(r, ParseFloat(get("dist", "-")));
    // Two spaces are added before the first two characters are taken, so each field fills exactly
    // two bytes: "W" becomes "W ".
    const std::string state = get("state", "  ") + "  ";
    const std::string cc = get("cc", "  ") + "  ";
    r.insert(r.end(), state.begin(), state.begin() + 2);
    r.insert(r.end(), cc.begin(), cc.begin() + 2);
    Le32(r, static_cast<std::uint32_t>(Number(get("ete", "0xFFFFFFFF"))));
    // Only layouts other than version 100 carry temp, time and cat; these ten bytes make the fixed
    // part 62 bytes instead of 52.
    if (version != 100) {
        Float(r, ParseFloat(get("temp", "-")));
        Le32(r, static_cast<std::uint32_t>(Number(get("time", "0xFFFFFFFF"))));
        Le16(r, static_cast<std::uint16_t>(Number(get("cat", "0"))));
    }
    for (const char* key : {"ident", "cmt", "facility", "city", "addr", "cross"}) {
        const std::string text = get(key, "");
        r.insert(r.end(), text.begin(), text.end());
        r.push_back(0);
    }
    // A shorter record is padded with zeros, which DecodeWaypoint reads as empty texts.
    r.resize(WaypointSize(version), 0); // a test's over-long texts are cut by the record's end
    return r;
}

// Reads a record back into a line with the keys of WaypointFields, in that order. dtype (byte 0)
// and attr (byte 3) are not read, and a key this code does not set comes out empty. A record
// shorter than its fixed part gives "bad".
std::string DecodeWaypoint(const std::vector<std::uint8_t>& record, std::uint32_t version)
{
    const std::uint8_t* p = record.data();
    const std::size_t fixed = version == 100 ? 52 : 62;
    if (record.size() < fixed)
        return "bad";
    std::map<std::string, std::string> f;
    f["class"] = std::to_string(p[1]);
    f["color"] = std::to_string(p[2] & 0x1F);
    f["dspl"] = std::to_string((p[2] >> 5) & 3);
    f["sym"] = std::to_string(At16(p + 4));
    f["lat"] = std::to_string(static_cast<std::int32_t>(At32(p + 24)));
    f["lon"] = std::to_string(static_cast<std::int32_t>(At32(p + 28)));
    f["alt"] = FloatText(FloatAt(p + 32));
    f["dpth"] = FloatText(FloatAt(p + 36));
    f["dist"] = FloatText(FloatAt(p + 40));
    f["state"] = std::string(p + 44, p + 46);
    f["cc"] = std::string(p + 46, p + 48);
    f["ete"] = std::to_string(At32(p + 48));
    // Version 100 records have none of these, so they take the texts that EncodeWaypoint's
    // defaults give ("-", 0xFFFFFFFF and 0). A line therefore reads the same at either version.
    f["temp"] = version == 100 ? "-" : FloatText(FloatAt(p + 52));
    f["time"] = version == 100 ? "4294967295" : std::to_string(At32(p + 56));
    f["cat"] = version == 100 ? "0" : std::to_string(At16(p + 60));
    std::size_t at = fixed;
    // Each text runs to its NUL or to the record's end. When the record ends early, the text is
    // cut there and the texts after it are empty.
    for (const char* key : {"ident", "cmt", "facility", "city", "addr", "cross"}) {
        std::string text;
        while (at < record.size() && record[at] != 0)
            text.push_back(static_cast<char>(record[at++]));
        ++at;
        f[key] = text;
    }
    std::string line;
    for (const std::string& key : WaypointFields)
        line += (line.empty() ? "" : "\t") + key + "=" + f[key];
    return line;
}

namespace {

// ---- The handheld's state -------------------------------------------------------------------

struct Location_t {
    // One storage location, read from a "locations" line of the form
    // availability|first|free|reclaimable|name|path.
    std::uint8_t availability = 1, first = 0;
    std::uint32_t free = 0, reclaimable = 0;
    std::string name, path;
};

// One config fault line: its kind, then the function's name and any values. `at` is the
// per-connection call number of that function, counted from 1, that it applies to.
struct Fault_t {
    std::string kind; // fail, answer-size, raw, announce, hangup
    std::vector<std::string> args;
    std::uint32_t at = 0; // 0: every call
};

// One track point, stored in the tracks file and sent as 24 bytes. newTrack is the point's flag
// byte.
struct Point_t {
    std::int32_t lat = 0, lon = 0;
    std::uint32_t time = 0xFFFFFFFF;
    float alt = kAbsent, depth = kAbsent;
    bool newTrack = false;
};

struct Track_t {
    std::uint8_t display = 1, color = 255;
    std::string name;
    std::vector<Point_t> points;
};

// The file a connection is writing. Its bytes go to disk as they come, in pieces of about a
// megabyte, beside the location's image, which they replace only when released whole.
struct Stream_t {
    // When the buffered bytes reach this count, they are flushed to the part file.
    static constexpr std::size_t FileBuffer = 1 << 20;
    bool open = false;
    // The size announced at open. Release needs exactly this many bytes taken.
    std::uint32_t announced = 0;
    std::uint64_t taken = 0;
    // Counts Write calls, so the "short-write" setting can pick the nth one.
    std::uint32_t writes = 0;
    fs::path part, image;
    std::ofstream file;
    // The bytes taken and not yet on disk are the first `used` of the buffer. A write is read
    // from the connection straight behind them, as a device's storage takes what comes.
    std::vector<std::uint8_t> unwritten;
    std::size_t used = 0;

    // Where the next `n` bytes go.
    std::uint8_t* Room(std::size_t n)
    {
        if (unwritten.size() < used + n)
            unwritten.resize(used + n);
        return unwritten.data() + used;
    }

    // Writes the buffered bytes to the part file and empties the buffer. The result is the
    // stream's state after flushing, and it stays false once any write has failed, since the
    // stream's failbit stays set.
    bool Flush()
    {
        file.write(reinterpret_cast<const char*>(unwritten.data()), static_cast<std::streamsize>(used));
        used = 0;
        return static_cast<bool>(file.flush());
    }

    // Unreleased: the location keeps its image.
    void Drop()
    {
        if (open) {
            file.close();
            std::error_code ignored;
            fs::remove(part, ignored);
        }
        *this = {};
    }
};

// The device shared by every connection. Serve holds `lock` around each use of it, and its methods
// take no lock of their own.
class Handheld_t {
public:
    explicit Handheld_t(fs::path folder) : m_folder(std::move(folder)) {}

    std::mutex lock;

    // Rereads the whole state from the folder. Config lines split into fault lines and plain
    // settings, locations are parsed, waypoints take one line each, categories are read, and
    // tracks come as "track" lines each followed by its "point" lines. Serve calls it as each
    // connection starts, so edits made between connections take effect.
    void Load()
    {
        m_config.clear();
        m_faults.clear();
        for (const std::string& line : Lines(m_folder / "config")) {
            std::istringstream in(line);
            std::string key;
            in >> key;
            std::vector<std::string> args;
            for (std::string arg; in >> arg;)
                args.push_back(arg);
            if (key == "fail" || key == "answer-size" || key == "raw" || key == "announce" || key == "hangup" ||
                key == "delay") {
                Fault_t fault{key, args, 0};
                // A hangup fault names only the function, so its call number is the second word;
                // the other faults carry a value first. For example "fail GetWaypoint 31 2" fails
                // only the second call with error 31.
                const std::size_t fixed = key == "hangup" ? 1 : 2;
                if (args.size() > fixed)
                    fault.at = static_cast<std::uint32_t>(Number(args[fixed]));
                m_faults.push_back(fault);
            } else {
                const auto space = line.find(' ');
                // A setting's value is everything after the first space, blanks included. A key
                // with no value maps to "" and still counts for Has.
                m_config[key] = space == std::string::npos ? "" : line.substr(space + 1);
            }
        }
        m_locations.clear();
        for (const std::string& line : Lines(m_folder / "locations")) {
            const auto parts = Split(line, '|');
            if (parts.size() < 6)
                continue;
            Location_t l;
            l.availability = static_cast<std::uint8_t>(Number(parts[0]));
            l.first = static_cast<std::uint8_t>(Number(parts[1]));
            l.free = static_cast<std::uint32_t>(Number(parts[2]));
            l.reclaimable = static_cast<std::uint32_t>(Number(parts[3]));
            l.name = parts[4];
            l.path = parts[5];
            m_locations.push_back(l);
        }
        m_waypoints = Lines(m_folder / "waypoints");
        m_categories = Lines(m_folder / "categories");
        // There are exactly 16 categories: missing lines become empty names and extra lines are
        // dropped.
        m_categories.resize(16);
        m_tracks.clear();
        for (const std::string& line : Lines(m_folder / "tracks")) {
            const auto parts = Split(line, '\t');
            if (parts.size() >= 4 && parts[0] == "track") {
                m_tracks.push_back({static_cast<std::uint8_t>(Number(parts[1])),
                                    static_cast<std::uint8_t>(Number(parts[2])), parts[3], {}});
            } else if (parts.size() >= 7 && parts[0] == "point" && !m_tracks.empty()) {
                m_tracks.back().points.push_back({static_cast<std::int32_t>(Number(parts[1])),
                                                  static_cast<std::int32_t>(Number(parts[2])),
                                                  static_cast<std::uint32_t>(Number(parts[3])), ParseFloat(parts[4]),
                                                  ParseFloat(parts[5]), parts[6] == "1"});
            }
        }
    }

    std::string Config(const std::string& key, const std::string& fallback = {}) const
    {
        const auto found = m_config.find(key);
        return found == m_config.end() ? fallback : found->second;
    }
    bool Has(const std::string& key) const { return m_config.count(key) != 0; }
    // The version defaults to 110, and 100 selects the older record layouts everywhere.
    std::uint32_t Version() const { return static_cast<std::uint32_t>(Number(Config("version", "110"))); }

    // Returns the first match in config order. A fault with `at` of 0 matches every call, so an
    // earlier one shadows a later fault for one call.
    const Fault_t* FaultFor(const std::string& kind, const std::string& function, std::uint32_t call) const
    {
        for (const Fault_t& fault : m_faults)
            if (fault.kind == kind && !fault.args.empty() && fault.args[0] == function &&
                (fault.at == 0 || fault.at == call))
                return &fault;
        return nullptr;
    }

    // Counts of the connections.
    void Count(const char* what, int change)
    {
        m_counts[what] += change;
        std::string text;
        for (const char* key : {"started", "ended", "dropped", "open"})
            text += std::string(key) + " " + std::to_string(m_counts[key]) + "\n";
        WriteFile(m_folder / "counts", text);
    }

    // ---- The library's functions -------------------------------------------------------------

    // 0 and the answer, or a last-error code.
    std::uint32_t Call(const std::string& fn, const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out)
    {
        const std::uint32_t version = Version();
        const bool v100 = version == 100;
        auto needs = [&](std::size_t n) { return in.size() == n; };
        if (fn == "GetOrbyRAPIVersion") {
            Le32(out, version);
        } else if (fn == "GetUnitInfo") {
            out.assign(4, 0);
            std::string description = Config("description", "Simulated handheld");
            description.resize(32, '\0');
            out.insert(out.end(), description.begin(), description.end());
            Le32(out, static_cast<std::uint32_t>(Number(Config("software-version", "310"))));
            Le32(out, static_cast<std::uint32_t>(Number(Config("product-id", "777"))));
        } else if (fn == "GetUnitId") {
            Le32(out, static_cast<std::uint32_t>(Number(Config("unit-id", "3456789"))));
        } else if (fn == "GetWaypointCount") {
            Le32(out, static_cast<std::uint32_t>(m_waypoints.size()));
        } else if (fn == "GetTrackCount") {
            Le32(out, static_cast<std::uint32_t>(m_tracks.size()));
        } else if (fn == "GetWaypoint") {
            if (!needs(4))
                return 13;
            const std::uint32_t i = At32(in.data());
            if (i >= m_waypoints.size())
                return 0; // refused: no record
            out = EncodeWaypoint(m_waypoints[i], version);
        } else if (fn == "PutWaypoint") {
            if (!needs(WaypointSize(version)))
                return 13;
            // Refused only when the "refuse-waypoint" setting equals the count of puts on this
            // connection, which NewConnection resets. The one-byte answer is 1 when refused and 0
            // when stored.
            const bool refused = Has("refuse-waypoint") &&
                                 ++m_putWaypoints == static_cast<std::uint32_t>(Number(Config("refuse-waypoint")));
            if (!refused) {
                m_waypoints.push_back(DecodeWaypoint(in, version));
                SaveWaypoints();
            }
            out.push_back(refused ? 1 : 0);
        } else if (fn == "GetTrackDescription") {
            if (!needs(4))
                return 13;
            const std::uint32_t i = At32(in.data());
            if (i >= m_tracks.size())
                return 0;
            const Track_t& t = m_tracks[i];
            // Display, color, two zero bytes, the point count and a 52-byte name make 60 bytes,
            // the size PutTrack takes.
            out = {t.display, t.color, 0, 0};
            Le32(out, static_cast<std::uint32_t>(t.points.size()));
            std::string name = t.name;
            name.resize(52, '\0');
            out.insert(out.end(), name.begin(), name.end());
        } else if (fn == "PutTrack") {
            if (!needs(60))
                return 13;
            const bool refused =
                Has("refuse-track") && ++m_putTracks == static_cast<std::uint32_t>(Number(Config("refuse-track")));
            if (refused) {
                Le32(out, 255);
            } else {
                // The name runs from byte 8 to its first NUL. The answer is the new track's index,
                // which later PutTrackPoints calls use as the handle, or 255 when refused.
                std::string name(in.begin() + 8, in.end());
                name = name.substr(0, name.find('\0'));
                m_tracks.push_back({in[0], in[1], name, {}});
                Le32(out, static_cast<std::uint32_t>(m_tracks.size() - 1));
                SaveTracks();
            }
        } else if (fn == "GetTrackPoints") {
            if (!needs(12))
                return 13;
            const std::uint32_t t = At32(in.data()), first = At32(in.data() + 4), count = At32(in.data() + 8);
            if (t >= m_tracks.size())
                return 0;
            const auto& points = m_tracks[t].points;
            // The bound is summed in 64 bits, so it cannot wrap: first=5 with count=0xFFFFFFFF
            // gives point 5 through the last point. Each point takes 24 bytes.
            for (std::uint64_t k = first; k < std::uint64_t{first} + count && k < points.size(); ++k) {
                const Point_t& p = points[k];
                Le32(out, static_cast<std::uint32_t>(p.lat));
                Le32(out, static_cast<std::uint32_t>(p.lon));
                Le32(out, p.time);
                Float(out, p.alt);
                Float(out, p.depth);
                out.push_back(p.newTrack ? 1 : 0);
                out.insert(out.end(), 3, 0);
            }
        } else if (fn == "PutTrackPoints") {
            if (in.size() < 8)
                return 13;
            const std::uint32_t handle = At32(in.data()), n = At32(in.data() + 4);
            // The size must equal 8 + 24n, computed in 64 bits: n=2 needs 56 bytes. A mismatch or
            // an unknown handle answers 0, and success answers 1.
            if (handle >= m_tracks.size() || in.size() != 8 + std::uint64_t{n} * 24) {
                out.push_back(0);
            } else {
                for (std::uint32_t k = 0; k < n; ++k) {
                    const std::uint8_t* p = in.data() + 8 + 24 * k;
                    m_tracks[handle].points.push_back({static_cast<std::int32_t>(At32(p)),
                                                       static_cast<std::int32_t>(At32(p + 4)), At32(p + 8),
                                                       FloatAt(p + 12), FloatAt(p + 16), p[20] != 0});
                }
                SaveTracks();
                out.push_back(1);
            }
        } else if (fn == "GetStorageLocations") {
            // At version 100 each entry is first, availability, two pad bytes, free, reclaimable
            // and a 32-unit UTF-16 name: 76 bytes. Otherwise it is availability, three pad bytes,
            // free, reclaimable, a 32-byte name and a 256-unit UTF-16 path: 556 bytes.
            for (const Location_t& l : m_locations) {
                if (v100) {
                    out.push_back(l.first);
                    out.push_back(l.availability);
                    out.insert(out.end(), 2, 0);
                    Le32(out, l.free);
                    Le32(out, l.reclaimable);
                    Wide(out, l.name, 32);
                } else {
                    out.push_back(l.availability);
                    out.insert(out.end(), 3, 0);
                    Le32(out, l.free);
                    Le32(out, l.reclaimable);
                    std::string name = l.name;
                    name.resize(32, '\0');
                    out.insert(out.end(), name.begin(), name.end());
                    Wide(out, l.path, 256);
                }
            }
        } else if (fn == "GetLocationTVA") {
            const int i = FindLocation(in);
            if (i < 0)
                return 1064;
            // The answer is the file loc/<index>/data, or empty when that file is missing.
            const std::string data = ReadFile(m_folder / "loc" / std::to_string(i) / "data");
            out.assign(data.begin(), data.end());
        } else if (fn == "GetWaypointCategories") {
            if (v100)
                return 120;
            for (const std::string& name : m_categories) {
                // Each name is cut or padded to 17 bytes, so 16 entries take 272 bytes, the size
                // PutWaypointCategories needs.
                std::string entry = name.substr(0, 17);
                entry.resize(17, '\0');
                out.insert(out.end(), entry.begin(), entry.end());
            }
        } else if (fn == "PutWaypointCategories") {
            if (v100)
                return 120;
            if (!needs(272))
                return 13;
            std::string text;
            for (int i = 0; i < 16; ++i) {
                std::string entry(in.begin() + 17 * i, in.begin() + 17 * (i + 1));
                entry = entry.substr(0, entry.find('\0'));
                m_categories[i] = entry;
                text += entry + "\n";
            }
            WriteFile(m_folder / "categories", text);
            out.push_back(0);
        } else {
            return 120;
        }
        return 0;
    }

    // "OpenLocationForWrite": 0 and the stream begun, or a code.
    std::uint32_t OpenStream(Stream_t& stream, const std::vector<std::uint8_t>& in)
    {
        const int i = FindLocation(in);
        if (i < 0)
            return 1064;
        stream.Drop();
        stream.open = true;
        stream.announced = At32(in.data() + (Version() == 100 ? 4 : 0));
        stream.image = m_folder / "loc" / std::to_string(i) / "image";
        stream.part = stream.image.string() + ".part";
        fs::create_directories(stream.image.parent_path());
        stream.file.open(stream.part, std::ios::binary | std::ios::trunc);
        return 0;
    }

    // A write of the `n` bytes placed at the stream's Room: the bytes taken.
    std::uint32_t Write(Stream_t& stream, std::uint32_t n)
    {
        if (!stream.open)
            return 0;
        ++stream.writes;
        if (Has("short-write") && stream.writes == static_cast<std::uint32_t>(Number(Config("short-write"))))
            n /= 2;
        stream.used += n;
        if (stream.used >= Stream_t::FileBuffer)
            stream.Flush();
        stream.taken += n;
        return n;
    }

    std::uint32_t Release(Stream_t& stream)
    {
        // Release succeeds only when a stream is open, "refuse-release" is not set, the taken
        // count equals the announced size and the last flush worked. Only then is the part file
        // renamed over the image.
        if (!stream.open || Has("refuse-release") || stream.taken != stream.announced || !stream.Flush()) {
            stream.Drop();
            return 13; // the previous file stays
        }
        stream.file.close();
        fs::rename(stream.part, stream.image);
        stream = {};
        return 0;
    }

    void NewConnection()
    {
        // Resets the per-connection counts of puts that "refuse-waypoint" and "refuse-track"
        // compare with.
        m_putWaypoints = 0;
        m_putTracks = 0;
    }

private:
    // Pads or cuts the text to `chars` UTF-16 units.
    static void Wide(std::vector<std::uint8_t>& out, const std::string& text, std::size_t chars)
    {
        // The tests' names are ASCII: one UTF-16 unit per byte.
        for (std::size_t i = 0; i < chars; ++i)
            Le16(out, i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
    }
    // Stops at a zero unit or after `chars` units, keeping each unit's low byte.
    static std::string WideAt(const std::uint8_t* p, std::size_t chars)
    {
        std::string text;
        for (std::size_t i = 0; i < chars && At16(p + 2 * i) != 0; ++i)
            text.push_back(static_cast<char>(At16(p + 2 * i)));
        return text;
    }
    // The location a request names: by name at version 100, by path otherwise.
    int FindLocation(const std::vector<std::uint8_t>& in) const
    {
        const bool v100 = Version() == 100;
        // At version 100 a request is 72 bytes, with a 32-unit name at byte 8; otherwise it is 516
        // bytes, with a 256-unit path at byte 4. Any other size finds no location, which callers
        // answer with 1064.
        if (in.size() != (v100 ? 72u : 516u))
            return -1;
        const std::string key = v100 ? WideAt(in.data() + 8, 32) : WideAt(in.data() + 4, 256);
        for (std::size_t i = 0; i < m_locations.size(); ++i)
            if ((v100 ? m_locations[i].name : m_locations[i].path) == key)
                return static_cast<int>(i);
        return -1;
    }
    void SaveWaypoints()
    {
        std::string text;
        for (const std::string& line : m_waypoints)
            text += line + "\n";
        WriteFile(m_folder / "waypoints", text);
    }
    void SaveTracks()
    {
        std::string text;
        for (const Track_t& t : m_tracks) {
            text += "track\t" + std::to_string(t.display) + "\t" + std::to_string(t.color) + "\t" + t.name + "\n";
            for (const Point_t& p : t.points)
                text += "point\t" + std::to_string(p.lat) + "\t" + std::to_string(p.lon) + "\t" +
                        std::to_string(p.time) + "\t" + FloatText(p.alt) + "\t" + FloatText(p.depth) + "\t" +
                        (p.newTrack ? "1" : "0") + "\n";
        }
        // Writes the same track and point lines that Load reads back.
        WriteFile(m_folder / "tracks", text);
    }

    fs::path m_folder;
    std::map<std::string, std::string> m_config;
    std::vector<Fault_t> m_faults;
    std::vector<Location_t> m_locations;
    std::vector<std::string> m_waypoints;
    std::vector<std::string> m_categories;
    std::vector<Track_t> m_tracks;
    // Connection counters written to the counts file; Serve changes them under the lock.
    std::map<std::string, int> m_counts;
    std::uint32_t m_putWaypoints = 0;
    std::uint32_t m_putTracks = 0;
};

// ---- The connection -------------------------------------------------------------------------

bool ReadExactly(int fd, void* buffer, std::size_t n)
{
    // Loops over partial reads and retries after a signal. The end of the stream before n bytes
    // counts as a failure, just as an error does.
    auto* p = static_cast<std::uint8_t*>(buffer);
    while (n > 0) {
        const ssize_t got = ::read(fd, p, n);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        p += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

bool WriteExactly(int fd, const std::vector<std::uint8_t>& bytes)
{
    std::size_t at = 0;
    while (at < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a peer that has closed into an error, instead of a SIGPIPE
        // that would end the process.
        const ssize_t sent = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        at += static_cast<std::size_t>(sent);
    }
    return true;
}

// The desktop's requests, read as they come in pieces of up to 256 KiB: a stream of small
// writes is not read a field at a time.
class Reader_t {
public:
    // Wraps the socket with a 256 KiB buffer of received bytes; m_begin and m_end bound the bytes
    // not yet handed out.
    explicit Reader_t(int fd) : m_fd(fd), m_bytes(256 * 1024) {}

    bool Read(void* buffer, std::size_t n)
    {
        auto* p = static_cast<std::uint8_t*>(buffer);
        while (n > 0) {
            if (m_begin == m_end) {
                // With the buffer empty, a request at least as large as the buffer is read
                // straight into the caller's memory. A large upload therefore goes into the
                // stream's Room without a copy.
                if (n >= m_bytes.size())
                    return ReadExactly(m_fd, p, n);
                const ssize_t got = ::read(m_fd, m_bytes.data(), m_bytes.size());
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0)
                    return false;
                m_begin = 0;
                m_end = static_cast<std::size_t>(got);
            }
            const std::size_t step = std::min(n, m_end - m_begin);
            std::memcpy(p, m_bytes.data() + m_begin, step);
            m_begin += step;
            p += step;
            n -= step;
        }
        return true;
    }
    // Whether a request has come that is not read yet: its answer can wait for the next.
    bool HasMore() const { return m_begin != m_end; }

private:
    int m_fd;
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_begin = 0, m_end = 0;
};

// More than any request of the library.
constexpr std::uint32_t kLongestBlock = (64u << 20) + 1024;

// A block is a 4-byte little-endian length and then that many bytes. A length over kLongestBlock
// is refused before anything is allocated for it.
bool ReadBlock(Reader_t& in, std::vector<std::uint8_t>& block)
{
    std::uint8_t n[4];
    if (!in.Read(n, 4))
        return false;
    const std::uint32_t size = At32(n);
    if (size > kLongestBlock)
        return false;
    block.resize(size);
    return in.Read(block.data(), size);
}

// Reads UTF-16LE units into one character each, and an odd final byte is ignored.
std::string FunctionName(const std::vector<std::uint8_t>& wide)
{
    std::string name;
    for (std::size_t i = 0; i + 1 < wide.size(); i += 2)
        name.push_back(static_cast<char>(At16(wide.data() + i)));
    return name;
}

// One connection's life. After its 'P', the desktop gets 'H' when the "connect" setting is "ok",
// an 'F' error when it is "refuse", and no answer for any other value. It then sends requests: 'I'
// calls a function, 'S' opens an upload, 'W' writes to it, 'R' releases it and 'U' ends. Every
// answer is an error code, a size and that many bytes, and any other kind or a malformed request
// drops the connection.
void Serve(int fd, Handheld_t& handheld)
{
    bool connected = false;
    bool ended = false;
    std::uint8_t tag = 0;
    std::map<std::string, std::uint32_t> calls;
    Stream_t stream; // dropped unless released
    {
        const std::lock_guard<std::mutex> hold(handheld.lock);
        // Reloading under the lock makes each connection start from the folder's current files.
        handheld.Load();
        handheld.NewConnection();
        handheld.Count("started", 1);
        handheld.Count("open", 1);
    }
    if (ReadExactly(fd, &tag, 1) && tag == 'P') {
        std::string mode;
        {
            const std::lock_guard<std::mutex> hold(handheld.lock);
            mode = handheld.Config("connect", "ok");
        }
        if (mode == "refuse") {
            WriteExactly(fd, {'F', 0x5D, 0x04, 0, 0}); // 1117, an I/O device failure
        } else if (mode == "ok") {
            connected = WriteExactly(fd, {'H'});
        }
    }
    Reader_t in(fd);
    // Answers not sent yet: those to requests that came together go back together.
    std::vector<std::uint8_t> unsent;
    while (connected) {
        std::uint8_t kind = 0;
        if (!in.Read(&kind, 1))
            break;
        if (kind == 'U') {
            ended = true;
            break;
        }
        std::vector<std::uint8_t> answer;
        bool hangUp = false;
        {
            if (kind == 'W') {
                std::uint8_t size[4];
                // The data is read into the upload's buffer before the lock is taken, so a large
                // write does not stop other connections while it arrives.
                if (!in.Read(size, 4) || At32(size) > kLongestBlock || !in.Read(stream.Room(At32(size)), At32(size)))
                    break;
                const std::lock_guard<std::mutex> hold(handheld.lock);
                Le32(answer, 0);
                Le32(answer, handheld.Write(stream, At32(size)));
            } else if (kind == 'R') {
                const std::lock_guard<std::mutex> hold(handheld.lock);
                Le32(answer, handheld.Release(stream));
            } else if (kind == 'I' || kind == 'S') {
                std::vector<std::uint8_t> library, function, input;
                if (!ReadBlock(in, library) || !ReadBlock(in, function) || !ReadBlock(in, input))
                    break;
                const std::string fn = FunctionName(function);
                // Counts calls of each function on this connection from 1, matching Fault_t::at.
                const std::uint32_t call = ++calls[fn];
                int delay = 0;
                {
                    const std::lock_guard<std::mutex> hold(handheld.lock);
                    if (const Fault_t* slow = handheld.FaultFor("delay", fn, call))
                        delay = static_cast<int>(Number(slow->args.at(1)));
                }
                // The sleep comes outside the lock, so other connections go on during it.
                if (delay > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
                const std::lock_guard<std::mutex> hold(handheld.lock);
                std::uint32_t error = 0;
                std::vector<std::uint8_t> out;
                // The checks run in order: a library other than "OrbyRAPI" or the
                // "missing-library" setting gives 2, the "missing" function gives 120, then any
                // fail fault, then any hangup, and only then the real call.
                if (FunctionName(library) != "OrbyRAPI" || handheld.Has("missing-library")) {
                    error = 2;
                } else if (handheld.Config("missing") == fn) {
                    error = 120;
                } else if (const Fault_t* fail = handheld.FaultFor("fail", fn, call)) {
                    error = static_cast<std::uint32_t>(Number(fail->args.at(1)));
                } else if (handheld.FaultFor("hangup", fn, call)) {
                    hangUp = true;
                } else if (kind == 'S') {
                    error = fn == "OpenLocationForWrite" ? handheld.OpenStream(stream, input) : 120;
                } else {
                    error = handheld.Call(fn, input, out);
                }
                // Answer faults apply only to successful 'I' calls. answer-size pads or cuts the
                // answer, and raw replaces it with hex bytes, so "00ff" gives 0x00, 0xFF. announce
                // sends a header claiming the given size with only 16 zero bytes and then hangs
                // up.
                if (error == 0 && kind == 'I') {
                    if (const Fault_t* size = handheld.FaultFor("answer-size", fn, call))
                        out.resize(static_cast<std::size_t>(Number(size->args.at(1))), 0);
                    if (const Fault_t* raw = handheld.FaultFor("raw", fn, call)) {
                        out.clear();
                        const std::string& hex = raw->args.at(1);
                        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
                            out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
                    }
                    if (const Fault_t* announce = handheld.FaultFor("announce", fn, call)) {
                        Le32(answer, 0);
                        Le32(answer, static_cast<std::uint32_t>(Number(announce->args.at(1))));
                        answer.insert(answer.end(), 16, 0);
                        hangUp = true;
                    }
                }
                // A hang-up by fault sends no answer of its own for this request.
                if (answer.empty() && !hangUp) {
                    Le32(answer, error);
                    Le32(answer, error == 0 ? static_cast<std::uint32_t>(out.size()) : 0);
                    if (error == 0)
                        answer.insert(answer.end(), out.begin(), out.end());
                }
            } else {
                break;
            }
        }
        // A desktop that stopped reading may still have ended the connection after what it sent.
        unsent.insert(unsent.end(), answer.begin(), answer.end());
        // Answers wait while more requests are already buffered, so requests that came together
        // are answered in one send. A hang-up sends what is held first.
        if (!unsent.empty() && (!in.HasMore() || hangUp)) {
            WriteExactly(fd, unsent);
            unsent.clear();
        }
        if (hangUp) { // the handheld's own doing: not a connection the desktop dropped
            ended = true;
            break;
        }
    }
    // Answers still held when the loop stops are sent before closing.
    if (!unsent.empty())
        WriteExactly(fd, unsent);
    // An upload not released by now is deleted, and the location keeps its previous image.
    stream.Drop();
    if (!connected) { // silent or refused: wait for the desktop to give up
        std::uint8_t rest;
        while (ReadExactly(fd, &rest, 1)) {
        }
    }
    ::close(fd);
    const std::lock_guard<std::mutex> hold(handheld.lock);
    // The connection counts as ended after 'U', a hang-up by fault, or no handshake. It counts as
    // dropped when the desktop vanished or sent something this code could not read.
    handheld.Count(ended || !connected ? "ended" : "dropped", 1);
    handheld.Count("open", -1);
}

} // namespace

// Listens on the socket and serves forever. It returns 2 when the socket cannot be set up and 1
// when accept fails for a reason other than a signal or an aborted connection.
int Serve(const std::string& socketPath, const std::string& stateFolder)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must fit sun_path together with its ending NUL.
    if (socketPath.size() >= sizeof address.sun_path)
        return 2;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::unlink(socketPath.c_str());
    if (listener < 0 || ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 16) != 0)
        return 2;
    Handheld_t handheld{fs::path(stateFolder)};
    {
        const std::lock_guard<std::mutex> hold(handheld.lock);
        // Writes the counts file at start with every counter at zero.
        handheld.Count("open", 0);
    }
    for (;;) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return 1;
        }
        // Each connection runs on its own thread at the same time as the others. The threads refer
        // to `handheld`, which lives as long as this loop runs.
        std::thread([fd, &handheld] { Serve(fd, handheld); }).detach();
    }
}

} // namespace sim::ppd
