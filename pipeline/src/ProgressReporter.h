#pragma once
// How far a run has got, gathered from its stages (regions handed out,
// pair-search turns, regions drawn) and handed on through TProgress::Report
// one call at a time. Of the regions whose pair searches report, the
// earliest one not yet drawn is shown: the one the drawing waits for.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

#include "shapetrace/Shapetrace.h"

namespace shapetrace {

// The time a run has left, told from the rate of its recent progress: the
// share gained over the last quarter of the run so far, at least
// kLeastWindowSeconds and at most kMostWindowSeconds (a pair search's pace
// wavers over tens of seconds). While the share stands
// still the rate is taken back to the last gain, so the estimate grows
// rather than freezing; once it moves again the estimate follows. Between
// two updates the estimate counts down with the clock and moves towards
// the new rate's figure over about kSmoothingSeconds, so a burst of quick
// or slow progress does not make it jump.
class TTimeLeft {
public:
    static constexpr double kLeastWindowSeconds = 10.0;
    static constexpr double kMostWindowSeconds = 40.0;
    static constexpr double kWindowShare = 0.25;
    static constexpr double kSmoothingSeconds = 5.0;
    // Too little is done before this share and this time to tell the time left.
    static constexpr double kLeastShare = 0.002;
    static constexpr double kLeastSeconds = 1.0;

    // seconds: since the run began; share: of the run done (0 to 1, never
    // going back). Returns the estimated seconds left, -1 while too little
    // is done to tell, 0 once the share is 1.
    double Update(double seconds, double share);

private:
    struct TSample {
        double Seconds = 0.0;
        double Share = 0.0;
    };
    std::deque<TSample> gains_{TSample{}};  // when the share grew, oldest first
    double estimate_ = -1.0;
    double estimatedAt_ = 0.0;
};

class TProgressReporter {
public:
    TProgressReporter(std::function<void(const TRunProgress&)> onProgress, int64_t totalPixels);
    bool Wanted() const { return static_cast<bool>(onProgress_); }
    // The source handed out region `index` of `pixels` pixels.
    void Region(int32_t index, int64_t pixels);
    // A pair search of the region reported `done` of its `total` turns
    // (from any of the run's threads).
    void Turns(int32_t region, int32_t done, int32_t total);
    // Another analysis of the region (a clean colour class) has done
    // `share` of its work (0 to 1).
    void Share(int32_t region, double share);
    // The region is drawn.
    void Drawn(int32_t region);
    // Every region is drawn.
    void Finished();

private:
    static constexpr int32_t kSearchesPerRegion = 3;
    // The share shown while anything is left to do (the drawing of the last
    // region, the run's end): 1 means done.
    static constexpr double kMostBeforeDone = 0.999;
    // The work reckoned for each pair search of a region still to come, in
    // terms of the largest of its searches so far.
    static constexpr double kLaterSearchCost = 0.05;

    struct TOpenRegion {
        int64_t Pixels = 0;
        bool Reported = false;
        int32_t Pass = 0;
        int32_t Done = 0;
        int32_t FirstTotal = 1;  // of the search under way
        int32_t Points = 0;      // the points the search under way pairs
        double Cost = 1.0;       // of the search under way: its points squared
        double DoneCost = 0.0;   // of the searches finished
        double MostCost = 0.0;   // of the largest search so far
        double Share = 0.0;      // of the region's analysis, never goes back
    };

    void Send();

    std::function<void(const TRunProgress&)> onProgress_;
    std::mutex mutex_;
    TRunProgress progress_;
    const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    std::map<int32_t, TOpenRegion> open_;  // regions handed out and not yet drawn, by index
    int64_t analysedPixels_ = 0;           // pixels of every region but the first
    int64_t drawnPixels_ = 0;              // of the regions drawn
    TTimeLeft timeLeft_;
    bool done_ = false;
};

}  // namespace shapetrace
