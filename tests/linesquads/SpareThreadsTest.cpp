// The spare threads that help long pair searches: every block runs once,
// on a slot of its own, also when two searches ask at once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "SpareThreads.h"

namespace shapetrace::detail {
namespace {

void ExpectEveryBlockOnce(int blocks) {
    std::vector<std::atomic<int>> runs(static_cast<size_t>(blocks));
    std::atomic<bool> slotInRange{true};
    ForEachBlock(blocks, [&](int block, int slot) {
        runs[static_cast<size_t>(block)].fetch_add(1);
        if (slot < 0 || slot >= SpareThreadSlots()) slotInRange = false;
    });
    for (int block = 0; block < blocks; ++block) EXPECT_EQ(runs[static_cast<size_t>(block)].load(), 1) << block;
    EXPECT_TRUE(slotInRange.load());
}

TEST(SpareThreads, EveryBlockRunsOnce) {
    EXPECT_GE(SpareThreadSlots(), 1);
    for (const int blocks : {0, 1, 2, 7, 1000}) ExpectEveryBlockOnce(blocks);
}

TEST(SpareThreads, SearchesAskingAtOnceEachGetAllTheirBlocks) {
    std::vector<std::thread> callers;
    for (int k = 0; k < 3; ++k)
        callers.emplace_back([] {
            for (int round = 0; round < 200; ++round) ExpectEveryBlockOnce(50);
        });
    for (auto& caller : callers) caller.join();
}

}  // namespace
}  // namespace shapetrace::detail
