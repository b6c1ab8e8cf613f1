/*
 * Reads a product's rights notices from one 'C' or 'D' record into a set keyed by text. 'C' lines
 * become notices with fixed flags, and 'D' entries take their flags and factor from a flag word.
 */
#include "tdb/TDB_Copyright.h"

#include "bin/BIN_Record.h"
#include "glo/GLO_Exception.h"

#include <array>
#include <utility>

namespace tdb {

namespace {

// Early product files carry these lines in capitals; they are shown in their display form.
const std::array<std::pair<const char*, const char*>, 2> LegacyLines = {{
    {"MAP DATA (C) NORDAVIA SURVEY BUREAU", "Map data (c) Nordavia Survey Bureau"},
    {"(C) KORVEL CARTOGRAPHY, ALL RIGHTS RESERVED", "(c) Korvel Cartography, all rights reserved"},
}};

// A plain line gets flag202 and flag100. It gets flag204 only when the line contains the name
// searched for, and its factor stays 0.
Copyright_t::Notice_t FromLine(const std::string& line)
{
    Copyright_t::Notice_t notice;
    notice.flag204 = line.find("Korvel") != std::string::npos;
    notice.flag202 = true;
    notice.flag100 = true;
    notice.text = line;
    return notice;
}

Copyright_t::Notice_t FromFlagged(std::uint32_t flags, const std::string& text)
{
    Copyright_t::Notice_t notice;
    // Each two-bit flag needs both of its bits set: 0x204 needs 0x200 and 0x004 together, so 0x004
    // alone leaves flag204 false.
    notice.flag204 = (flags & 0x204) == 0x204;
    notice.flag202 = (flags & 0x202) == 0x202;
    notice.flag800 = (flags & 0x800) != 0;
    notice.flag400 = (flags & 0x400) != 0;
    notice.flag001 = (flags & 0x001) != 0;
    notice.flag100 = (flags & 0x100) != 0;
    notice.text = text;
    // The factor is the top byte in tenths: flags 0x19000000 give 25 x 0.1 = 2.5.
    notice.factor = static_cast<float>(static_cast<double>(flags >> 24) * 0.1);
    return notice;
}

} // namespace

const std::string& DefaultNoticeLine()
{
    static const std::string line = "Map data (c) Korvel Cartography";
    return line;
}

void Copyright_t::AddLine(const std::string& text)
{
    notices.insert(FromLine(text));
}

void Copyright_t::Read(bin::istream& file)
{
    notices.clear();
    bin::oldrecord_t record;
    bin::ReadOldRecord(file, record);
    if (!bin::IsGood(file) || (record.GetType() != 'C' && record.GetType() != 'D'))
        throw glo::Exception_t(GLO_HERE);

    // A 'C' record leaves only through the return inside this loop, so the flag-word loop below
    // runs only for 'D'.
    if (record.GetType() == 'C') {
        for (;;) {
            std::string line;
            bin::ReadCString(record, line);
            if (!bin::IsGood(record))
                return; // a last line without its zero byte is not used
            for (const auto& [legacy, display] : LegacyLines)
                if (line == legacy)
                    line = display;
            AddLine(line);
        }
    }
    for (;;) {
        std::uint32_t flags = 0;
        bin::Read(record, flags);
        // Where a flag word would start, a body that ends, or holds fewer than four bytes, closes
        // the list without an error.
        if (!bin::IsGood(record))
            return;
        std::string text;
        bin::ReadCString(record, text);
        if (!bin::IsGood(record))
            throw glo::Exception_t(GLO_HERE);
        notices.insert(FromFlagged(flags, text));
    }
}

} // namespace tdb
