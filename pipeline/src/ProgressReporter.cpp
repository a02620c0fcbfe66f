#include "ProgressReporter.h"

#include <algorithm>
#include <cmath>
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
    // points are used up. A turn pairs its point with those still left, so
    // the work of a search goes with the square of its points, and the
    // share done is what is no longer left of the square it started with.
    // The next search starts from turn 0 again.
    if (!r.Reported || done < r.Done) {
        if (r.Reported) {
            r.DoneCost += r.Cost;
            r.Pass = std::min(r.Pass + 1, kSearchesPerRegion - 1);
        }
        r.Cost = std::max(static_cast<double>(total), 1.0) * std::max(static_cast<double>(total), 1.0);
        r.MostCost = std::max(r.MostCost, r.Cost);
        r.FirstTotal = std::max(total, 1);
        r.Points = total;
        if (total > progress_.LongestSearchPoints) {
            progress_.LongestSearchPoints = total;
            progress_.LongestSearchRegion = region;
        }
    }
    r.Reported = true;
    r.Done = done;
    const double left = static_cast<double>(std::max(total - done, 0)) / r.FirstTotal;
    const double share = std::clamp(1.0 - left * left, 0.0, 1.0);
    // The searches still to come pair what the earlier ones left: each is
    // reckoned a small part of the largest so far, and should it turn out
    // larger the share waits for it (it never goes back).
    const double later = (kSearchesPerRegion - 1 - r.Pass) * kLaterSearchCost * r.MostCost;
    const double regionShare = (r.DoneCost + share * r.Cost) / (r.DoneCost + r.Cost + later);
    r.Share = std::max(r.Share, std::min(regionShare, kMostBeforeDone));
    Send();
}

void TProgressReporter::Share(int32_t region, double share) {
    std::lock_guard lock(mutex_);
    const auto it = open_.find(region);
    if (it == open_.end()) return;
    TOpenRegion& r = it->second;
    r.Share = std::max(r.Share, std::min(std::clamp(share, 0.0, 1.0), kMostBeforeDone));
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
    progress_.SecondsLeft = timeLeft_.Update(elapsed.count(), progress_.Overall);
    onProgress_(progress_);
}

double TTimeLeft::Update(double seconds, double share) {
    if (share >= 1.0) return estimate_ = 0.0;
    if (share > gains_.back().Share) gains_.push_back({seconds, share});
    // The oldest gain kept is the last one at least a window ago.
    const double window = std::clamp(kWindowShare * seconds, kLeastWindowSeconds, kMostWindowSeconds);
    while (gains_.size() > 2 && gains_[1].Seconds <= seconds - window) gains_.pop_front();
    if (share < kLeastShare || seconds < kLeastSeconds) return estimate_;
    // While the share stands still, the rate since the oldest gain kept
    // (always one before the last) falls with every second.
    const TSample& from = gains_.front();
    const double gained = share - from.Share;
    const double took = seconds - from.Seconds;
    if (gained <= 0.0 || took <= 0.0) return estimate_;
    const double fromRate = (1.0 - share) * took / gained;
    if (estimate_ < 0.0) {
        estimate_ = fromRate;
    } else {
        const double since = std::max(seconds - estimatedAt_, 0.0);
        const double counted = std::max(estimate_ - since, 0.0);
        const double weight = 1.0 - std::exp(-since / kSmoothingSeconds);
        estimate_ = counted + weight * (fromRate - counted);
    }
    estimatedAt_ = seconds;
    return estimate_;
}

}  // namespace shapetrace
