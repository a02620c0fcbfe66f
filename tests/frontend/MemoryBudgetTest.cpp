// The memory budget: pixels and threads from the room left and the cost of
// the analysis that runs.
#include <gtest/gtest.h>

#include "shapetrace/frontend/MemoryBudget.h"

namespace shapetrace::frontend {
namespace {

constexpr unsigned long long kGiB = 1ull << 30;

TEST(MemoryBudget, PixelsFollowTheCostOfTheModeThatRuns) {
    const struct {
        const char* what;
        TMemoryRoom room;
        TAnalysisMode mode;
        int32_t threads;
        long long maxPixels;
        int32_t planThreads;
    } cases[] = {
        // 8 GiB of memory, one thread: the standard analysis reaches the
        // ceiling, the clean one takes what 160 bytes a pixel allow.
        {"standard", {8 * kGiB, {}, false, 8 << 20}, TAnalysisMode::Standard, 1, kMaxPicturePixels, 1},
        {"clean", {8 * kGiB, {}, false, 8 << 20}, TAnalysisMode::Clean, 1, static_cast<long long>(8 * kGiB / 160), 1},
        // Each further thread costs its stack, and a standard run's mask.
        {"standard, 4 threads", {kGiB, {}, false, 8 << 20}, TAnalysisMode::Standard, 4,
         static_cast<long long>((kGiB - 3 * (8 << 20)) / (48 + 3 * 4)), 4},
        // Under an address-space limit the threads are capped to what half
        // of it holds, and the address space per pixel counts.
        {"clean, 3 GiB address space", {16 * kGiB, 3 * kGiB, true, 72 << 20}, TAnalysisMode::Clean, 64,
         static_cast<long long>((3 * kGiB - 21 * (72ull << 20)) / (320 + 8 * 21)), 22},
    };
    for (const auto& c : cases) {
        const TMemoryPlan plan = PlanMemory(c.room, c.mode, c.threads, 8);
        EXPECT_EQ(plan.MaxPixels, c.maxPixels) << c.what;
        EXPECT_EQ(plan.Threads, c.planThreads) << c.what;
    }
}

// A 10000 x 10000 picture fits the standard budget of a 16 GiB machine but
// not the clean one, whose worst pictures (checkerboards of small squares,
// noise in many colours) need more memory a pixel.
TEST(MemoryBudget, ALargeCleanRunIsRefusedWhereAStandardOneIsNot) {
    const TMemoryRoom room{16 * kGiB, {}, false, 8 << 20};
    EXPECT_GE(PlanMemory(room, TAnalysisMode::Standard, 0, 8).MaxPixels, 10000LL * 10000);
    EXPECT_LT(PlanMemory(room, TAnalysisMode::Clean, 0, 8).MaxPixels, 10000LL * 10000);
    EXPECT_GT(PixelCost(TAnalysisMode::Clean).Bytes, PixelCost(TAnalysisMode::Standard).Bytes);
}

TEST(MemoryBudget, NoRoomStillAllowsOnePixel) {
    const TMemoryPlan plan = PlanMemory({0, 0, true, 8 << 20}, TAnalysisMode::Standard, 0, 8);
    EXPECT_EQ(plan.MaxPixels, 1);
    EXPECT_EQ(plan.Threads, 1);
}

}  // namespace
}  // namespace shapetrace::frontend
