#pragma once
// How far a run has got, as the front ends show it: the window's status
// bar, the command-line tool's progress line and Python's str(Progress).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "shapetrace/Shapetrace.h"

namespace shapetrace {

// Stroke ends (or corners) of one region from which an every-pair search
// takes long enough to say so (some seconds; the time grows with the square).
inline constexpr int32_t kLongSearchPoints = 10000;

// "region 1 has 28980 points to pair, each with every other: this takes
// long", once a search of the run is long (else empty).
inline std::string LongSearchText(const TRunProgress& p) {
    if (p.LongestSearchPoints < kLongSearchPoints) return {};
    return "region " + std::to_string(p.LongestSearchRegion) + " has " + std::to_string(p.LongestSearchPoints) +
           " points to pair, each with every other: this takes long";
}

// "45 s", "2 min 05 s", "1 h 02 min" (rounded up to whole seconds).
inline std::string DurationText(double seconds) {
    const long long s = seconds > 0 ? static_cast<long long>(std::ceil(seconds)) : 0;
    char text[48];
    if (s < 60)
        std::snprintf(text, sizeof text, "%lld s", s);
    else if (s < 3600)
        std::snprintf(text, sizeof text, "%lld min %02lld s", s / 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%lld h %02lld min", s / 3600, s / 60 % 60);
    return text;
}

// The whole run's share in whole percent, rounded down: 100 only once
// everything is done.
inline int OverallPercent(const TRunProgress& p) {
    return static_cast<int>(std::floor(std::clamp(p.Overall, 0.0, 1.0) * 100));
}

// "37% done, 8 s left, 3 regions drawn, pair search 40%" ("0.4% done, ..."
// below 10 %): the share of the
// whole run, the time left once it can be told, the regions drawn and,
// within a long region (the next to be drawn, as a rule), how far its pair
// searches have got. Short enough for a line of an 80-column terminal.
inline std::string ProgressText(const TRunProgress& p) {
    // Below 10 % with a tenth, so that a long run is seen to move.
    std::string text;
    if (p.Overall < 0.1) {
        char share[16];
        std::snprintf(share, sizeof share, "%.1f", std::floor(std::max(p.Overall, 0.0) * 1000) / 10);
        text = share;
    } else {
        text = std::to_string(OverallPercent(p));
    }
    text += "% done";
    if (p.SecondsLeft >= 0 && p.Overall < 1.0) text += ", " + DurationText(p.SecondsLeft) + " left";
    text += ", " + std::to_string(p.RegionsDrawn) + (p.RegionsDrawn == 1 ? " region drawn" : " regions drawn");
    if (p.SearchRegion >= 0) text += ", pair search " + std::to_string(static_cast<int>(p.SearchShare * 100)) + "%";
    return text;
}

}  // namespace shapetrace
