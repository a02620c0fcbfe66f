/*
 * Finds the shapes of one region, in two ways behind the same interface. The detector analyser
 * marks the region's cells in a mask belonging to the calling thread and runs the detectors on a
 * fresh context; the class analyser passes the region's index to a shared set of colour classes.
 * Start has to come before the first Analyse, since it sets up the budget and the mask slots.
 */
#include "RegionAnalyser.h"

#include <new>
#include <utility>
#include <vector>

#include "shapetrace/CleanAnalysis.h"
#include "shapetrace/Detectors.h"
#include "shapetrace/Errors.h"
#include "shapetrace/ThreadBudget.h"

namespace shapetrace {

namespace {

class TDetectorAnalyser final : public TRegionAnalyser {
public:
    TDetectorAnalyser(int32_t width, int32_t height, TPairingMode pairing)
        : width_(width), height_(height), pairing_(pairing) {}

    // Each mask is made when its thread first analyses a region.
    void Start(TThreadBudget& budget) override {
        // Kept as a pointer, so the budget must outlive every Analyse call. The slots are sized
        // here, before any analysis, so that threads later fill their own slot without resizing
        // the shared vector.
        budget_ = &budget;
        masks_.resize(static_cast<size_t>(budget.Threads()));
    }

    // Exactly the region's cells are 0 during the analysis, and the mask is
    // all 1 again afterwards (nothing outside the region changes).
    TRegionLists Analyse(int32_t, const TSourcedRegion& region, int32_t thread, TRunControl& control) override {
        RegionMask& mask = MaskOf(thread);
        TAnalysisContext ctx;
        ctx.Budget = budget_;
        ctx.ImgWidth = width_;
        ctx.ImgHeight = height_;
        ctx.RegionPixels = &region.Cells;
        ctx.Control = &control;
        ctx.Pairing = pairing_;
        for (const int32_t cell : region.Cells) mask[static_cast<size_t>(cell)] = 0;
        try {
            AnalyseRegionShapes(ctx, mask);
        } catch (...) {
            // The thread's next region reuses this mask, so the zeros must go even when the
            // analysis throws.
            Clear(mask, region.Cells);
            throw;
        }
        Clear(mask, region.Cells);
        // Moves out just the lists, the context's base part; the rest, with its borrowed pointers,
        // ends with this call.
        return std::move(static_cast<TRegionLists&>(ctx));
    }

private:
    // Only thread `thread` asks for its mask.
    RegionMask& MaskOf(int32_t thread) {
        auto& mask = masks_.at(static_cast<size_t>(thread));
        if (!mask) {
            try {
                // Both sides are widened before multiplying: 50000 by 50000 is 2.5 billion cells,
                // more than int32_t holds.
                mask = std::make_unique<RegionMask>(static_cast<size_t>(width_) * static_cast<size_t>(height_), 1);
            } catch (const std::bad_alloc&) {
                throw EOutOfMemory();
            }
        }
        return *mask;
    }
    static void Clear(RegionMask& mask, const std::vector<int32_t>& cells) {
        // Resetting the region's own cells costs time by region size, not picture size.
        for (const int32_t cell : cells) mask[static_cast<size_t>(cell)] = 1;
    }

    int32_t width_, height_;
    TPairingMode pairing_;
    TThreadBudget* budget_ = nullptr;
    std::vector<std::unique_ptr<RegionMask>> masks_;  // one per thread of the run
};

class TClassAnalyser final : public TRegionAnalyser {
public:
    explicit TClassAnalyser(std::shared_ptr<const clean::TClassRegions> classes) : classes_(std::move(classes)) {}
    void Start(TThreadBudget&) override {}
    TRegionLists Analyse(int32_t index, const TSourcedRegion&, int32_t, TRunControl& control) override {
        // The share of the class's part pixels analysed so far.
        return classes_->Analyse(index, control.Stop(), [&control](int64_t done, int64_t total) {
            // A total of 0 reports nothing, which avoids dividing by zero; 30 of 120 reports 0.25.
            if (total > 0) control.Share(static_cast<double>(done) / static_cast<double>(total));
        });
    }

private:
    // Used by several threads at once, and only through const access.
    std::shared_ptr<const clean::TClassRegions> classes_;
};

}  // namespace

std::unique_ptr<TRegionAnalyser> DetectorAnalyser(int32_t width, int32_t height, TPairingMode pairing) {
    return std::make_unique<TDetectorAnalyser>(width, height, pairing);
}

std::unique_ptr<TRegionAnalyser> ClassAnalyser(std::shared_ptr<const clean::TClassRegions> classes) {
    return std::make_unique<TClassAnalyser>(std::move(classes));
}

}  // namespace shapetrace
