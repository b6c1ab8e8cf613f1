#pragma once
// The simulated Pocket PC handheld: the navigation application's remote-call library
// ("OrbyRAPI") seen from the handheld, behind the Unix socket that PICORA_PPD_SIM names. Written
// from the handheld's side with its own record codecs; it shares nothing with the program.
//
// Wire (all numbers little-endian u32 unless said otherwise). A desktop connects and sends 'P';
// the handheld answers 'H' (connected), 'F' and a code (its connection failed) or nothing
// (connect silent). Then, one request at a time:
//   'I' [lib bytes][lib UTF-16LE][fn bytes][fn UTF-16LE][in bytes][in]
//       -> [error][n][n bytes]   error 0: success; else the last-error code and n = 0
//   'S' the same, opening the stream of "OpenLocationForWrite" -> [error][0]
//   'W' [n][n bytes] -> [result][taken]
//   'R' -> [result]: 0 when the stream got the size its opening announced; the file replaces
//       the location's previous one only then
//   'U' the desktop ends the connection
//
// The handheld's state is a folder of text files, read at every connection start, written back
// after every change (so a test changes the handheld between connections and reads back what
// it holds):
//   config      lines "key value...":
//                 version N (default 110), unit-id N, description TEXT, software-version N,
//                 product-id N, connect ok|refuse|silent, missing-library, missing FN,
//                 fail FN CODE [K], answer-size FN N [K] (the answer cut or zero-padded to N
//                 bytes), raw FN HEX [K] (that answer), announce FN N [K] (announce N bytes,
//                 send a few and hang up), hangup FN [K], delay FN MS [K] (answer that late),
//                 refuse-waypoint K, refuse-track K,
//                 short-write K, refuse-release. [K]: only the K-th call of FN on a connection
//                 (from 1); K of refuse-* and short-write counts those calls / writes likewise.
//   locations   lines "availability|first|free|reclaimable|name|path"; location i keeps its
//               data file in loc/<i>/data and what was written into it in loc/<i>/image
//               (in loc/<i>/image.part until the stream is released whole)
//   waypoints   one waypoint per line, tab-separated key=value fields (WaypointFields below);
//               received waypoints are appended in the same form
//   categories  16 lines, the names as the handheld holds them
//   tracks      "track<TAB>display<TAB>colour<TAB>name" followed by its
//               "point<TAB>lat<TAB>lon<TAB>time<TAB>alt<TAB>depth<TAB>new" lines
//   counts      written by the handheld: "started N", "ended N", "dropped N", "open N"
//               (a connection is dropped when it closes after 'H' without 'U')

#include <cstdint>
#include <string>
#include <vector>

namespace sim::ppd {

// The fields of a waypoint line, in the order the handheld writes them. Floats read "-" as
// absent.
inline const std::vector<std::string> WaypointFields = {
    "ident", "lat", "lon", "sym", "class", "color", "dspl", "alt", "dpth", "dist", "state", "cc", "ete",
    "temp", "time", "cat", "cmt", "facility", "city", "addr", "cross"};

// Serves the handheld at `socketPath` with the state in `stateFolder` until the process ends.
int Serve(const std::string& socketPath, const std::string& stateFolder);

// The handheld's own codecs, for its tests: a waypoint line to its record at an interface
// version and back (the line lists every field, in WaypointFields order).
std::vector<std::uint8_t> EncodeWaypoint(const std::string& line, std::uint32_t version);
std::string DecodeWaypoint(const std::vector<std::uint8_t>& record, std::uint32_t version);

} // namespace sim::ppd
