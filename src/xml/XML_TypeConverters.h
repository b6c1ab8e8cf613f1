#pragma once
// Text forms of the simple types of the program's documents.

#include "xml/XML_ParserStringConverter.h"

#include "glo/GLO_Time.h"

#include <cstdint>
#include <vector>

namespace xml {

struct stringConverter_t {
    using Value_t = String_t;
    static String_t ToText(const Value_t& value) { return value; }
    static void FromText(const String_t& text, Value_t& value) { value = text; }
};

// Keeps the low 8 bits of a 16-bit number, so 300 reads as 44; a text without a number reads as 0.
struct unsignedByteConverter_t {
    using Value_t = std::uint8_t;
    static String_t ToText(const Value_t& value);
    static void FromText(const String_t& text, Value_t& value);
};

struct unsignedShortConverter_t {
    using Value_t = std::uint16_t;
    static String_t ToText(const Value_t& value);
    static void FromText(const String_t& text, Value_t& value);
};

struct unsignedIntConverter_t {
    using Value_t = std::uint32_t;
    static String_t ToText(const Value_t& value);
    static void FromText(const String_t& text, Value_t& value);
};

// Program addresses: a 64-bit process has addresses above 4 GiB.
struct unsignedLongConverter_t {
    using Value_t = std::uint64_t;
    static String_t ToText(const Value_t& value);
    static void FromText(const String_t& text, Value_t& value);
};

// Two lower-case hexadecimal digits per byte.
struct hexBinaryConverter_t {
    using Value_t = std::vector<std::uint8_t>;
    static String_t ToText(const Value_t& value);
    static void FromText(const String_t& text, Value_t& value);
};

// YYYY-MM-DDThh:mm:ssZ in UTC; read with any zone designator, or as local standard time
// without one. An instant the time type cannot hold reads as the current time.
struct dateTimeConverter_t {
    using Value_t = glo::Time_t;
    static String_t ToText(const Value_t& value);
    static void FromText(const String_t& text, Value_t& value);
};

} // namespace xml
