#pragma once
// The rights notices of a product's map data. Record bodies (little-endian, zero-terminated
// texts):
//   'C'  notice lines, one text after another to the end of the body
//   'D'  repeated: u32 flag word, notice text

#include "bin/BIN_Stream.h"

#include <cstdint>
#include <set>
#include <string>

namespace tdb {

class Copyright_t {
public:
    struct Notice_t {
        bool flag204 = false;
        bool flag202 = false;
        bool flag800 = false;
        bool flag400 = false;
        bool flag001 = false;
        bool flag100 = false;
        std::string text;
        float factor = 0.0f;
    };
    // Byte-wise by text; a text that begins another comes first.
    struct ByText_t {
        bool operator()(const Notice_t& a, const Notice_t& b) const { return a.text < b.text; }
    };

    Copyright_t() = default;
    Copyright_t(const Copyright_t&) = default;
    Copyright_t(Copyright_t&&) noexcept = default;
    Copyright_t& operator=(const Copyright_t&) = default;
    Copyright_t& operator=(Copyright_t&&) noexcept = default;
    virtual ~Copyright_t() = default;

    // Empties the set, then reads one whole 'C' or 'D' record (else glo::Exception_t,
    // "TDB_Copyright"; also for a 'D' flag word without its text).
    virtual void Read(bin::istream& file);

    // Adds a notice made from a plain line, as a 'C' line is made.
    void AddLine(const std::string& text);

    // One notice per text, the first one kept.
    std::set<Notice_t, ByText_t> notices;
};

// The line that a product without notice records gets.
const std::string& DefaultNoticeLine();

} // namespace tdb
