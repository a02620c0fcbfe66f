// The clean analysis of one colour class, as the list of its stages. The
// picture's colours were reduced to classes before (ReducePalette,
// Palette.cpp); each class other than the background comes here.
#include "CleanParts.h"

namespace shapetrace::clean {

namespace {

// The stages of one connected part, in order. Every stage records what it
// finds in `work` and clears the pixels it explains from `rest`, so that
// the centre lines see only the strokes no shape explains.
void AnalysePart(const TPart& part, TClassWork& work) {
    cv::Mat rest = part.Bits.clone();
    const TShapeMark start = work.Mark();

    // Arrow heads: small filled triangles on the thin strokes of a part
    // (none in text-like parts, whose bold glyphs look like heads).
    const bool heads = !part.TextLike() && FindArrowHeads(part, rest, work);
    const TShapeMark afterHeads = work.Mark();

    // Filled areas: a part that is one filled triangle, quad or circle is
    // done; otherwise its thick outlines and filled shapes are found on its
    // core, and the rest goes on to the thin strokes.
    const bool areas = !heads && part.Filled();
    if (areas && FitWholeArea(part, work)) return;
    if (areas) FindFilledAreas(part, rest, work);

    // Outlines: strokes around holes of a shape's outline, on the part (a
    // box an arrow's head touches included) or on what the filled areas left.
    if (part.MayHaveOutlines()) FindOutlines(areas ? rest.clone() : part.Bits, rest, part.Offset, work);

    // Skeleton: the centre lines of what no shape explains, as lines where
    // straight and as short strokes elsewhere.
    const TShapeMark beforeCentreLines = work.Mark();
    FindCentreLines(rest, part, work);

    // Assembly within the part: a head belongs to an arrow's shaft, so that
    // without any line in a low part (a word in bold type) the "heads" were
    // none; lines that end near a side of the part's shapes end on it.
    if (heads && work.Shapes.Lines.size() == afterHeads.Lines && part.Low())
        work.Shapes.Triangles.erase(work.Shapes.Triangles.begin() + static_cast<long>(start.Triangles),
                                    work.Shapes.Triangles.begin() + static_cast<long>(afterHeads.Triangles));
    ReachSides(work, {beforeCentreLines.Lines, start.Triangles, start.Quads});
}

}  // namespace

TClassShapes AnalyseClass(cv::Mat& mask, const cv::Mat& ink, const TNoise& noise, const std::stop_token& stop,
                          const TPartsProgress& progress, const TLineRule& lines) {
    // Speckles: pinholes filled and specks dropped, for good (the class's
    // ink is the cleaned mask from here on).
    RemoveSpeckles(mask, noise, stop);
    // What strokes of other classes cut apart is joined again.
    BridgeCutAreas(mask, ink, stop);
    TClassWork work(mask, ink, stop);
    work.Lines = lines;

    // Markers: small parts alike and apart (a plot's markers) give their
    // shapes; the other parts go on.
    const cv::Mat parts = FindMarkers(mask, work);

    // Parts: each connected part of the class on its own (arrow heads,
    // filled areas, outlines, centre lines; AnalysePart above).
    ForEachPart(parts, stop, [&work](const TPart& part) { AnalysePart(part, work); }, progress);

    // Assembly across parts: lines that continue one another across what
    // cut them (a crossing outline or stroke, of any class) become one.
    JoinLines(work);
    return std::move(work.Shapes);
}

}  // namespace shapetrace::clean
