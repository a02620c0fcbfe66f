#pragma once
// The DXF writer's group-code / value pairs, and the text of MTEXT.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "Numbers.h"

namespace shapetrace::detail {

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
    void Real(int code, double value) { Pair(code, std::isfinite(value) ? Fixed(value) : std::string("0")); }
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

// Words as the text of an MTEXT entity: separated by spaces, with the
// characters MTEXT gives a meaning (backslash, braces) escaped and every
// character beyond ASCII as \U+XXXX, so the file stays plain ASCII.
inline std::string MTextString(const std::vector<std::string>& words) {
    std::string out;
    for (size_t w = 0; w < words.size(); ++w) {
        if (w) out += ' ';
        const std::string& word = words[w];
        for (size_t i = 0; i < word.size();) {
            const auto c = static_cast<unsigned char>(word[i]);
            if (c < 0x80) {
                if (c == '\\' || c == '{' || c == '}') out += '\\';
                if (c >= 0x20) out += static_cast<char>(c);
                ++i;
                continue;
            }
            // A UTF-8 sequence; a broken one becomes U+FFFD.
            const int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            uint32_t code = length == 1 ? 0xFFFD : c & (0x3F >> (length - 1));
            for (int k = 1; k < length; ++k) {
                const auto next = i + static_cast<size_t>(k) < word.size() ? static_cast<unsigned char>(word[i + static_cast<size_t>(k)]) : 0;
                if ((next & 0xC0) != 0x80) {
                    code = 0xFFFD;
                    break;
                }
                code = (code << 6) | (next & 0x3F);
            }
            char text[16];
            std::snprintf(text, sizeof text, "\\U+%04X", static_cast<unsigned>(code));
            out += text;
            i += static_cast<size_t>(length);
        }
    }
    return out;
}

}  // namespace shapetrace::detail
