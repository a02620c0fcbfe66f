// The clean analysis of one colour class, as the list of its stages. The
// picture's colours were reduced to classes before (ReducePalette,
// Palette.cpp); each class other than the background comes here.
#include <opencv2/imgproc.hpp>

#include "CleanParts.h"
#include "Dashes.h"
#include "Skeleton.h"
#include "Text.h"

namespace shapetrace::clean {

namespace {

// What the outlines see in a part with filled areas: what those left, and
// the thin pixels they took within kOutlineRepair steps of it, so that an
// outline an arrow's filled head touches stays closed.
cv::Mat OutlineBits(const TPart& part, const cv::Mat& rest) {
    const cv::Mat thin = (part.Dist < kCoreRadius) & part.Bits;
    cv::Mat bits = rest.clone(), grown;
    for (int i = 0; i < kOutlineRepair; ++i) {
        cv::dilate(bits, grown, cv::Mat());
        bits = grown & thin;
        bits |= rest;
    }
    return bits;
}

// The stages of one connected part, in order. Every stage records what it
// finds in `work` and clears the pixels it explains from `rest`, so that
// the centre lines see only the strokes no shape explains.
void AnalysePart(const TPart& part, TClassWork& work) {
    cv::Mat rest = part.Bits.clone();
    const TShapeMark start = work.Mark();

    // A straight thick stroke on its own is one line along its middle.
    if (FitStraightStroke(part, work)) return;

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
    // box an arrow's head touches included) or on what the filled areas left
    // with the thin pixels next to it that they took.
    if (part.MayHaveOutlines()) FindOutlines(areas ? OutlineBits(part, rest) : part.Bits, rest, part.Offset, work);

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

// A row of text as a box on its ink's outermost pixels, with its words.
TText TextBlock(const TTextRow& row, std::vector<std::string> words) {
    const int x0 = row.Box.x, y0 = row.Box.y, x1 = row.Box.br().x - 1, y1 = row.Box.br().y - 1;
    return {{x0, y0, x1, y0, x1, y1, x0, y1}, std::move(words)};
}

}  // namespace

TClassShapes AnalyseClass(cv::Mat& mask, const cv::Mat& ink, const TNoise& noise, const std::stop_token& stop,
                          const TPartsProgress& progress, const TLineRule& lines, TTextMode text) {
    // Dashes: rows of dashes or dots, before the specks go (a dot may be
    // smaller than a speck); their pixels leave the mask.
    const TDashes dashes = FindDashes(mask, ink, stop);

    // Speckles: pinholes filled and specks dropped, for good (the class's
    // ink is the cleaned mask from here on; the words are read with their
    // specks, the dots of "1.5" and "i").
    cv::Mat specks;
    if (text == TTextMode::Read) specks = mask.clone();
    RemoveSpeckles(mask, noise, stop);
    if (!specks.empty()) specks &= ~mask;

    // Text: rows of glyphs become text blocks (their words read where
    // asked), and their ink leaves the mask before any shape is looked for.
    std::vector<TText> texts;
    if (text != TTextMode::Strokes) {
        const std::vector<TTextRow> rows = FindTextRows(mask, stop, ink);
        std::optional<TWordReader> reader;
        if (text == TTextMode::Read && !rows.empty()) reader.emplace();
        for (const TTextRow& row : rows) {
            StopPoint(stop);
            texts.push_back(TextBlock(row, reader ? reader->Read(row.Glyphs | specks(row.Box)) : std::vector<std::string>{}));
        }
    }

    // What strokes of other classes cut apart is joined again.
    BridgeCutAreas(mask, ink, stop);
    TClassWork work(mask, ink, stop);
    work.Lines = lines;
    work.Shapes.Texts = std::move(texts);

    // Markers: small parts alike and apart (a plot's markers) give their
    // shapes; the other parts go on.
    const cv::Mat parts = FindMarkers(mask, work);

    // Parts: each connected part of the class on its own (arrow heads,
    // filled areas, outlines, centre lines; AnalysePart above).
    ForEachPart(parts, stop, [&work](const TPart& part) { AnalysePart(part, work); }, progress);

    // Assembly across parts: lines that continue one another across what
    // cut them (a crossing outline or stroke, of any class) become one.
    JoinLines(work);
    AddDashes(work, dashes);
    return std::move(work.Shapes);
}

}  // namespace shapetrace::clean
