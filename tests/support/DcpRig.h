#pragma once
// A simulated data-card programmer for a test: a private folder that PICORA_DCP_SIM names while
// the rig lives, a programmer listening there under a programmer's name with a card of a given
// identity, and helpers that plant and inspect raw pages with the tests' own page writer.
//
//     test::DcpRig_t rig({0x98, 0x75, 1, true});
//     rig.PlantTable(0, {{5, 9}});
//     auto card = rig.Open();   // usb::DataCard_t on the programmer

#include "sim/programmer/SIM_Programmer.h"
#include "tests/support/DcpPages.h"
#include "tests/support/TempFolder.h"
#include "thr/THR_Event.h"
#include "usb/USB_DataCard.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace test {

class DcpRig_t {
public:
    explicit DcpRig_t(sim::dcp::Identity_t identity = {}, sim::dcp::CardFaults_t faults = {},
                      std::string name = "krvl1200-0")
        : m_name(std::move(name))
    {
        if (const char* old = std::getenv("PICORA_DCP_SIM"))
            m_oldEnv = old;
        ::setenv("PICORA_DCP_SIM", m_folder.c_str(), 1);
        Add(m_name, identity, std::move(faults));
    }

    ~DcpRig_t()
    {
        m_programmers.clear();
        if (m_oldEnv)
            ::setenv("PICORA_DCP_SIM", m_oldEnv->c_str(), 1);
        else
            ::unsetenv("PICORA_DCP_SIM");
    }

    DcpRig_t(const DcpRig_t&) = delete;
    DcpRig_t& operator=(const DcpRig_t&) = delete;

    // Another programmer in the same folder.
    sim::dcp::Programmer_t& Add(const std::string& name, sim::dcp::Identity_t identity,
                                sim::dcp::CardFaults_t faults = {})
    {
        auto card = std::make_unique<sim::dcp::Card_t>(m_folder + "/" + name + ".card", identity);
        auto& slot = m_programmers[name];
        slot = std::make_unique<sim::dcp::Programmer_t>(m_folder + "/" + name, std::move(card), std::move(faults));
        return *slot;
    }

    sim::dcp::Programmer_t& Programmer(const std::string& name = {})
    {
        return *m_programmers.at(name.empty() ? m_name : name);
    }
    const std::string& Name() const { return m_name; }
    const std::string& Folder() const { return m_folder; }
    std::string CardFile(const std::string& name = {}) const { return m_folder + "/" + (name.empty() ? m_name : name) + ".card"; }

    // The geometry of a programmer's card (by default the first programmer's).
    sim::dcp::Chip_t Chip(const std::string& name = {})
    {
        sim::dcp::Chip_t chip;
        Programmer(name).WithCard([&](sim::dcp::Card_t& card) { chip = card.Chip().value(); });
        return chip;
    }
    std::uint32_t Blocks()
    {
        std::uint32_t n = 0;
        Programmer().WithCard([&](sim::dcp::Card_t& card) { n = card.BlockCount(); });
        return n;
    }

    // A page as the program writes it: `data` (page size bytes) with its spare, numbered as
    // its place on the card.
    void PlantPage(std::uint32_t page, const std::vector<std::uint8_t>& data, const std::string& name = {})
    {
        PlantRaw(page, dcp::RawPage(data, page, Chip(name).spareBytes), name);
    }

    void PlantRaw(std::uint32_t page, const std::vector<std::uint8_t>& raw, const std::string& name = {})
    {
        Programmer(name).WithCard([&](sim::dcp::Card_t& card) { card.Plant(page, raw.data()); });
    }

    // `bytes` laid over the card's raw data from byte `address` on, in whole pages (the rest of
    // each page 0xFF), each with its spare.
    void PlantBytes(std::uint64_t address, const std::vector<std::uint8_t>& bytes, const std::string& name = {})
    {
        const std::uint32_t p = Chip(name).pageBytes;
        for (std::uint64_t at = address - address % p; at < address + bytes.size(); at += p) {
            std::vector<std::uint8_t> data(p, 0xFF);
            for (std::uint32_t i = 0; i < p; ++i)
                if (at + i >= address && at + i < address + bytes.size())
                    data[i] = bytes[at + i - address];
            PlantPage(static_cast<std::uint32_t>(at / p), data, name);
        }
    }

    // A stored bad-block table in bytes 512 to 1023 of the block.
    void PlantTable(std::uint32_t block, const dcp::Table_t& table, const std::string& name = {})
    {
        PlantBytes(std::uint64_t{block} * Chip(name).blockBytes + 512, dcp::StoredTable(table), name);
    }

    std::vector<std::uint8_t> Raw(std::uint32_t page)
    {
        std::vector<std::uint8_t> raw;
        Programmer().WithCard([&](sim::dcp::Card_t& card) { raw = card.Page(page); });
        return raw;
    }
    std::vector<std::uint8_t> Data(std::uint32_t page)
    {
        std::vector<std::uint8_t> raw = Raw(page);
        raw.resize(Chip().pageBytes);
        return raw;
    }
    bool Erased(std::uint32_t page)
    {
        const std::vector<std::uint8_t> raw = Raw(page);
        return std::all_of(raw.begin(), raw.end(), [](std::uint8_t b) { return b == 0xFF; });
    }
    // The raw pages of a whole block, data and spare.
    std::vector<std::uint8_t> Block(std::uint32_t block)
    {
        std::vector<std::uint8_t> bytes;
        const auto chip = Chip();
        for (std::uint32_t i = 0; i < chip.PagesPerBlock(); ++i) {
            const auto raw = Raw(block * chip.PagesPerBlock() + i);
            bytes.insert(bytes.end(), raw.begin(), raw.end());
        }
        return bytes;
    }

    std::unique_ptr<usb::DataCard_t> Open(const std::string& name = {})
    {
        return std::make_unique<usb::DataCard_t>(abort, name.empty() ? m_name : name, true);
    }

    thr::Event_t abort{true, false};

private:
    std::string m_name;
    // Cards live in memory where the machine has a memory file system: their pages are never
    // written back to a disk.
    const TempFolder m_temp{"picora-dcp", MemoryFolderBase()};
    const std::string m_folder = m_temp.Path().string();
    std::optional<std::string> m_oldEnv;
    std::map<std::string, std::unique_ptr<sim::dcp::Programmer_t>> m_programmers;
};

} // namespace test
