#pragma once
// Whether a shortcut that only saves work pays: one that spares too small a
// share of what it looks at is paused for a number of turns that doubles
// each time it fails again, and resumes at once when it pays again.
#include <algorithm>
#include <cstdint>

namespace shapetrace::detail {

class Payoff {
public:
    // leastShare: it pays when it spares at least one in that many.
    explicit Payoff(int64_t leastShare = 2) : leastShare_(leastShare) {}

    bool Due() {
        if (paused_ == 0) return true;
        --paused_;
        return false;
    }
    void Note(int64_t spared, int64_t looked) {
        if (spared * leastShare_ >= looked) {
            pause_ = 1;
        } else {
            paused_ = pause_;
            pause_ = std::min<int32_t>(2 * pause_, kLongestPause);
        }
    }

private:
    static constexpr int32_t kLongestPause = 64;  // turns
    int64_t leastShare_;
    int32_t pause_ = 1, paused_ = 0;
};

}  // namespace shapetrace::detail
