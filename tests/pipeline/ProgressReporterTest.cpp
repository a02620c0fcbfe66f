// The time left and the share of a run as the progress reports tell them,
// fed with made-up clocks and pair searches (no timing).
#include <gtest/gtest.h>

#include <vector>

#include "ProgressReporter.h"

using namespace shapetrace;

namespace {

// Feeds share(t) every 0.1 s from `from` to `to` seconds; returns the last estimate.
template <typename Share>
double Feed(TTimeLeft& left, double from, double to, Share share) {
    double estimate = -1.0;
    for (double t = from; t <= to + 1e-9; t += 0.1) estimate = left.Update(t, share(t));
    return estimate;
}

}  // namespace

TEST(TimeLeft, UnknownAtFirstAndZeroWhenDone) {
    TTimeLeft left;
    EXPECT_EQ(left.Update(0.5, 0.01), -1.0);  // too soon
    EXPECT_EQ(left.Update(2.0, 0.001), -1.0);  // too little done
    EXPECT_EQ(left.Update(3.0, 1.0), 0.0);
}

TEST(TimeLeft, EvenProgressGivesTheTimeLeft) {
    TTimeLeft left;
    const auto even = [](double t) { return t / 100.0; };  // 100 s in all
    for (const double t : {5.0, 20.0, 50.0, 90.0}) EXPECT_NEAR(Feed(left, t - 4.9, t, even), 100.0 - t, 1.0) << t;
}

TEST(TimeLeft, GrowsWhileTheShareStandsStill) {
    // The estimate an early share gives must not freeze when the work
    // turns out larger.
    TTimeLeft left;
    const double at20 = Feed(left, 0.0, 20.0, [](double t) { return t / 100.0; });
    double before = at20;
    for (const double t : {25.0, 30.0, 40.0}) {
        const double now = Feed(left, t - 4.9, t, [](double) { return 0.2; });
        EXPECT_GT(now, before) << t;
        before = now;
    }
    EXPECT_GT(before, 2 * at20);
}

TEST(TimeLeft, FollowsAFasterRate) {
    TTimeLeft left;
    // 1 % a second for 20 s, then 2 % a second: at 45 s, 70 % is done and
    // 15 s are left.
    const auto share = [](double t) { return t <= 20 ? t / 100.0 : 0.2 + (t - 20) * 0.02; };
    EXPECT_NEAR(Feed(left, 0.0, 20.0, share), 80.0, 1.0);
    EXPECT_NEAR(Feed(left, 20.1, 45.0, share), 15.0, 1.5);
}

// A clean colour class says how much of it is done: the run's share moves
// with it, never back and not to 1 before the class is drawn, and no pair
// search is named.
TEST(ProgressReporter, ClassSharesMoveTheRunWithoutASearch) {
    std::vector<TRunProgress> reports;
    TProgressReporter reporter([&](const TRunProgress& p) { reports.push_back(p); }, 300);
    reporter.Region(0, 100);
    reporter.Region(1, 200);
    reporter.Share(1, 0.5);
    EXPECT_NEAR(reports.back().Overall, 0.5, 1e-9);
    reporter.Share(1, 0.25);
    EXPECT_NEAR(reports.back().Overall, 0.5, 1e-9);
    reporter.Share(1, 1.0);
    EXPECT_LT(reports.back().Overall, 1.0);
    EXPECT_EQ(reports.back().SearchRegion, -1);
    EXPECT_EQ(reports.back().LongestSearchPoints, 0);
    reporter.Drawn(1);
    reporter.Finished();
    EXPECT_EQ(reports.back().Overall, 1.0);
}

TEST(ProgressReporter, ShareFollowsThePairsOfTheSearches) {
    std::vector<TRunProgress> reports;
    TProgressReporter reporter([&](const TRunProgress& p) { reports.push_back(p); }, 200);
    reporter.Region(0, 100);
    reporter.Region(1, 100);  // the one region analysed
    // A search of 1000 points: the turns pair each point with those left,
    // so after 293 turns half of the pairs are done.
    reporter.Turns(1, 0, 1000);
    reporter.Turns(1, 293, 1000);
    const double half = reports.back().Overall;
    reporter.Turns(1, 1000, 1000);
    const double first = reports.back().Overall;
    EXPECT_NEAR(half, first / 2, 0.01);
    // The later searches are reckoned small beside it.
    EXPECT_GT(first, 0.7);
    EXPECT_LT(first, 1.0);
    EXPECT_EQ(reports.back().LongestSearchPoints, 1000);
    EXPECT_EQ(reports.back().LongestSearchRegion, 1);
    // A larger second search makes the share wait, never go back.
    reporter.Turns(1, 0, 3000);
    EXPECT_EQ(reports.back().Overall, first);
    EXPECT_EQ(reports.back().LongestSearchPoints, 3000);
    reporter.Turns(1, 2900, 3000);
    EXPECT_GT(reports.back().Overall, first);
    reporter.Drawn(1);
    reporter.Finished();
    EXPECT_EQ(reports.back().Overall, 1.0);
    EXPECT_EQ(reports.back().SecondsLeft, 0.0);
}
