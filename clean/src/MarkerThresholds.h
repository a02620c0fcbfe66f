#pragma once
// The thresholds of the markers stage (Markers.cpp), each with its reason;
// a section of CleanThresholds.h kept in a file of its own. Lengths in
// pixels, shares between 0 and 1.
#include <cstddef>

namespace shapetrace::clean {

// Markers: small parts (kMarkerLeast to kMarkerMost wide and high, at most
// kMarkerAspect times as wide as high or high as wide) that give their
// shape although smaller than a filled area, when at least kMarkerRepeat
// of the class's parts are alike (kind, box within kMarkerSizeSlack px or
// kMarkerSizeShare of it, area within kMarkerAreaShare) and each stands
// apart: no other part of the class within kMarkerClear of its size around
// its box, nor one beside it in its row (overlapping most of its height)
// within kMarkerRowGap of its height (the next glyph of a word).
inline constexpr int kMarkerLeast = 6;
inline constexpr int kMarkerMost = 30;
inline constexpr double kMarkerAspect = 1.5;
inline constexpr size_t kMarkerRepeat = 3;
inline constexpr double kMarkerSizeSlack = 1.5;
inline constexpr double kMarkerSizeShare = 0.12;
inline constexpr double kMarkerAreaShare = 0.2;
inline constexpr double kMarkerClear = 0.3;
inline constexpr double kMarkerRowGap = 0.8;
// Alike parts whose centres lie within kMarkerChainReach of their size of
// one another, evenly (distances within kMarkerChainEven of each other)
// and straight across (the cosine of the turn at least
// kMarkerChainStraight), make a chain: a dashed stroke, no markers.
inline constexpr double kMarkerChainReach = 3.0;
inline constexpr double kMarkerChainEven = 0.2;
inline constexpr double kMarkerChainStraight = 0.98;
// A marker's solid shape (its holes filled) is a circle when it fills at
// least kMarkerCircleFill of its least circle (a square fills 0.64), else a
// quad when it fills kMarkerQuadFill of its least rectangle (a circle
// 0.79), else a triangle when it fills
// kMarkerTriangleFill of its least triangle. A marker with a hole is an
// outline, on its stroke's centre (specks of holes are filled before).
inline constexpr double kMarkerQuadFill = 0.8;
inline constexpr double kMarkerCircleFill = 0.8;
inline constexpr double kMarkerTriangleFill = 0.75;
// Markers are regular: a quad's sides, and a triangle's, differ by at most
// this factor (the dashes of a dashed stroke are longer than wide).
inline constexpr double kMarkerRegular = 1.3;
// A marker's anti-aliased tips are faint: its sides need to lie on ink for
// only this share of their length.
inline constexpr double kMarkerSidesOnInk = 0.75;

}  // namespace shapetrace::clean
