#pragma once
// An analysed picture: what a run found, as the writers and the library's
// callers see it. The writers (Export.h) sit below the run and take this
// type, so it lives with them rather than with the run that makes it.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "shapetrace/Bitmap.h"
#include "shapetrace/List.h"
#include "shapetrace/Modes.h"
#include "shapetrace/Records.h"
#include "shapetrace/Regions.h"

namespace shapetrace {

// The colour each shape is drawn in, on the result drawing and in the SVG
// and DXF outputs: its kind's (ShapeKinds.h), or the colour of the region
// (the colour class) whose analysis drew it, so that a traced chart keeps
// its coloured curves.
enum class TColourScheme { Kind, Picture };

struct TAnalysis {
    int32_t Width = 0;
    int32_t Height = 0;
    // How the run paired points (the JSON data names a local run).
    TPairingMode Pairing = TPairingMode::All;
    // Which analysis made it (the JSON data names a clean run).
    TAnalysisMode Mode = TAnalysisMode::Standard;
    // The analysis' parameters given other values than their defaults, by
    // name, in a fixed order (the JSON data records them; empty for a
    // standard run).
    std::vector<std::pair<std::string, double>> Settings;
    // The colours the writers draw the shapes in. With Picture, the result
    // drawing is drawn again in the regions' colours when written.
    TColourScheme Colours = TColourScheme::Kind;
    // Every region the extractor handed out, in order; region 0 (the colour
    // class of the top-left pixel) is never analysed.
    std::vector<TRegionInfo> Regions;
    // Every shape drawn, in drawing order, stamped with its region's index.
    TList<TDrawnShape> Shapes;
    // The result drawing: the shapes on white, the picture's size.
    TBitmap Drawing;
};

}  // namespace shapetrace
