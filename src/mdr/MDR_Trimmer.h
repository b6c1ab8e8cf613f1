#pragma once
// Writes a map-directory index that keeps only some of the maps of an opened index: the map
// list, the points, zip codes, cities, streets, regions and countries of those maps, renumbered,
// with the type tables, prefix indexes and grouping lists rebuilt for them. The trimmed index
// keeps no strings: every name is reached through its map tile's label.
//
// One object per output file. EstimateSize may be called alone (to plan an image); Trim calls
// it itself. Failures: mdr::Exception_t and mdr::Assert_t (MDR_Exception.h); mdr::Abort_t when
// the progress callback answers false; a failure the callback raises passes through.

#include "mdb/MDB_Types.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace mdr {

// Percent 0 to 100 and the caller's pointer; true to go on.
using ProgressCallback_t = bool (*)(unsigned percent, void* user);

class TrimWork_t;

class Trimmer_t {
public:
    // Copies the reader state of an index whose file is open (mdr::Assert_t otherwise).
    explicit Trimmer_t(const MDB_mdr_info_type& source);
    Trimmer_t(const Trimmer_t&) = delete;
    Trimmer_t& operator=(const Trimmer_t&) = delete;
    ~Trimmer_t();

    // The bytes of the index trimmed to the maps of these ids (each once in the map list), at
    // most 0xFFFFFFFF; never less than what Trim writes for them. Reads the map lists of the
    // kept maps and the region and country name records.
    std::uint32_t EstimateSize(const std::vector<std::uint32_t>& mapIds);

    // Writes the trimmed index at path: to a new file beside it, renamed over it once whole. On
    // any failure or stop the new file is removed and the path left as it was. Without a
    // callback nothing is reported.
    void Trim(const std::filesystem::path& path, const std::vector<std::uint32_t>& mapIds, ProgressCallback_t callback,
              void* user);

private:
    std::unique_ptr<TrimWork_t> m_work;
};

} // namespace mdr
