#pragma once
// The shapetrace library: turns a picture into simple geometric shapes.
//
//     #include "shapetrace/Shapetrace.h"
//
//     const shapetrace::TBitmap picture = shapetrace::LoadPicture("drawing.png");
//     const shapetrace::TAnalysis result = shapetrace::Analyse(picture);
//     for (const shapetrace::TDrawnShape& shape : result.Shapes) ...
//     std::string svg = shapetrace::ExportSvg(result);
//
// A run splits the picture into colour classes (regions), finds stroke
// segments, straight lines and quadrilaterals in every region after the
// first, and draws them (strokes black, lines blue, quadrilaterals red) on
// a white picture of the same size. Runs share nothing: any number may go
// on at once, on any threads. Errors are exceptions derived from
// shapetrace::Exception (Errors.h), whose what() is the message the
// command-line tool shows.
//
// CMake: find_package(shapetrace) and link shapetrace::shapetrace.
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "shapetrace/Analysis.h"
#include "shapetrace/Bitmap.h"
#include "shapetrace/BitmapIO.h"
#include "shapetrace/Errors.h"
#include "shapetrace/Export.h"
#include "shapetrace/Modes.h"
#include "shapetrace/Records.h"
#include "shapetrace/Regions.h"

namespace shapetrace {

// The clean analysis' few parameters (TParams::Clean). The defaults are
// the values it was tuned with; the standard analysis ignores them.
struct TCleanParams {
    // Speck size: ink parts of fewer pixels are noise and dropped (on a
    // photo, parts of fewer than four times as many, or more on a large one).
    // 1 to 1000000.
    int32_t SpeckSize = 10;
    // Shortest line, in pixels: shorter straight pieces of a stroke stay
    // stroke segments (a thick stroke's line is at least two widths long).
    // 1 to 10000.
    double ShortestLine = 12.0;
    // Straightness tolerance, in pixels: how far a stroke's centre may stray
    // from a straight piece and still be part of it. Larger values make
    // wavy strokes into fewer, longer lines; smaller ones follow every bend.
    // 0.1 to 50.
    double Straightness = 1.5;
    // Colour distance between classes (sum of the red, green and blue
    // differences, 0 to 765): colours closer than this are shades of one
    // class. Larger values give fewer classes, smaller ones more. 10 to 765.
    double ColourDistance = 120.0;
    // What becomes of text (rows of letters): a text block per line of it
    // (Boxes), the same with its words read (Read; needs a build with
    // Tesseract and its English data, see CanReadWords), or the strokes of
    // its letters (Strokes).
    TTextMode Text = TTextMode::Boxes;

    // The values each parameter may take: a clean run raises
    // std::invalid_argument for others (the front ends refuse them first).
    static constexpr int32_t kMinSpeckSize = 1, kMaxSpeckSize = 1000000;
    static constexpr double kMinShortestLine = 1.0, kMaxShortestLine = 10000.0;
    static constexpr double kMinStraightness = 0.1, kMaxStraightness = 50.0;
    static constexpr double kMinColourDistance = 10.0, kMaxColourDistance = 765.0;

