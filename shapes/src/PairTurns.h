#pragma once
// One turn of a pair search: the verdicts of the turn's point with the other
// points of the list. Long lists are tested on the run's free threads as well,
// in blocks against the table as it stands at the start of the turn; the
// verdicts are the ones testing the pairs one by one in list order gives.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "BandCounter.h"
#include "CountedMask.h"
#include "PairGeometry.h"
#include "shapetrace/ThreadBudget.h"

namespace shapetrace::detail {

class PairTurns {
public:
    // budget: the run's threads, or null for a search on the calling thread alone.
    PairTurns(CountedMask& cells, TThreadBudget* budget) : cells_(cells), lazy_(cells), budget_(budget) {
        const int32_t slots = budget ? budget->Threads() : 1;
        if (slots > 1)
            for (int32_t slot = 0; slot < slots; ++slot)
                shared_.push_back(std::make_unique<BandCounter>(cells, BandCounter::Reads::Shared));
    }

    // The counter for tests made one at a time on the calling thread.
    BandCounter& Counter() { return lazy_; }

    // Finds the verdict test(counter, j) of every j in 0 .. count - 1, in
    // list order up to the first j whose test passes (with stopAtPass) or
    // throws; returns that j, or count. Verdicts beyond it may be missing.
    // An exception of the test at the returned j is thrown from here. The
    // test must change no shared data. tested: how many of the tests count
    // more than a glance (the others are settled beforehand); a turn with
    // few of them is not worth the helpers' time.
    template <typename Test>
    int32_t Evaluate(int32_t count, bool stopAtPass, Test&& test, int32_t tested = -1) {
        verdicts_.assign(static_cast<size_t>(std::max(count, 0)), Verdict::TooFew);
        if (tested < 0) tested = count;
        if (shared_.size() < 2 || tested < budget_->Split().MinimumLength) {
            for (int32_t j = 0; j < count; ++j) {
                const Verdict v = test(lazy_, j);  // an exception leaves from here, in order
                verdicts_[static_cast<size_t>(j)] = v;
                if (stopAtPass && v == Verdict::Passes) return j;
            }
            return count;
        }

        cells_.RefreshIfDue();
        std::atomic<int32_t> stop{count};
        const auto lowerStop = [&](int32_t j) {
            int32_t current = stop.load();
            while (j < current && !stop.compare_exchange_weak(current, j)) {
            }
        };
        std::mutex errorMutex;
        int32_t errorIndex = count;
        std::exception_ptr error;
        const int32_t length = budget_->Split().BlockLength;
        const int32_t blocks = (count + length - 1) / length;
        budget_->ForEachBlock(blocks, [&](int32_t block, int32_t slot) {
            const int32_t begin = block * length, end = std::min(count, begin + length);
            BandCounter& counter = *shared_[static_cast<size_t>(slot)];
            for (int32_t j = begin; j < end && j < stop.load(std::memory_order_relaxed); ++j) {
                try {
                    const Verdict v = test(counter, j);
                    verdicts_[static_cast<size_t>(j)] = v;
                    if (stopAtPass && v == Verdict::Passes) lowerStop(j);
                } catch (...) {
                    std::lock_guard lock(errorMutex);
                    if (j < errorIndex) {
                        errorIndex = j;
                        error = std::current_exception();
                    }
                    lowerStop(j);
                }
            }
        });
        for (auto& counter : shared_) cells_.NoteStaleReads(counter->TakeReads());
        const int32_t first = stop.load();
        if (error && errorIndex == first) std::rethrow_exception(error);
        return first;
    }

    Verdict At(int32_t j) const { return verdicts_[static_cast<size_t>(j)]; }

private:
    CountedMask& cells_;
    BandCounter lazy_;
    TThreadBudget* budget_;
    std::vector<std::unique_ptr<BandCounter>> shared_;  // one per slot, when the budget has helpers
    std::vector<Verdict> verdicts_;
};

}  // namespace shapetrace::detail
