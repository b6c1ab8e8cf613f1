#pragma once
// The map products installed for the media tests, with the program's registry: one family with
// a map index and two maps, each in a leaf image of its own. Made by the program's global
// environment before anything reads the registry (the settings and the product directory are
// built once per process), and kept to the end.

#include "gdb/GDB_Map.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/MapProductSet.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace mediatest {

constexpr std::uint16_t kFamily = 5;

inline const test::MapProductSet& Products()
{
    static const test::MapProductSet products({test::MapProductSet::TwoMapFamily(kFamily, "Coast")});
    return products;
}

// Map n (1 or 2) of the family as a database selects it.
inline gdb::Map_t MapOf(std::uint32_t n)
{
    const test::LeafPlacement& leaf = Products().Family(kFamily).leaves.at(n - 1);
    return gdb::Map_t(leaf.leafId, "Map " + std::to_string(n), leaf.productId, "Map", "");
}

// An image built for both maps holds the data file, the family's index and every sub-file of
// the maps' leaf images as the leaves hold them.
inline void ExpectBothMaps(const std::map<std::string, std::string>& image)
{
    EXPECT_EQ(image.count("TROVISTA.TVA"), 1u);
    static_assert(kFamily == 5, "the index is named by the family's id");
    EXPECT_EQ(image.count("00000005.MDR"), 1u);
    for (const test::LeafPlacement& leaf : Products().Family(kFamily).leaves) {
        for (const auto& [name, bytes] : test::ImageFiles(Products().LeafImagePath(leaf))) {
            const auto sent = image.find(name);
            ASSERT_NE(sent, image.end()) << name;
            EXPECT_EQ(sent->second, bytes) << name;
        }
    }
}

} // namespace mediatest
