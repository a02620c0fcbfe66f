#pragma once
// The group-code / value pairs of a DXF drawing as the DXF export writes them.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "Numbers.h"

namespace shapetrace {

// Group-code / value pairs with the object handles of one drawing. Handles
// are hexadecimal and unique; the header's $HANDSEED lies above all of them.
class TDxfBuilder {
public:
    void Pair(int code, std::string_view value) {
        char text[8];
        std::snprintf(text, sizeof text, "%3d\n", code);
        out_ += text;
        out_ += value;
        out_ += '\n';
    }
    void Pair(int code, int64_t value) { Pair(code, std::to_string(value)); }
    // Non-finite values (only an absurd circle could hold one) become 0.
    void Real(int code, double value) { Pair(code, std::isfinite(value) ? detail::Fixed(value) : std::string("0")); }
    void Point(int code, double x, double y) {
        Real(code, x);
        Real(code + 10, y);
        Real(code + 20, 0.0);
    }
    void Point2(int code, double x, double y) {
        Real(code, x);
        Real(code + 10, y);
    }
    std::string NewHandle() {
        char text[24];
        std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(next_++));
        return text;
    }
    uint64_t HandleSeed() const { return next_; }
    std::string& Text() { return out_; }

private:
    std::string out_;
    uint64_t next_ = 1;
};

}  // namespace shapetrace
