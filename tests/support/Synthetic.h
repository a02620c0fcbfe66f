#pragma once
// Deterministic synthetic pictures of the kinds people load: line art, a
// text-like scan, a labelled diagram, flat-colour clip art, a photo-like picture, noise and a
// gradient. Used by the golden tests and the benchmarks; the same arguments
// always give the same pixels on every machine.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "shapetrace/Bitmap.h"

namespace shapetrace::synthetic {

// A small fixed-sequence generator (SplitMix64); std distributions differ
// between standard libraries, this does not.
class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, n).
    int32_t Below(int32_t n) { return n <= 0 ? 0 : static_cast<int32_t>(Next() % static_cast<uint64_t>(n)); }

private:
    uint64_t state_;
};

// The colour of red, green and blue values, each clamped to 0..255.
inline TColor ClampedColor(int32_t red, int32_t green, int32_t blue) {
    return RGBColor(static_cast<uint32_t>(std::clamp(red, 0, 255)), static_cast<uint32_t>(std::clamp(green, 0, 255)),
                    static_cast<uint32_t>(std::clamp(blue, 0, 255)));
}

inline void Put(TBitmap& b, int32_t x, int32_t y, TColor c) {
    if (b.Contains(x, y)) b.SetPixel(x, y, c);
}

// A straight pen stroke of the given width (integer DDA, both ends inclusive).
inline void Stroke(TBitmap& b, int32_t x0, int32_t y0, int32_t x1, int32_t y1, TColor c, int32_t width = 1) {
    const int32_t n = std::max({std::abs(x1 - x0), std::abs(y1 - y0), 1});
    for (int32_t i = 0; i <= n; ++i) {
        const int32_t x = x0 + (x1 - x0) * i / n;
        const int32_t y = y0 + (y1 - y0) * i / n;
        for (int32_t dy = 0; dy < width; ++dy)
            for (int32_t dx = 0; dx < width; ++dx) Put(b, x + dx, y + dy, c);
    }
}

inline void Outline(TBitmap& b, int32_t x0, int32_t y0, int32_t x1, int32_t y1, TColor c) {
    Stroke(b, x0, y0, x1, y0, c);
    Stroke(b, x1, y0, x1, y1, c);
    Stroke(b, x1, y1, x0, y1, c);
    Stroke(b, x0, y1, x0, y0, c);
}

inline void Fill(TBitmap& b, int32_t x0, int32_t y0, int32_t x1, int32_t y1, TColor c) {
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x) Put(b, x, y, c);
}

// Black lines, outlines and polylines on white: a diagram or a drawing.
inline TBitmap LineArt(int32_t w, int32_t h, uint64_t seed) {
    TBitmap b(w, h);
    Rng r(seed);
    const int32_t items = std::max(4, w * h / 6000);
    for (int32_t i = 0; i < items; ++i) {
        const int32_t x = r.Below(w), y = r.Below(h);
        // The far corner's y is drawn before its x (in separate statements,
        // so that every compiler makes the same picture).
        int32_t x1 = 0, y1 = 0;
        switch (r.Below(3)) {
            case 0:
                y1 = y + 10 + r.Below(h / 4 + 1);
                x1 = x + 10 + r.Below(w / 4 + 1);
                Outline(b, x, y, x1, y1, clBlack);
                break;
            case 1:
                y1 = r.Below(h);
                x1 = r.Below(w);
                Stroke(b, x, y, x1, y1, clBlack);
                break;
            default:
                y1 = y + r.Below(60) - 30;
                x1 = x + r.Below(60) - 30;
                Stroke(b, x, y, x1, y1, clBlack, 2);
                break;
        }
    }
    return b;
}

