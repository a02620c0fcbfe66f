// The threads of one run: every block of a pair-search turn runs once, on a
// slot no other thread holds at that moment, also when several searches ask
// at once; tasks posted run once each, on the helpers or on the caller that
// waits for them.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "shapetrace/ThreadBudget.h"

namespace shapetrace {
namespace {

void ExpectEveryBlockOnce(TThreadBudget& budget, int32_t blocks) {
    std::vector<std::atomic<int>> runs(static_cast<size_t>(blocks));
    std::vector<std::atomic<int>> inSlot(static_cast<size_t>(budget.Threads()));
    std::atomic<bool> slotsSound{true};
    budget.ForEachBlock(blocks, [&](int32_t block, int32_t slot) {
        runs[static_cast<size_t>(block)].fetch_add(1);
        if (slot < 0 || slot >= budget.Threads() || inSlot[static_cast<size_t>(slot)].fetch_add(1) != 0) {
            slotsSound = false;
            return;
        }
        std::this_thread::yield();
        inSlot[static_cast<size_t>(slot)].fetch_sub(1);
    });
    for (int32_t block = 0; block < blocks; ++block) EXPECT_EQ(runs[static_cast<size_t>(block)].load(), 1) << block;
    EXPECT_TRUE(slotsSound.load());
}

TEST(ThreadBudget, EveryBlockRunsOnceOnAFreeSlot) {
    for (const int32_t threads : {1, 2, 4}) {
        TThreadBudget budget(threads);
        EXPECT_EQ(budget.Threads(), threads);
        for (const int32_t blocks : {0, 1, 2, 7, 1000}) ExpectEveryBlockOnce(budget, blocks);
    }
}

TEST(ThreadBudget, SearchesAskingAtOnceEachGetAllTheirBlocks) {
    TThreadBudget budget(3);
    std::vector<std::jthread> callers;
    for (int k = 0; k < 3; ++k)
        callers.emplace_back([&budget] {
            for (int round = 0; round < 200; ++round) ExpectEveryBlockOnce(budget, 50);
        });
}

// Tasks that search in blocks themselves, as regions do: every task and
// every block runs once, and the caller's wait ends.
TEST(ThreadBudget, TasksRunOnceAndMayUseBlocks) {
    for (const int32_t threads : {2, 3}) {
        TThreadBudget budget(threads);
        constexpr int kTasks = 40;
        std::vector<std::atomic<int>> runs(kTasks);
        std::atomic<int> done{0};
        std::atomic<bool> threadSound{true};
        for (int t = 0; t < kTasks; ++t)
            budget.Post([&, t](int32_t thread) {
                if (thread < 0 || thread >= budget.Threads()) threadSound = false;
                runs[static_cast<size_t>(t)].fetch_add(1);
                ExpectEveryBlockOnce(budget, 20);
                done.fetch_add(1);
            });
        budget.HelpUntil([&] { return done.load() == kTasks; });
        for (int t = 0; t < kTasks; ++t) EXPECT_EQ(runs[static_cast<size_t>(t)].load(), 1) << t;
        EXPECT_TRUE(threadSound.load());
    }
}

}  // namespace
}  // namespace shapetrace
