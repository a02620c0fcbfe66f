/*
 * Hands out regions one by one behind one interface: one source asks the extractor for the next at
 * each call, the other walks a list already made. Both keep their place between calls and only
 * move forward, so a second pass needs a new source.
 */
#include "RegionSource.h"

#include <utility>

#include "shapetrace/CleanAnalysis.h"

namespace shapetrace {

namespace {

class TExtractedRegions final : public TRegionSource {
public:
    TExtractedRegions(const TBitmap& picture, double limitPercent, double minDropPercent)
        : extractor_(picture), limitPercent_(limitPercent), minDropPercent_(minDropPercent) {}
    int32_t Width() const override { return extractor_.Width(); }
    int32_t Height() const override { return extractor_.Height(); }
    bool Next(TSourcedRegion& region) override {
        if (!extractor_.Next(limitPercent_, minDropPercent_)) return false;
        region.Info = extractor_.Region();
        // Cells is not written for the first region, so the caller must pass it in empty.
        if (!first_) region.Cells = extractor_.RegionPixels();
        first_ = false;
        return true;
    }

private:
    TRegionExtractor extractor_;
    double limitPercent_, minDropPercent_;
    bool first_ = true;
};

class TClassSource final : public TRegionSource {
public:
    explicit TClassSource(std::shared_ptr<const clean::TClassRegions> classes) : classes_(std::move(classes)) {}
    int32_t Width() const override { return classes_->Width(); }
    int32_t Height() const override { return classes_->Height(); }
    bool Next(TSourcedRegion& region) override {
        const auto& regions = classes_->Regions();
        if (next_ >= regions.size()) return false;
        // With 3 regions, calls 1 to 3 give entries 0 to 2 and the fourth returns false.
        region.Info = regions[next_++];
        return true;
    }

private:
    // Shared ownership keeps the list alive between calls; PickStages gives the analyser the same
    // object.
    std::shared_ptr<const clean::TClassRegions> classes_;
    size_t next_ = 0;
};

}  // namespace

std::unique_ptr<TRegionSource> ExtractedRegions(const TBitmap& picture, double limitPercent, double minDropPercent) {
    return std::make_unique<TExtractedRegions>(picture, limitPercent, minDropPercent);
}

std::unique_ptr<TRegionSource> ClassRegions(std::shared_ptr<const clean::TClassRegions> classes) {
    return std::make_unique<TClassSource>(std::move(classes));
}

}  // namespace shapetrace