// A flowchart as drawing programs export it: labelled boxes in a loose grid,
// joined by straight and elbowed connectors with arrowheads, in crisp black
// on white. A label's glyphs are short open polylines (two free ends, like
// most letters) or small closed loops.
inline TBitmap Diagram(int32_t w, int32_t h, uint64_t seed) {
    TBitmap b(w, h);
    Rng r(seed);
    constexpr int32_t kCellW = 170, kCellH = 110;
    const int32_t columns = std::max(1, w / kCellW), rows = std::max(1, h / kCellH);
    struct Node {
        int32_t X0, Y0, X1, Y1;
        bool Present;
    };
    std::vector<Node> nodes;
    for (int32_t row = 0; row < rows; ++row) {
        for (int32_t col = 0; col < columns; ++col) {
            const int32_t bw = 90 + r.Below(50), bh = 44 + r.Below(24);
            const int32_t x0 = col * kCellW + 10 + r.Below(kCellW - bw - 20);
            const int32_t y0 = row * kCellH + 10 + r.Below(kCellH - bh - 20);
            nodes.push_back({x0, y0, x0 + bw, y0 + bh, r.Below(6) != 0});
        }
    }
    const auto arrowhead = [&](int32_t x, int32_t y, int32_t dx, int32_t dy) {
        // Two short barbs pointing back from (x, y) against the direction.
        Stroke(b, x, y, x - 6 * dx - 3 * dy, y - 6 * dy - 3 * dx, clBlack);
        Stroke(b, x, y, x - 6 * dx + 3 * dy, y - 6 * dy + 3 * dx, clBlack);
    };
    for (int32_t row = 0; row < rows; ++row) {
        for (int32_t col = 0; col < columns; ++col) {
            const Node& n = nodes[static_cast<size_t>(row * columns + col)];
            if (!n.Present) continue;
            Outline(b, n.X0, n.Y0, n.X1, n.Y1, clBlack);
            // The label: one or two centred lines of glyphs.
            const int32_t lines = 1 + r.Below(2);
            for (int32_t line = 0; line < lines; ++line) {
                const int32_t glyphs = 4 + r.Below(7);
                int32_t x = (n.X0 + n.X1) / 2 - glyphs * 4;
                const int32_t y = (n.Y0 + n.Y1) / 2 - lines * 7 + line * 14;
                for (int32_t g = 0; g < glyphs; ++g, x += 8) {
                    if (r.Below(4) == 0) {
                        Outline(b, x, y + 4, x + 5, y + 10, clBlack);
                        continue;
                    }
                    int32_t px = x + r.Below(6), py = y + r.Below(11);
                    for (int32_t s = 0; s < 2; ++s) {
                        const int32_t nx = x + r.Below(6), ny = y + r.Below(11);
                        Stroke(b, px, py, nx, ny, clBlack);
                        px = nx;
                        py = ny;
                    }
                }
            }
            // Connectors to the right neighbour and to the node below.
            if (col + 1 < columns) {
                const Node& m = nodes[static_cast<size_t>(row * columns + col + 1)];
                if (m.Present) {
                    const int32_t ya = (n.Y0 + n.Y1) / 2, yb = (m.Y0 + m.Y1) / 2, xm = (n.X1 + m.X0) / 2;
                    Stroke(b, n.X1 + 1, ya, xm, ya, clBlack);
                    Stroke(b, xm, ya, xm, yb, clBlack);
                    Stroke(b, xm, yb, m.X0 - 1, yb, clBlack);
                    arrowhead(m.X0 - 1, yb, 1, 0);
                }
            }
            if (row + 1 < rows) {
                const Node& m = nodes[static_cast<size_t>((row + 1) * columns + col)];
                if (m.Present && r.Below(3) != 0) {
                    const int32_t xa = (n.X0 + n.X1) / 2, xb = (m.X0 + m.X1) / 2;
                    if (r.Below(3) == 0) {  // a straight diagonal connector
                        Stroke(b, xa, n.Y1 + 1, xb, m.Y0 - 1, clBlack);
                    } else {
                        const int32_t ym = (n.Y1 + m.Y0) / 2;
                        Stroke(b, xa, n.Y1 + 1, xa, ym, clBlack);
                        Stroke(b, xa, ym, xb, ym, clBlack);
                        Stroke(b, xb, ym, xb, m.Y0 - 1, clBlack);
                        arrowhead(xb, m.Y0 - 1, 0, 1);
                    }
                }
            }
        }
    }
    return b;
}

