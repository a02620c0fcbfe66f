#pragma once
// What a run chooses between: which pairs of points the pair searches try,
// and which analysis runs (Params in Shapetrace.h carries both).

namespace shapetrace {

// Which pairs of points the pair searches try. All: every pair of the
// region's points. Local: only pairs of points that lie in one blob, an
// 8-connected component of the region's cells as they stand when the pair
// stage starts.
enum class TPairingMode { All, Local };

// Which analysis a run makes: the standard one (regions from the colour
// extractor, then the stroke, line and quadrilateral detectors) or the
// clean one (a few colour classes, shapes fitted to what is drawn).
enum class TAnalysisMode { Standard, Clean };

// What the clean analysis makes of text (rows of glyphs): the strokes of its
// letters (Strokes), a box per line of text (Boxes), or boxes with the words
// read in them (Read; needs Tesseract).
enum class TTextMode { Strokes, Boxes, Read };

}  // namespace shapetrace
