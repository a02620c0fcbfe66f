// The run on a thread of its own: its outcome, its progress, its stop and
// its deadline, with a small fake analysis that obeys the stop request.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "shapetrace/Errors.h"
#include "shapetrace/frontend/BackgroundRun.h"

namespace shapetrace::frontend {
namespace {

using namespace std::chrono_literals;

// Reports progress every millisecond until stopped, then ends as Analyse does.
TAnalysis UntilStopped(TProgress& progress, std::stop_token stop) {
    for (int32_t region = 0; !stop.stop_requested(); ++region) {
        TRunProgress p;
        p.Region = region;
        progress.Report(p);
        std::this_thread::sleep_for(1ms);
    }
    throw ECancelled();
}

// A white picture with a black stroke.
TBitmap StrokePicture() {
    TBitmap picture(24, 12);
    for (TColor& c : picture.Pixels()) c = RGBColor(255, 255, 255);
    for (int32_t x = 3; x < 20; ++x) picture.Pixels()[6 * 24 + x] = RGBColor(0, 0, 0);
    return picture;
}

TAnalysis WaitForResult(TBackgroundRun& run) {
    while (!run.WaitFor(10ms)) {
    }
    return run.TakeResult();
}

TEST(BackgroundRun, GivesTheAnalysisAndTellsWhenItIsDone) {
    std::atomic<int> finished = 0;
    TBackgroundRun::TOptions options;
    options.Finished = [&finished] { ++finished; };
    TBackgroundRun run(
        [](TProgress& progress, std::stop_token stop) {
            return Analyse(StrokePicture(), {}, &progress, std::move(stop));
        },
        std::move(options));
    const TAnalysis analysis = WaitForResult(run);
    EXPECT_EQ(analysis.Width, 24);
    EXPECT_FALSE(analysis.Regions.empty());
    EXPECT_TRUE(run.Done());
    EXPECT_EQ(finished, 1);
    // The last report is the whole run's; it is handed on once.
    EXPECT_EQ(run.LatestProgress().Overall, 1.0);
    EXPECT_TRUE(run.TakeFreshProgress());
    EXPECT_FALSE(run.TakeFreshProgress());
}

TEST(BackgroundRun, EndsAsItsWorkFails) {
    const struct {
        const char* what;
        TBackgroundRun::TWork work;
        std::string message;
    } cases[] = {
        {"an error of the analysis", [](TProgress&, std::stop_token) -> TAnalysis { throw EListError(7); },
         "List index out of bounds (7)"},
        {"a buffer it cannot have", [](TProgress&, std::stop_token) -> TAnalysis { throw std::bad_alloc(); },
         "Out of memory"},
    };
    for (const auto& c : cases) {
        TBackgroundRun run(c.work, {});
        try {
            WaitForResult(run);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.what(), c.message) << c.what;
        }
    }
}

TEST(BackgroundRun, AStopRequestEndsItCancelled) {
    TBackgroundRun run(UntilStopped, {});
    while (!run.TakeFreshProgress()) std::this_thread::sleep_for(1ms);
    run.RequestStop();
    EXPECT_THROW(WaitForResult(run), ECancelled);
}

// Past the deadline the run is stopped, and says it was by its limit, also
// when its owner waits in long steps.
TEST(BackgroundRun, TheDeadlineStopsItNamingTheLimit) {
    TBackgroundRun::TOptions options;
    options.Deadline = TDeadline::After(std::chrono::steady_clock::now(), 0.05);
    TBackgroundRun run(UntilStopped, std::move(options));
    EXPECT_TRUE(run.WaitFor(10s) || run.WaitFor(10s));
    EXPECT_LT(run.Seconds(), 5.0);
    try {
        run.TakeResult();
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "stopped after the time limit of 0.05 s");
    }
}

// A run whose work ends on its own before the deadline keeps its outcome.
TEST(BackgroundRun, AStopBeforeTheDeadlineIsACancel) {
    TBackgroundRun::TOptions options;
    options.Deadline = TDeadline::After(std::chrono::steady_clock::now(), 60);
    TBackgroundRun run(UntilStopped, std::move(options));
    run.RequestStop();
    EXPECT_THROW(WaitForResult(run), ECancelled);
}

}  // namespace
}  // namespace shapetrace::frontend
