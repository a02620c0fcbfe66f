#include "ProgressReporter.h"

#include <algorithm>
#include <utility>

namespace shapetrace {

TProgressReporter::TProgressReporter(std::function<void(const TRunProgress&)> onProgress, int64_t totalPixels)
    : onProgress_(std::move(onProgress)) {
    progress_.PixelsTotal = totalPixels;
}

void TProgressReporter::Region(int32_t index, int64_t pixels) {
    if (!onProgress_) return;
    std::lock_guard lock(mutex_);
    progress_.Region = index;
    progress_.PixelsDone += pixels;
    if (index == 0)
        analysedPixels_ = progress_.PixelsTotal - pixels;  // the first region is not analysed
    else
        open_[index].Pixels = pixels;
    Send();
}

void TProgressReporter::Turns(int32_t region, int32_t done, int32_t total) {
    std::lock_guard lock(mutex_);
    const auto it = open_.find(region);
    if (it == open_.end()) return;
    TOpenRegion& r = it->second;
    // Within a search the turn only grows and the total may shrink as
    // points are used up: the share done is what is no longer left of the
    // turns the search started with. The next search starts from turn 0
    // again.
    if (!r.Reported || done < r.Done) {
        if (r.Reported) r.Pass = std::min(r.Pass + 1, kSearchesPerRegion - 1);
        r.FirstTotal = std::max(total, 1);
        r.Points = total;
    }
    r.Reported = true;
    r.Done = done;
    const double left = static_cast<double>(std::max(total - done, 0)) / r.FirstTotal;
    const double share = std::clamp(1.0 - left, 0.0, 1.0);
    r.Share = std::max(r.Share, (r.Pass + share) / kSearchesPerRegion);
    Send();
}

void TProgressReporter::Drawn(int32_t region) {
    if (!onProgress_) return;
    std::lock_guard lock(mutex_);
    if (const auto it = open_.find(region); it != open_.end()) {
        drawnPixels_ += it->second.Pixels;
        open_.erase(it);
    }
    ++progress_.RegionsDrawn;
    Send();
}

void TProgressReporter::Finished() {
    if (!onProgress_) return;
    std::lock_guard lock(mutex_);
    done_ = true;
    Send();
}

void TProgressReporter::Send() {
    progress_.SearchRegion = -1;
    progress_.SearchShare = 0.0;
    progress_.SearchPoints = 0;
    double analysed = static_cast<double>(drawnPixels_);
    for (const auto& [index, r] : open_) {
        analysed += static_cast<double>(r.Pixels) * r.Share;
        if (r.Reported && progress_.SearchRegion < 0) {
            progress_.SearchRegion = index;
            progress_.SearchShare = r.Share;
            progress_.SearchPoints = r.Points;
        }
    }
    double overall = 0.0;
    if (done_)
        overall = 1.0;
    else if (analysedPixels_ > 0)
        overall = std::min(kMostBeforeDone, analysed / static_cast<double>(analysedPixels_));
    progress_.Overall = std::max(progress_.Overall, overall);

    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started_;
    if (progress_.Overall >= 1.0) {
        progress_.SecondsLeft = 0.0;
    } else if (progress_.Overall >= kLeastShareForEstimate && elapsed.count() >= kLeastSecondsForEstimate) {
        const double estimate = elapsed.count() * (1.0 - progress_.Overall) / progress_.Overall;
        progress_.SecondsLeft = progress_.SecondsLeft < 0 ? estimate : std::min(progress_.SecondsLeft, estimate);
    }
    onProgress_(progress_);
}

}  // namespace shapetrace
