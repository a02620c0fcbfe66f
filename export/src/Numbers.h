#pragma once
// Number-to-text helpers shared by the writers: locale-independent and
// exact (the shortest text that reads back as the same value).
#include <charconv>
#include <string>
#include <system_error>

namespace shapetrace::detail {

template <typename T>
std::string Shortest(T value, std::chars_format format = std::chars_format::general) {
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format);
    if (result.ec != std::errc()) return "0";
    return std::string(buffer, result.ptr);
}

// Plain decimal notation (no exponent), shortest round-trip digits; -0 is
// written as 0.
inline std::string Fixed(double value) {
    if (value == 0) return "0";
    return Shortest(value, std::chars_format::fixed);
}

// The same for float fields: the float's own shortest digits ("10.3", not
// the double's "10.300000190734863").
inline std::string Fixed(float value) {
    if (value == 0) return "0";
    return Shortest(value, std::chars_format::fixed);
}

}  // namespace shapetrace::detail
