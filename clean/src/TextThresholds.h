#pragma once
// The thresholds of the text stage (Text.cpp, TextReading.cpp), each with
// its reason; a section of CleanThresholds.h kept in a file of its own.
// Lengths in pixels, shares between 0 and 1.
#include <cstddef>

namespace shapetrace::clean {

// A glyph is a part from kGlyphLeastHeight to kGlyphMostHeight tall: lower
// ones are dots, dashes and specks, taller ones drawings. A glyph on its own
// is at most kGlyphWidest times as wide as tall; wider parts are letters
// that touch (a run), at most kRunWidest heights wide.
inline constexpr int kGlyphLeastHeight = 5;
inline constexpr int kGlyphMostHeight = 48;
inline constexpr double kGlyphWidest = 2.0;
inline constexpr double kRunWidest = 8.0;
// Glyphs are strokes: at most kGlyphInk of their box is ink (a filled
// square or disc, a marker, has more), a run at most kRunInk. A run crosses
// ink at least kRunCrossings times along its middle row per height of its
// width (letters side by side), and at least kRunLeastCrossings times.
inline constexpr double kGlyphInk = 0.72;
inline constexpr double kRunInk = 0.6;
inline constexpr double kRunCrossings = 1.0;
inline constexpr int kRunLeastCrossings = 4;
// A glyph taller than kThinGlyphHeight has strokes at least kGlyphStroke of
// its height wide: thinner ones are the outline of a small shape.
inline constexpr int kThinGlyphHeight = 16;
inline constexpr double kGlyphStroke = 1.0 / 14;
// A glyph's holes are small: none takes more than kGlyphHole of its box, or
// of a square of its height when wider (an O's 40 to 60 %, a small box's
// outline 70 % and more, a wide box's more than a square).
inline constexpr double kGlyphHole = 0.65;
// A glyph fills at most kGlyphSolid of its convex hull: a dash (upright,
// level or slanted), a filled marker or an arrowhead fills it all.
inline constexpr double kGlyphSolid = 0.85;
// A glyph's pixels spread across their main direction at least
// kGlyphRound as far as along it (an f about 0.4; a straight connector with
// its head less). Narrow parts (l, 1, I, parentheses) are bars, glyphs of
// their own kind.
inline constexpr double kGlyphRound = 0.25;
// Two glyphs stand in one row when their boxes overlap by at least
// kRowOverlap of the lower one's height, the taller is at most kRowTaller
// times the lower, and the gap between them is less than kRowGap heights
// (of the taller): the space between words of small type, next to a small
// letter (r, t) or a pale one whose ink broke, is up to about 1.5 of its
// heights,
// the gap between the labels of ticks several heights.
inline constexpr double kRowOverlap = 0.5;
// Lower parts, at least kPieceLeastSize pixels wide and high, may be pieces
// of glyphs (the ink of a light glyph breaks): they join the row of a glyph
// next to them, never one of their own.
inline constexpr int kPieceLeastSize = 2;
inline constexpr double kRowTaller = 2.6;
inline constexpr double kRowGap = 1.8;
// Neighbours in a row overlap across it by at most kRowAcross of the
// narrower one's width (a kerned or slanted pair a little, a label and the
// small box around it fully).
inline constexpr double kRowAcross = 0.5;
// A row of kAlikeLeast or more parts that all look alike (width, height and
// ink within kAlikeShare of one another) is a dashed line or a row of
// markers, not text (two alike are a number, "11", unless taller than
// kThinGlyphHeight: two connectors side by side).
inline constexpr double kAlikeShare = 0.2;
inline constexpr size_t kAlikeLeast = 3;
// A glyph that is no bar (at least kBarWidest heights wide) shows the row
// is written, not a row of ticks or dashes.
inline constexpr double kBarWidest = 0.4;
// A glyph alone is one when it is no bar, has thin strokes, its pixels spread across its
// main direction at least kLoneRound as far as along it (no dash), and its
// outline is no shape's (no marker).
inline constexpr double kLoneRound = 0.35;
// A glyph alone is at most kLoneMostHeight high (a label's digit; a part
// that high alone is a small shape with something on it).
inline constexpr int kLoneMostHeight = 30;
// A lone glyph with holes at most kLoneNarrow times as wide as high is a
// 0 or an 8 even though an ellipse fits it (round markers are as wide as
// high; a triangle or box of that size stays one).
inline constexpr double kLoneNarrow = 0.8;
// Its strokes are at most kLoneStroke of its height wide (a dot of a dotted
// line is about as wide as high).
inline constexpr double kLoneStroke = 0.3;
// Nor is its widest inscribed circle wider than that, or than kLoneCore
// pixels (small type's strokes are 2 to 3 px): a solid marker with
// something on it has a filled core.
inline constexpr double kLoneCore = 4.0;
// Small parts (dots, commas, hyphens) within kRowMargin heights of a row's
// box belong to it.
inline constexpr double kRowMargin = 0.15;
// Boxes of text are read, with the specks the speckle stage dropped (the
// dots of "1.5"), scaled so that their height is at least kReadHeight
// pixels, with kReadMargin pixels of paper around (Tesseract reads best at
// 30 to 40 px).
inline constexpr int kReadHeight = 40;
inline constexpr int kReadMargin = 10;
// A scaled box is blurred by a Gaussian of kReadBlur of a picture pixel
// (the pixel before scaling), which smooths its mask's staircase edges.
inline constexpr double kReadBlur = 0.6;
// A lone glyph kBlurredLeast to kBlurredMost pixels high may have strokes
// and a core up to kBlurredStroke of its height wide: a photographed or
// blurred digit's edges spread by a pixel or two (a dot, a crossing of two
// dashes or a marker is lower, or about as wide as high).
inline constexpr int kBlurredLeast = 11;
inline constexpr int kBlurredMost = 18;
inline constexpr double kBlurredStroke = 0.4;
inline constexpr double kBlurredCore = 0.45;
// A lone glyph drawn along one direction (less round than kLoneRound) is a
// 1 when that direction leans at most kOneLean degrees from upright: no bar,
// its flag and foot spread it (a dash, a tick or a connector's piece leans
// or is a bar).
inline constexpr double kOneLean = 8.0;
// The parts of a row that climb or fall from each one to the next by more
// than kRowRise of the tallest one's height in all (kPairRise for two: an
// n beside a 1, a g beside a b differ by less) are the pieces of a slanted
// stroke, not letters.
inline constexpr double kRowRise = 0.3;
inline constexpr double kPairRise = 0.5;
// A lone glyph with more than kLoneTouch of the pixels just outside it
// another class's ink, but less than kLoneEnclosed (a label on a fill), is
// a piece of a shape whose edge went to another class.
inline constexpr double kLoneTouch = 0.2;
inline constexpr double kLoneEnclosed = 0.9;

}  // namespace shapetrace::clean
