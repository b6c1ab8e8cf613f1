#pragma once
// The one way every receiver record becomes a frame and back: the frame's bytes are read through
// the record's field reader, and a stream that failed (data too short, a value refused) makes the
// frame bad. Bytes after the last field are ignored.

#include "bin/BIN_Stream.h"
#include "iol/IOL_Frame.h"

#include <cstdint>
#include <functional>

namespace iog::detail {

// One raise site: a source file (or unit) and a line.
struct RaiseSite_t {
    const char* sourceFile;
    int line;
};

// Where a record family raises its failures.
struct CodecSite_t {
    RaiseSite_t frameId;  // the frame carries another packet id (the program's mistake)
    RaiseSite_t badFrame; // the bytes do not decode
    RaiseSite_t encode;   // the written stream failed (the program's mistake)
};

void DecodeFields(std::uint16_t packetId, const iol::Frame_t& frame, const std::function<void(bin::istream&)>& read,
                  const CodecSite_t& site);
iol::Frame_t EncodeFields(std::uint16_t packetId, const std::function<void(bin::ostream&)>& write,
                          const CodecSite_t& site);

} // namespace iog::detail
