#pragma once
// Fixed-point arithmetic of the tile reader: values in Q31 (0x7FFFFFFF is just below 1) and
// angles in semicircles (2^31 is 180 degrees).

#include <cstdint>

// (a x b) >> 31.
std::int32_t MDB_q31_mul(std::int32_t a, std::int32_t b);
// a / b in Q31; saturates to 0x7FFFFFFF (0x80000000 with opposite signs) when |a| >= |b|.
std::int32_t MDB_q31_div(std::int32_t a, std::int32_t b);
// The square root rounded to the nearest integer.
std::uint32_t MDB_isqrt64(std::uint64_t value);
// isqrt(b x b + ((a x c) >> 31)^2).
std::uint32_t MDB_hypot(std::int32_t a, std::int32_t b, std::int32_t c);
// The cosine of a semicircle angle, in Q31.
std::int32_t MDB_cos(std::int32_t angle);

struct MDB_box_type {
    std::int32_t north;
    std::int32_t east;
    std::int32_t south;
    std::int32_t west;
};

// The box of a segment between two points (latitude, longitude). When width > 0 and the points
// lie closer together than the width, a box of that width around the segment's middle, widened
// to hold the square turned along the segment when the segment is at least 256 units long.
void MDB_segment_box(const std::int32_t first[2], const std::int32_t second[2], std::int32_t width,
                     MDB_box_type* box);
