#pragma once
// The fixed parameters of the shape analysis of one region, by stage. Each
// keeps the exact type and value the analysis has always used: the results
// depend on every bit of them.
//
// Terms: a pair test asks whether the region's cells run straight between
// two points. It counts the region cells in a box around the pair whose
// rows lie inside the band of their column (rows y with t - h < y < t + h,
// where t is the pair's line at that column and h a half-width), scales the
// count and compares it with limits proportional to the pair's length.
#include <cmath>
#include <cstdint>

namespace shapetrace::constants {

// ---- Pair tests (end-point lines and corner edges) ----

// The factor a band count is scaled by before it is compared with the
// length limits: formed as a double product at start-up.
inline const double kCountFactor = std::sqrt(2.0) * 0.9;
// The upper limit of a pair test: a scaled count above this many times the
// pair's length fails it.
inline constexpr float kUpperRatio = 1.5f;
// Half the height of the band counted around a pair's line, in rows.
inline constexpr float kBandHalfWidth = 5.0f;

// ---- End-point lines ----

// The lower limit of an end-point pair: a scaled count below this many times
// the pair's length is too few.
inline constexpr double kEndPointLowerRatio = 0.8;
// Half the height of the band erased around a line once it is found, in rows.
inline constexpr float kEraseHalfWidth = 10.0f;
// How far the box of an end-point pair reaches left of and above the pair's
// bounding rectangle (it ends at the rectangle's right column and bottom row).
inline constexpr int32_t kEndPointBoxMargin = 1;

// ---- Corner edges ----

// The lower limit of a corner pair: a scaled (or, for a vertical pair,
// unscaled) count below this many times the pair's length is too few.
inline constexpr double kCornerLowerRatio = 0.9;
// Columns the box of a corner pair reaches left of the pair's bounding rectangle.
inline constexpr int32_t kCornerBoxLeft = 3;
// Columns the box of a corner pair reaches right of the pair's bounding rectangle.
inline constexpr int32_t kCornerBoxRight = 2;
// Rows the box of a corner pair that is not vertical reaches above the rectangle.
inline constexpr int32_t kCornerBoxAbove = 2;
// Rows the box of a corner pair that is not vertical reaches below the rectangle.
inline constexpr int32_t kCornerBoxBelow = 1;
// Rows the box of a vertical corner pair reaches above the rectangle.
inline constexpr int32_t kVerticalCornerBoxAbove = 1;
// Rows the box of a vertical corner pair reaches below the rectangle.
inline constexpr int32_t kVerticalCornerBoxBelow = 1;
// Columns and rows the rectangle erased for a found edge reaches left of and
// above the edge's bounding rectangle.
inline constexpr int32_t kEdgeEraseMargin = 1;

// ---- Segment tracing ----

// The width of the picture's border that tracing never starts from, in pixels.
inline constexpr int32_t kTraceMargin = 4;
// Columns left of a traced pixel whose neighbours it claims.
inline constexpr int32_t kTraceLeft = 1;
// Columns right of a traced pixel whose neighbours it claims.
inline constexpr int32_t kTraceRight = 3;
// Rows below a traced pixel whose neighbours it claims (from its own row on).
inline constexpr int32_t kTraceBelow = 3;

// ---- The merge sequence of the traced segments ----
// A chaining joins a segment whose start lies within its tolerance of the
// chain's end (that many columns either side, that many rows below) while
// the accumulated turn stays under its largest angle, in whole degrees. A
// fusion joins segments that lie within its tolerance of one straight line.
// A removal drops the segments whose squared length is below its limit.

// The first chaining of the traced segments: its window.
inline constexpr int32_t kFirstChainTolerance = 3;
// The first chaining of the traced segments: its largest turn.
inline constexpr double kFirstChainMaxAngle = 50.0;
// The first merge pass: its chaining window.
inline constexpr int32_t kFirstPassChainTolerance = 5;
// The first merge pass: its chaining's largest turn.
inline constexpr double kFirstPassMaxAngle = 10.0;
// The first merge pass: its fusion tolerance.
inline constexpr int32_t kFirstPassFuseTolerance = 10;
// The first removal of short segments: its limit.
inline constexpr int32_t kFirstShortLimit = 16;
// The fusion between the first removal and the second merge pass: its tolerance.
inline constexpr int32_t kMiddleFuseTolerance = 10;
// The second merge pass: its chaining window.
inline constexpr int32_t kSecondPassChainTolerance = 7;
// The second merge pass: its chaining's largest turn.
inline constexpr double kSecondPassMaxAngle = 10.0;
// The second merge pass: its fusion tolerance.
inline constexpr int32_t kSecondPassFuseTolerance = 20;
// The third merge pass: its chaining window.
inline constexpr int32_t kThirdPassChainTolerance = 7;
// The third merge pass: its chaining's largest turn.
inline constexpr double kThirdPassMaxAngle = 5.0;
// The third merge pass: its fusion tolerance.
inline constexpr int32_t kThirdPassFuseTolerance = 20;
// The final removal of short segments: its limit.
inline constexpr int32_t kFinalShortLimit = 49;

}  // namespace shapetrace::constants
