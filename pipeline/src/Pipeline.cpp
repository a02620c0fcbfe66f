#include "shapetrace/Pipeline.h"

#include <new>
#include <utility>

#include "shapetrace/Detectors.h"
#include "shapetrace/Errors.h"

namespace shapetrace {

namespace {

// Installs the run's picture loader for the extractor and restores the
// default BMP reader however the run ends.
class LoaderScope {
public:
    explicit LoaderScope(TBitmapLoader loader) { SetExtractorBitmapLoader(std::move(loader)); }
    ~LoaderScope() { SetExtractorBitmapLoader(nullptr); }
    LoaderScope(const LoaderScope&) = delete;
    LoaderScope& operator=(const LoaderScope&) = delete;
};

}  // namespace

TRunResult RunPicture(TAnalysisContext& ctx, const std::string& fileName, int32_t width,
                      int32_t height, const TRunOptions& options) {
    TRunResult result;
    ctx.ResetPicture(width, height);

    RegionMask mask;
    try {
        mask.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
    FillMask(mask);

    LoaderScope loaderScope(options.Loader);
    int64_t pixelsDone = 0;
    auto noteRegion = [&]() {
        const TRegionInfo info = LastExtractedRegion();
        pixelsDone += info.Pixels;
        result.Regions.push_back(info);
        if (options.OnRegion)
            options.OnRegion(static_cast<int32_t>(result.Regions.size()) - 1, info, pixelsDone);
    };

    // The first region (the colour class of the top-left pixel) is taken but
    // not analysed.
    if (ExtractNextRegion(ColorDistance, fileName, kLimitPercent, kMinDropPercent) != nullptr)
        noteRegion();

    while (const TBitmap* region = ExtractNextRegion(ColorDistance, "", kLimitPercent, kMinDropPercent)) {
        noteRegion();
        // The region's pixels are the white ones of the returned mask; the
        // extractor lists them, so only they are marked (and refilled after
        // the analysis, as nothing but them can have left 1).
        const std::vector<int32_t>& pixels = LastRegionPixels();
        if (region->Width() != width || region->Height() != height)
            throw EInvalidGraphic::Bitmap();
        for (const int32_t index : pixels) mask[static_cast<size_t>(index)] = 0;
        ctx.CurrentRegion = static_cast<int32_t>(result.Regions.size()) - 1;
        ctx.RegionPixels = &pixels;
        AnalyseRegion(ctx, mask);
        ctx.RegionPixels = nullptr;
        for (const int32_t index : pixels) mask[static_cast<size_t>(index)] = 1;
    }

    ExtractNextRegion(nullptr, "", 0.0, 0.0);
    return result;
}

}  // namespace shapetrace
