// The clean analysis' colour classes as the regions of a run, and each
// class's shapes as the lists its drawing reads.
#include "shapetrace/CleanAnalysis.h"

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <variant>

#include <opencv2/core.hpp>

#include "CleanParts.h"
#include "Curves.h"
#include "shapetrace/Errors.h"

namespace shapetrace::clean {

namespace {

// OpenCV's parallel loops start their threads when first asked. Where the
// system refuses a thread (ulimit -u reached) the loop fails once (TBB says
// "pthread_create has failed"); asked again, it runs on the calling thread.
// A step failing that way is therefore repeated a few times; its result
// does not depend on how many threads did it.
bool ThreadRefused(const std::runtime_error& error) {
    if (const auto* system = dynamic_cast<const std::system_error*>(&error))
        return system->code() == std::errc::resource_unavailable_try_again;
    return std::string_view(error.what()).find("pthread_create") != std::string_view::npos;
}

// Runs the step, mapping the failures of memory to EOutOfMemory and
// repeating it where a thread was refused.
template <typename Step>
auto Guarded(const Step& step) {
    constexpr int kAttempts = 3;
    for (int attempt = 1;; ++attempt) {
        try {
            return step();
        } catch (const Exception&) {
            throw;
        } catch (const std::bad_alloc&) {
            throw EOutOfMemory();
        } catch (const cv::Exception& e) {
            if (e.code == cv::Error::StsNoMem) throw EOutOfMemory();
            throw;
        } catch (const std::runtime_error& e) {
            if (attempt == kAttempts || !ThreadRefused(e)) throw;
        }
    }
}

template <typename T>
void Fill(TList<T>& list, const std::vector<T>& items) {
    list.Clear();
    list.Reserve(items.size());
    for (const T& item : items) list.Add(item);
}

}  // namespace

// The settings' defaults are the thresholds the analysis was tuned with.
static_assert(TSettings{}.SpeckSize == TNoise{}.MinPixels);
static_assert(TSettings{}.ShortestLine == kMinLine);
static_assert(TSettings{}.Straightness == kMinApprox);
static_assert(TSettings{}.ColourDistance == kClassDistance);

struct TClassRegions::TData {
    int32_t Width = 0, Height = 0;
    TPalette Palette;
    cv::Mat Ink;  // nonzero: any class's ink
    TNoise Noise;
    TLineRule Lines;
    TTextMode Text = TTextMode::Boxes;
    std::vector<TRegionInfo> Regions;
    std::vector<uint8_t> Classes;  // the palette class of each region
};

TClassRegions::TClassRegions(const TBitmap& picture, const TSettings& settings) : data_(std::make_unique<TData>()) {
    TData& d = *data_;
    d.Width = picture.Width();
    d.Height = picture.Height();
    d.Palette = Guarded([&] { return ReducePalette(picture, settings.ColourDistance); });
    const int64_t total = int64_t{d.Width} * d.Height;
    d.Noise.MinPixels = settings.SpeckSize;
    if (d.Palette.Photo)
        d.Noise.MinPixels = d.Noise.MinHole =
            static_cast<int32_t>(std::min<int64_t>(std::numeric_limits<int32_t>::max(),
                                                   std::max(kPhotoSpeckFactor * settings.SpeckSize, total / kPhotoSpeckOneIn)));
    d.Lines = {settings.ShortestLine, settings.Straightness};
    d.Text = settings.Text;
    Guarded([&d] {
        if (!d.Palette.Labels.empty()) d.Ink = d.Palette.Labels != 0;
        // The classes in order, each with its first pixel as the seed.
        std::vector<int64_t> first(d.Palette.Colors.size(), -1);
        for (int32_t y = 0; y < d.Height; ++y) {
            const uint8_t* row = d.Palette.Labels.ptr<uint8_t>(y);
            for (int32_t x = 0; x < d.Width; ++x)
                if (first[row[x]] < 0) first[row[x]] = int64_t{y} * d.Width + x;
        }
        for (size_t k = 0; k < d.Palette.Colors.size(); ++k) {
            if (first[k] < 0) continue;
            TRegionInfo info;
            info.SeedX = static_cast<int32_t>(first[k] % d.Width);
            info.SeedY = static_cast<int32_t>(first[k] / d.Width);
            info.SeedColor = d.Palette.Colors[k];
            info.Pixels = d.Palette.Pixels[k];
            d.Regions.push_back(info);
            d.Classes.push_back(static_cast<uint8_t>(k));
        }
    });
}

TClassRegions::~TClassRegions() = default;

int32_t TClassRegions::Width() const { return data_->Width; }
int32_t TClassRegions::Height() const { return data_->Height; }
const std::vector<TRegionInfo>& TClassRegions::Regions() const { return data_->Regions; }

TRegionLists TClassRegions::Analyse(int32_t region, const std::stop_token& stop,
                                     const std::function<void(int64_t done, int64_t total)>& progress) const {
    const TData& d = *data_;
    return Guarded([&] {
        if (stop.stop_requested()) throw ECancelled();
        const uint8_t k = d.Classes.at(static_cast<size_t>(region));
        cv::Mat mask = d.Palette.Labels == k;
        if (!d.Palette.Under.empty()) mask |= d.Palette.Under == k;
        TClassShapes shapes = AnalyseClass(mask, d.Ink, d.Noise, stop, progress, d.Lines, d.Text);
        // Stroke pieces joined end to end: each chain an arc, a curve or
        // a polyline (or a few, split where it ran into something).
        std::vector<TDrawnShape> strokes;
        const std::vector<TOutline> outlines = Outlines(shapes);
        std::vector<TStrokeChain> chains = JoinStrokes(shapes.Strokes, shapes.StrokeTrails);
        CutInsideSmallShapes(chains, outlines, stop);
        JoinThroughMarkers(chains, outlines, stop);
        AbsorbLines(chains, shapes.Lines, shapes.LineDashed, stop);
        JoinAcrossGaps(chains, d.Ink, stop);
        for (const TStrokeChain& chain : chains) {
            StopPoint(stop);
            for (const TStrokeRecord& shape : ShapeStroke(chain, outlines, mask)) std::visit(
                [&](const auto& record) {
                    using R = std::decay_t<decltype(record)>;
                    if constexpr (std::is_same_v<R, TArc>)
                        strokes.push_back({TShapeKind::Arc, region, record});
                    else if constexpr (std::is_same_v<R, TCurve>)
                        strokes.push_back({TShapeKind::Curve, region, record});
                    else
                        strokes.push_back({TShapeKind::Polyline, region, record});
                },
                shape);
        }
        TRegionLists lists;
        Fill(lists.WorkSegments, shapes.Strokes);
        // Dashed lines are drawn records of their own, marked dashed.
        std::vector<TSegment> solid;
        for (size_t i = 0; i < shapes.Lines.size(); ++i)
            if (i < shapes.LineDashed.size() && shapes.LineDashed[i])
                lists.Drawn.Add({TShapeKind::Line, region, shapes.Lines[i], true});
            else
                solid.push_back(shapes.Lines[i]);
        Fill(lists.Lines, solid);
        Fill(lists.Triangles, shapes.Triangles);
        // Rounded boxes are quads with a radius.
        std::vector<TQuad> sharp;
        for (size_t i = 0; i < shapes.Quads.size(); ++i) {
            const float radius = i < shapes.QuadRadii.size() ? shapes.QuadRadii[i] : 0.0f;
            if (radius > 0)
                lists.Drawn.Add({TShapeKind::Quad, region, TRoundedQuad{shapes.Quads[i], radius}});
            else
                sharp.push_back(shapes.Quads[i]);
        }
        Fill(lists.Quads, sharp);
        Fill(lists.Circles, shapes.Circles);
        for (const TEllipse& e : shapes.Ellipses) lists.Drawn.Add({TShapeKind::Ellipse, region, e});
        for (const TDrawnShape& shape : strokes) lists.Drawn.Add(shape);
        for (const TText& t : shapes.Texts) lists.Drawn.Add({TShapeKind::Text, region, t});
        for (const TPolyline& p : shapes.DashedPaths) lists.Drawn.Add({TShapeKind::Polyline, region, p, true});
        for (const TTriangle& t : shapes.DashedTriangles) lists.Drawn.Add({TShapeKind::Triangle, region, t, true});
        for (const TQuad& q : shapes.DashedQuads) lists.Drawn.Add({TShapeKind::Quad, region, q, true});
        return lists;
    });
}

}  // namespace shapetrace::clean