// Rows of small dark glyph-like marks on a slightly uneven paper tone, with a
// little grey anti-aliasing: a scan of printed text.
inline TBitmap TextScan(int32_t w, int32_t h, uint64_t seed) {
    TBitmap b(w, h);
    Rng r(seed);
    for (auto& p : b.Pixels()) {
        const uint32_t v = 240 + static_cast<uint32_t>(r.Below(12));
        p = RGBColor(v, v, v - 4);
    }
    for (int32_t line = 12; line + 14 < h; line += 22) {
        for (int32_t x = 10; x + 8 < w - 10;) {
            const int32_t glyph = 5 + r.Below(5);
            if (r.Below(7) == 0) { x += glyph + 4; continue; }  // a space
            for (int32_t s = 0; s < 3; ++s) {
                const int32_t x0 = x + r.Below(glyph), y0 = line + r.Below(12);
                const int32_t x1 = x + r.Below(glyph), y1 = line + r.Below(12);
                Stroke(b, x0, y0, x1, y1, RGBColor(20, 20, 25));
                Stroke(b, x0 + 1, y0, x1 + 1, y1, RGBColor(120 + r.Below(60), 120, 125));
            }
            x += glyph + 2;
        }
    }
    return b;
}

// Flat-colour shapes in a small palette: clip art or a flag.
inline TBitmap ClipArt(int32_t w, int32_t h, uint64_t seed) {
    static constexpr TColor palette[] = {0x2030C0, 0x20A040, 0xC04020, 0x30C0E0, 0x802080,
                                         0x000000, 0xE0E0E0, 0x4080FF, 0x206060, 0xF0F000};
    TBitmap b(w, h);
    Rng r(seed);
    const int32_t items = std::max(6, w * h / 4000);
    for (int32_t i = 0; i < items; ++i) {
        const TColor c = palette[r.Below(10)];
        const int32_t x = r.Below(w), y = r.Below(h);
        if (r.Below(2) == 0) {
            const int32_t y1 = y + 5 + r.Below(h / 5 + 1);  // y before x, as in LineArt
            Fill(b, x, y, x + 5 + r.Below(w / 5 + 1), y1, c);
        } else {
            const int32_t rad = 4 + r.Below(std::max(1, std::min(w, h) / 8));
            for (int32_t dy = -rad; dy <= rad; ++dy)
                for (int32_t dx = -rad; dx <= rad; ++dx)
                    if (dx * dx + dy * dy <= rad * rad) Put(b, x + dx, y + dy, c);
        }
    }
    return b;
}

// Smooth colour fields with edges and sensor noise: a photograph.
inline TBitmap Photo(int32_t w, int32_t h, uint64_t seed) {
    TBitmap b(w, h);
    Rng r(seed);
    const double fx = 6.2831853 / std::max(w, 1), fy = 6.2831853 / std::max(h, 1);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const double s = std::sin(x * fx * 1.3 + 0.5) * std::cos(y * fy * 0.9);
            const double t = std::sin((x + y) * fx * 0.7);
            const bool object = (x - w / 3) * (x - w / 3) + (y - h / 2) * (y - h / 2) < (h / 4) * (h / 4);
            int32_t red = static_cast<int32_t>(120 + 80 * s) + (object ? 60 : 0);
            int32_t green = static_cast<int32_t>(110 + 70 * t);
            int32_t blue = static_cast<int32_t>(100 + 60 * s * t) + (y < h / 3 ? 50 : 0);
            red += r.Below(9) - 4;
            green += r.Below(9) - 4;
            blue += r.Below(9) - 4;
            b.SetPixel(x, y, ClampedColor(red, green, blue));
        }
    }
    return b;
}

// Every pixel random in a few colours.
inline TBitmap Noise(int32_t w, int32_t h, uint64_t seed, int32_t colours = 4) {
    static constexpr TColor palette[] = {0x000000, 0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0x808080};
    TBitmap b(w, h);
    Rng r(seed);
    for (auto& p : b.Pixels()) p = palette[r.Below(std::clamp(colours, 1, 6))];
    return b;
}

// A horizontal grey ramp with a vertical colour ramp.
inline TBitmap Gradient(int32_t w, int32_t h) {
    TBitmap b(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            b.SetPixel(x, y, RGBColor(static_cast<uint32_t>(x * 255 / std::max(w - 1, 1)),
                                      static_cast<uint32_t>(x * 255 / std::max(w - 1, 1)),
                                      static_cast<uint32_t>(y * 255 / std::max(h - 1, 1))));
    return b;
}

}  // namespace shapetrace::synthetic