    bool operator==(const TCleanParams&) const = default;
};

// Whether a clean run can read the words of text (TTextMode::Read): built
// with Tesseract and its English data found (in TESSDATA_PREFIX, else where
// Debian's tesseract-ocr-eng puts it).
bool CanReadWords();

// What a run may choose. The defaults are the analysis every front end runs;
// the fixed numbers of the shape detectors are in AnalysisConstants.h.
struct TParams {
    // Ceiling of a region's colour threshold, in percent of the largest
    // colour distance (765): with 10, no region takes a colour farther than
    // 76.5 from its seed colour.
    double LimitPercent = 10.0;
    // Least depth of the histogram valley chosen as a region's threshold, in
    // percent of the picture's pixels below the highest peak before it; with
    // no such valley the threshold is the ceiling above.
    double MinDropPercent = 3.0;
    // Which pairs of points the line and corner searches try: every pair of
    // a region (All), or only pairs within one 8-connected blob (Local,
    // much faster on text and photos; see the README).
    TPairingMode Pairing = TPairingMode::All;
    // Which analysis runs: Standard (the colour extractor's regions and the
    // detectors above) or Clean (a few colour classes as the regions, no
    // speckles, lines along stroke centres, fitted quads, triangles and
    // circles; see the README). Pairing and the two thresholds above matter
    // to the standard one only.
    TAnalysisMode Mode = TAnalysisMode::Standard;
    // Threads the run may use at once, for regions and for the blocks of
    // long pair searches alike: 0 = one per processor core, 1 = everything
    // on the calling thread. The result is the same for every value.
    int32_t Threads = 0;
    // The clean analysis' parameters (ignored by the standard one).
    TCleanParams Clean = {};
};

// How far a run has got, in either analysis (the clean one's regions are
// its colour classes, and it has no pair searches).
struct TRunProgress {
    // The last region handed out (0 = the first region) and the pixels of
    // all regions handed out so far, of PixelsTotal. Regions are handed out
    // ahead of the analysis: every pixel may be handed out while most of the
    // work is still to come (see Overall).
    int32_t Region = 0;
    int64_t PixelsDone = 0;
    int64_t PixelsTotal = 0;
    // The earliest region not yet drawn whose pair search has reported (-1:
    // none yet), and how far that region's pair searches have got (0 to 1).
    // A region runs up to three pair searches (end points, then the two
    // corner patterns); each counts for a third, so the share never goes
    // back while the region is analysed.
    int32_t SearchRegion = -1;
    double SearchShare = 0.0;
    // Regions after the first that are analysed and drawn.
    int32_t RegionsDrawn = 0;
    // The share of the whole run done (0 to 1): the pixels of the analysed
    // regions (every region but the first) that are drawn, plus those of
    // regions under analysis weighted by how far their pair searches have
    // got. Never goes back; 1 once the last region is drawn.
    double Overall = 0.0;
    // Estimated seconds left, from the rate of recent progress (smoothed);
    // -1 while too little is done to tell. It grows when the work turns out
    // larger than it seemed, or while the share stands still.
    double SecondsLeft = -1.0;
    // The points that region's search under way pairs (stroke ends, or
    // corners): the every-pair search takes time in proportion to their
    // square.
    int32_t SearchPoints = 0;
    // The most points any pair search of the run has started with so far,
    // and its region (-1: none yet), whichever region is shown above: a
    // long search is known as soon as it starts.
    int32_t LongestSearchPoints = 0;
    int32_t LongestSearchRegion = -1;
};

// Progress reports of a run: Report is called after every region handed
// out, after every region drawn, once when the run is done and, at most
// every 100 ms, during long pair searches.
// Calls come from the run's threads, one at a time; reporting changes no
// result.
struct TProgress {
    std::function<void(const TRunProgress&)> Report;
};

// A stop request ends a run with ECancelled within a short while: the
// analysis looks at it before each region, at each turn of a pair search and
// before each merge pass, and between the parts of a clean colour class.
using TStopToken = std::stop_token;

// Analyses the picture. Raises ECancelled when stopped, EOutOfMemory when a
// buffer cannot be had, EInvalidGraphic for a picture whose pixels do not
// match its size, and EListError (a list read out of range) where the
// analysis itself runs out of its lists.
TAnalysis Analyse(const TBitmap& picture, const TParams& params = {}, TProgress* progress = nullptr,
                 TStopToken stop = {});
// The same, giving the picture up (left empty) as soon as its colours are
// read: the run needs no more than them, and a large picture's pixels are
// then free for the rest of the run.
TAnalysis Analyse(TBitmap&& picture, const TParams& params = {}, TProgress* progress = nullptr, TStopToken stop = {});

// Reads a picture file the way the command-line tool does: a name ending in
// .bmp (any letter case) must be a Windows bitmap and goes through
// LoadBitmapFile; any other name through LoadPictureFile, which picks the
// format from the content (BMP, PNG, JPEG, GIF, TIFF, ...). Raises
// EFOpenError or EInvalidGraphic naming the reason (BitmapIO.h).
TBitmap LoadPicture(const std::string& path, const TPictureLimits& limits = {},
                    std::vector<std::string>* decoderMessages = nullptr);

}  // namespace shapetrace
