// A stop request ends a class's analysis inside its long stages, not only
// between its connected parts.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "CleanParts.h"
#include "Fixtures.h"
#include "Skeleton.h"

namespace shapetrace::clean {
namespace {

using fixtures::Checkerboard;

std::stop_token Stopped() {
    std::stop_source source;
    source.request_stop();
    return source.get_token();
}

// A stage called with a stop already requested raises ECancelled before
// doing its work; without one it runs through.
TEST(StageStop, RequestedStopEndsEachLongStageBeforeItsWork) {
    const cv::Mat board = Checkerboard(120, 120, 2);
    const cv::Mat thick = fixtures::Mask(120, 120, [](cv::Mat& m) { cv::rectangle(m, {10, 10, 90, 60}, 255, cv::FILLED); });
    struct Case {
        const char* Name;
        std::function<void(const std::stop_token&)> Run;
    };
    const Case cases[] = {
        {"thinning", [&](const std::stop_token& stop) {
             cv::Mat bits = thick / 255;
             Thin(bits, stop);
         }},
        {"skeleton tracing", [&](const std::stop_token& stop) { TraceSkeleton(board / 255, 3, stop); }},
        {"parts", [&](const std::stop_token& stop) { ForEachPart(board, stop, [](const TPart&) {}); }},
        {"outlines", [&](const std::stop_token& stop) {
             TClassWork work(board, {}, stop);
             cv::Mat rest = board.clone();
             FindOutlines(board, rest, {0, 0}, work);
         }},
        {"centre lines", [&](const std::stop_token& stop) {
             TClassWork work(thick, {}, stop);
             FindCentreLines(thick, MeasurePart(thick.clone(), {0, 0}), work);
         }},
        {"line joins", [&](const std::stop_token& stop) {
             TClassWork work(thick, {}, stop);
             work.Shapes.Lines = {{10, 10, 50, 10}, {60, 10, 100, 10}};
             JoinLines(work);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_THROW(c.Run(Stopped()), ECancelled);
        EXPECT_NO_THROW(c.Run({}));
    }
}

// The thinning stops before it changes anything.
TEST(StageStop, StoppedThinningLeavesTheMaskAsItWas) {
    cv::Mat bits = fixtures::Mask(60, 40, [](cv::Mat& m) { cv::rectangle(m, {5, 5, 50, 30}, 1, cv::FILLED); });
    const cv::Mat before = bits.clone();
    EXPECT_THROW(Thin(bits, Stopped()), ECancelled);
    EXPECT_EQ(cv::countNonZero(bits != before), 0);
}

// A 2-px checkerboard is one connected part whose skeleton has a node at
// every corner: its centre lines take seconds. A stop requested while they
// are found ends them with ECancelled, whether it comes before or during
// the work (before, only the start of each part looked for one).
TEST(StageStop, StopDuringTheCentreLinesOfOnePartEndsThem) {
    cv::Mat bits(1004, 1004, CV_8U, cv::Scalar(0));
    Checkerboard(1000, 1000, 2).copyTo(bits(cv::Rect(kPartPadding, kPartPadding, 1000, 1000)));
    const TPart part = MeasurePart(bits, {0, 0});
    std::stop_source source;
    TClassWork work(bits, {}, source.get_token());
    auto run = std::async(std::launch::async, [&] { FindCentreLines(part.Bits, part, work); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    source.request_stop();
    // A generous bound (sanitizer builds included): the whole stage takes
    // many times longer.
    ASSERT_EQ(run.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_THROW(run.get(), ECancelled);
}

// The same through the whole class's analysis.
TEST(StageStop, StopDuringOnePartEndsTheClassAnalysis) {
    cv::Mat mask = Checkerboard(1000, 1000, 2);
    std::stop_source source;
    auto run = std::async(std::launch::async, [&] { return AnalyseClass(mask, {}, {}, source.get_token()); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    source.request_stop();
    ASSERT_EQ(run.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_THROW(run.get(), ECancelled);
}

}  // namespace
}  // namespace shapetrace::clean
