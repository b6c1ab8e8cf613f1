#include "mdb/MDB_Fixed.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <iterator>

namespace {

constexpr std::int32_t kOne = 0x7FFFFFFF;

// round(2^31 / n): the Q31 reciprocals of the series' divisors.
constexpr std::int32_t Reciprocal(std::int64_t n) { return static_cast<std::int32_t>(((std::int64_t{1} << 32) / n + 1) / 2); }

// The magnitude with 0x80000000 counting as the largest.
std::uint32_t Magnitude(std::int32_t v)
{
    return v < 0 ? static_cast<std::uint32_t>(0) - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
}

// 1 - t/d x rest, in Q31.
std::int32_t Step(std::int32_t t, std::int64_t d, std::int32_t rest)
{
    return kOne - MDB_q31_mul(MDB_q31_mul(t, Reciprocal(d)), rest);
}

// 1 - t/d1 (1 - t/d2 (1 - ... (1 - t/dn))), inside out.
std::int32_t Series(std::int32_t t, std::initializer_list<std::int64_t> divisors)
{
    std::int32_t a = kOne;
    for (auto d = std::rbegin(divisors); d != std::rend(divisors); ++d)
        a = Step(t, *d, a);
    return a;
}

std::int32_t Cosine(std::int32_t x) { return Series(MDB_q31_mul(x, x), {2, 12, 30, 56, 90, 132}); }

std::int32_t Sine(std::int32_t x) { return MDB_q31_mul(x, Series(MDB_q31_mul(x, x), {6, 20, 42, 72, 110, 156})); }

} // namespace

std::int32_t MDB_q31_mul(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>((std::int64_t{a} * b) >> 31);
}

std::int32_t MDB_q31_div(std::int32_t a, std::int32_t b)
{
    if (Magnitude(a) >= Magnitude(b))
        return (a < 0) != (b < 0) ? INT32_MIN : kOne;
    return static_cast<std::int32_t>((std::int64_t{a} * (std::int64_t{1} << 31)) / b);
}

std::uint32_t MDB_isqrt64(std::uint64_t value)
{
    std::uint64_t root = 0;
    std::uint64_t bit = std::uint64_t{1} << 62;
    std::uint64_t rest = value;
    while (bit > rest)
        bit >>= 2;
    while (bit != 0) {
        if (rest >= root + bit) {
            rest -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
        bit >>= 2;
    }
    // rest = value - root^2; rounding up when value > root^2 + root.
    if (rest > root)
        ++root;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(root, UINT32_MAX));
}

std::uint32_t MDB_hypot(std::int32_t a, std::int32_t b, std::int32_t c)
{
    const std::int64_t scaled = (std::int64_t{a} * c) >> 31;
    const std::uint64_t bb = static_cast<std::uint64_t>(std::int64_t{b} * b);
    const std::uint64_t ss = static_cast<std::uint64_t>(scaled * scaled);
    return MDB_isqrt64(bb + ss);
}

std::int32_t MDB_cos(std::int32_t angle)
{
    const auto u = static_cast<std::uint32_t>(angle);
    // r: the low 30 bits, sign-extended: [-45, 45) degrees around the quadrant's axis.
    const std::int32_t r = static_cast<std::int32_t>(u << 2) >> 2;
    const unsigned quadrant = ((u + 0x20000000u) >> 30) & 3;
    // Radians in Q31: r x pi.
    const auto x = static_cast<std::int32_t>((std::int64_t{r} * 1686629713) >> 29); // pi x 2^29
    switch (quadrant) {
    case 0:
        return Cosine(x);
    case 1:
        return -Sine(x);
    case 3:
        return Sine(x);
    default:
        return -Cosine(x);
    }
}

void MDB_segment_box(const std::int32_t first[2], const std::int32_t second[2], std::int32_t width,
                     MDB_box_type* box)
{
    box->north = std::max(first[0], second[0]);
    box->south = std::min(first[0], second[0]);
    box->east = std::max(first[1], second[1]);
    box->west = std::min(first[1], second[1]);
    if (width <= 0)
        return;
    const std::int64_t dLat = std::int64_t{second[0]} - first[0];
    const std::int64_t dLon = std::int64_t{second[1]} - first[1];
    const std::int32_t midLat = static_cast<std::int32_t>((std::int64_t{first[0]} + second[0]) / 2);
    const std::int32_t midLon = static_cast<std::int32_t>((std::int64_t{first[1]} + second[1]) / 2);
    // East-west distances shrink with the cosine of the latitude.
    const std::int32_t cosine = std::max(MDB_cos(midLat), std::int32_t{1});
    const std::int64_t eastWest = (dLon * cosine) >> 31;
    // Either difference alone at least the width: the segment is no shorter.
    if (std::llabs(dLat) >= width || std::llabs(eastWest) >= width)
        return;
    const std::int64_t length = MDB_isqrt64(static_cast<std::uint64_t>(dLat * dLat + eastWest * eastWest));
    if (length >= width)
        return;
    std::int64_t half = width / 2;
    if (length >= 256) {
        // The square turned along the segment reaches |cos| + |sin| of its half side each way.
        half = half * (std::llabs(dLat) + std::llabs(eastWest)) / length;
    }
    const std::int64_t halfLon = std::min<std::int64_t>((half << 31) / cosine, INT32_MAX);
    const auto clamp = [](std::int64_t v) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
    };
    box->north = clamp(midLat + half);
    box->south = clamp(midLat - half);
    box->east = clamp(midLon + halfLon);
    box->west = clamp(midLon - halfLon);
}
