// The curves stage: joined strokes' centre lines as arcs, curves and
// polylines, their ends on the outlines they run into, and chains joined
// across gaps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include <opencv2/imgproc.hpp>

#include "CleanParts.h"
#include "Curves.h"

namespace shapetrace::clean {
namespace {

// The pixels a thinned stroke along the curve would have: the curve's
// points at many parameters rounded, repeats left out.
std::vector<cv::Point> Pixels(const std::function<cv::Point2d(double)>& at, int samples = 2000) {
    std::vector<cv::Point> out;
    for (int i = 0; i <= samples; ++i) {
        const cv::Point2d p = at(static_cast<double>(i) / samples);
        const cv::Point q(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
        if (out.empty() || out.back() != q) out.push_back(q);
    }
    return out;
}

// A chain of the pixels, with a piece end every eighth pixel.
TStrokeChain Chain(std::vector<cv::Point> points, bool closed = false) {
    TStrokeChain chain;
    if (closed && points.front() == points.back()) points.pop_back();
    for (size_t i = 0; i < points.size(); i += 8) chain.Ends.push_back(points[i]);
    if (chain.Ends.back() != points.back()) chain.Ends.push_back(points.back());
    chain.Points = std::move(points);
    chain.Closed = closed;
    return chain;
}

cv::Point2d At(const TPointF& p) { return {p.X, p.Y}; }

// The point at the share t of the polyline's length.
cv::Point2d Along(const std::vector<cv::Point2d>& path, double t) {
    double total = 0;
    for (size_t k = 1; k < path.size(); ++k) total += cv::norm(path[k] - path[k - 1]);
    double s = t * total;
    for (size_t k = 1; k < path.size(); ++k) {
        const double length = cv::norm(path[k] - path[k - 1]);
        if (s <= length) return path[k - 1] + (path[k] - path[k - 1]) * (s / length);
        s -= length;
    }
    return path.back();
}

// The points along every piece of the curve.
std::vector<cv::Point2d> Samples(const TCurve& curve) {
    std::vector<cv::Point2d> out;
    const auto& q = curve.Points;
    for (size_t k = 0; k + 3 < q.size(); k += 3)
        for (int i = 0; i <= 200; ++i) {
            const double t = i / 200.0, u = 1 - t;
            out.push_back(u * u * u * At(q[k]) + 3 * u * u * t * At(q[k + 1]) + 3 * u * t * t * At(q[k + 2]) + t * t * t * At(q[k + 3]));
        }
    return out;
}

double Nearest(const cv::Point2d& p, const std::vector<cv::Point2d>& along) {
    double best = 1e9;
    for (const cv::Point2d& q : along) best = std::min(best, cv::norm(p - q));
    return best;
}

cv::Point2d Circle(cv::Point2d centre, double r, double degrees) {
    return centre + r * cv::Point2d(std::cos(degrees * CV_PI / 180), std::sin(degrees * CV_PI / 180));
}

// What each centre line becomes, in a table of small strokes.
TEST(ShapeStrokeTest, EachCentreLineBecomesTheRecordThatFollowsIt) {
    struct Case {
        const char* Name;
        TStrokeChain Chain;
        // Checks the records.
        std::function<void(const std::vector<TStrokeRecord>&)> Expect;
    };
    const auto Wave = [](double t) { return cv::Point2d(20 + 120 * t, 60 + 18 * std::sin(2 * CV_PI * t)); };
    const std::vector<cv::Point> sCurve = Pixels(Wave);
    const std::vector<cv::Point> corner = Pixels([](double t) {
        return t < 0.5 ? cv::Point2d(20 + 120 * t, 20) : cv::Point2d(80, 20 + 120 * (t - 0.5));
    });
    const std::vector<Case> cases = {
        {"quarter_circle", Chain(Pixels([](double t) { return Circle({100, 100}, 40, 90 * t); })),
         [](const std::vector<TStrokeRecord>& r) {
             ASSERT_EQ(r.size(), 1u);
             const auto* arc = std::get_if<TArc>(&r[0]);
             ASSERT_TRUE(arc);
             EXPECT_NEAR(arc->X, 100, 0.5);
             EXPECT_NEAR(arc->Y, 100, 0.5);
             EXPECT_NEAR(arc->R, 40, 0.5);
             EXPECT_NEAR(arc->Start, 0, 2);
             EXPECT_NEAR(arc->End, 90, 2);
         }},
        // Drawn the other way round, the arc still runs with the angle.
        {"quarter_circle_backward", Chain(Pixels([](double t) { return Circle({100, 100}, 40, 180 - 90 * t); })),
         [](const std::vector<TStrokeRecord>& r) {
             ASSERT_EQ(r.size(), 1u);
             const auto* arc = std::get_if<TArc>(&r[0]);
             ASSERT_TRUE(arc);
             EXPECT_NEAR(arc->Start, 90, 2);
             EXPECT_NEAR(arc->End, 180, 2);
         }},
        {"s_curve", Chain(sCurve),
         [&sCurve, &Wave](const std::vector<TStrokeRecord>& r) {
             ASSERT_EQ(r.size(), 1u);
             const auto* curve = std::get_if<TCurve>(&r[0]);
             ASSERT_TRUE(curve);
             ASSERT_EQ(curve->Points.size() % 3, 1u);
             EXPECT_LE(curve->Points.size(), 3u * 6 + 1) << "a few pieces, not a cloud";
             EXPECT_EQ(At(curve->Points.front()), cv::Point2d(sCurve.front()));
             EXPECT_EQ(At(curve->Points.back()), cv::Point2d(sCurve.back()));
             // Its ends are the stroke's; the centre line lies within a pixel
             // of it, and so does every pixel within half a pixel more.
             const auto along = Samples(*curve);
             for (int i = 0; i <= 100; ++i) EXPECT_LE(Nearest(Wave(i / 100.0), along), 1.0) << i;
             for (const cv::Point& p : sCurve) EXPECT_LE(Nearest(p, along), 1.5) << p;
         }},
        {"sharp_corner", Chain(corner),
         [](const std::vector<TStrokeRecord>& r) {
             ASSERT_EQ(r.size(), 1u);
             const auto* line = std::get_if<TPolyline>(&r[0]);
             ASSERT_TRUE(line);
             ASSERT_EQ(line->Points.size(), 3u);
             EXPECT_LE(cv::norm(At(line->Points[1]) - cv::Point2d(80, 20)), 1.5);
             EXPECT_FALSE(line->Closed);
         }},
        {"straight", Chain(Pixels([](double t) { return cv::Point2d(10 + 90 * t, 30 + 20 * t); })),
         [](const std::vector<TStrokeRecord>& r) {
             ASSERT_EQ(r.size(), 1u);
             const auto* line = std::get_if<TPolyline>(&r[0]);
             ASSERT_TRUE(line);
             const std::vector<TPointF> ends{{10, 30}, {100, 50}};
             EXPECT_EQ(line->Points, ends);
         }},
        // A closed round stroke is a closed curve (circles come from the
        // outlines stage's tests).
        {"closed_loop", Chain(Pixels([](double t) { return Circle({60, 60}, 30, 360 * t); }), true),
         [](const std::vector<TStrokeRecord>& r) {
             ASSERT_EQ(r.size(), 1u);
             const auto* curve = std::get_if<TCurve>(&r[0]);
             ASSERT_TRUE(curve);
             EXPECT_EQ(curve->Points.front(), curve->Points.back());
             for (const cv::Point2d& p : Samples(*curve)) EXPECT_NEAR(cv::norm(p - cv::Point2d(60, 60)), 30, 1.2);
         }},
        // A glyph's stroke stays a polyline through its pieces' ends.
        {"glyph", Chain(Pixels([](double t) { return Circle({20, 20}, 7, 270 * t); })),
         [](const std::vector<TStrokeRecord>& r) {
             ASSERT_EQ(r.size(), 1u);
             const auto* line = std::get_if<TPolyline>(&r[0]);
             ASSERT_TRUE(line);
             EXPECT_EQ(line->Points.size(), Chain(Pixels([](double t) { return Circle({20, 20}, 7, 270 * t); })).Ends.size());
         }},
        // One short piece behind a corner at an end (a plotted line's last
        // piece) is no outline the stroke ran into.
        {"short_last_piece", Chain(Pixels([](double t) { return Along({{20, 20}, {100, 60}, {110, 52}}, t); })),
         [](const std::vector<TStrokeRecord>& r) {
             ASSERT_EQ(r.size(), 1u);
             const auto* line = std::get_if<TPolyline>(&r[0]);
             ASSERT_TRUE(line);
             EXPECT_EQ(line->Points.size(), 3u);
         }},
        // A stroke that ran into the outline of an arrow's head: the head's
        // short sides are a record of their own, which starts where the
        // stroke's ends.
        {"arrow_head_outline",
         Chain(Pixels([](double t) { return Along({{20, 20}, {100, 60}, {104, 54}, {112, 64}, {102, 68}, {100, 60}}, t); })),
         [](const std::vector<TStrokeRecord>& r) {
             ASSERT_EQ(r.size(), 2u);
             const auto* stroke = std::get_if<TPolyline>(&r[0]);
             const auto* head = std::get_if<TPolyline>(&r[1]);
             ASSERT_TRUE(stroke && head);
             EXPECT_EQ(stroke->Points.size(), 2u);
             EXPECT_LE(cv::norm(At(stroke->Points.back()) - cv::Point2d(100, 60)), 1.5);
             EXPECT_EQ(stroke->Points.back(), head->Points.front());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Expect(ShapeStroke(c.Chain));
    }
}

// A curve's free end moves onto the side of the box it runs into (its
// thinned centre line stopped short of it); an end far from any outline
// stays.
TEST(ShapeStrokeTest, FreeEndsReachTheOutlineTheyRunInto) {
    TClassShapes shapes;
    shapes.Quads.push_back({100, 40, 160, 40, 160, 80, 100, 80});
    const std::vector<cv::Point> arc = Pixels([](double t) { return Circle({40, 60}, 54, -60 + 60 * t); });  // ends at (94, 60)
    const auto records = ShapeStroke(Chain(arc), Outlines(shapes));
    ASSERT_EQ(records.size(), 1u);
    const auto* curve = std::get_if<TCurve>(&records[0]);
    const auto* reached = std::get_if<TArc>(&records[0]);
    ASSERT_TRUE(curve || reached);
    if (curve) {
        EXPECT_EQ(At(curve->Points.front()), cv::Point2d(arc.front()));
        EXPECT_NEAR(curve->Points.back().X, 100, 0.3);
        EXPECT_NEAR(curve->Points.back().Y, 60, 1.0);
    }
}

// A free end that runs into no outline runs on over its ink to the drawn
// stroke's end (the thinned centre line, here the drawn one less a few
// pixels at each end, stops short of it); ink that runs on far beyond is
// something else's, and an outline it runs into wins over the ink.
TEST(ShapeStrokeTest, FreeEndsRunOnOverTheirInk) {
    const auto Wave = [](double t) { return cv::Point2d(20 + 120 * t, 60 + 18 * std::sin(2 * CV_PI * t)); };
    const auto Quarter = [](double t) { return Circle({100, 100}, 40, 90 * t); };
    const auto Part = [](const std::function<cv::Point2d(double)>& at, double from, double to) {
        return [=](double t) { return at(from + (to - from) * t); };
    };
    // The ink of the stroke drawn `width` wide (round caps), and of a
    // line drawn `moreWidth` wide.
    const auto Ink = [](const std::function<cv::Point2d(double)>& at, int width, const std::vector<cv::Point>& more = {},
                        int moreWidth = 3) {
        cv::Mat ink = cv::Mat::zeros(200, 200, CV_8U);
        cv::polylines(ink, std::vector<std::vector<cv::Point>>{Pixels(at)}, false, 255, width);
        if (!more.empty()) cv::polylines(ink, std::vector<std::vector<cv::Point>>{more}, false, 255, moreWidth);
        return ink;
    };
    // The record's two ends.
    const auto Ends = [](const TStrokeRecord& r) -> std::pair<cv::Point2d, cv::Point2d> {
        if (const auto* curve = std::get_if<TCurve>(&r)) return {At(curve->Points.front()), At(curve->Points.back())};
        if (const auto* arc = std::get_if<TArc>(&r)) return {Circle({arc->X, arc->Y}, arc->R, arc->Start), Circle({arc->X, arc->Y}, arc->R, arc->End)};
        const auto& line = std::get<TPolyline>(r);
        return {At(line.Points.front()), At(line.Points.back())};
    };
    // The wave leaves its last end (140, 60) at about 43 degrees.
    TClassShapes box;
    box.Quads.push_back({143, 40, 183, 40, 183, 90, 143, 90});
    struct Case {
        const char* Name;
        std::vector<cv::Point> Thinned;
        cv::Mat Ink;
        std::vector<TOutline> Outlines;
        cv::Point2d First, Last;
    };
    const std::vector<Case> cases = {
        {"wave", Pixels(Part(Wave, 0.02, 0.98)), Ink(Wave, 5), {}, Wave(0), Wave(1)},
        {"thin_wave", Pixels(Part(Wave, 0.01, 0.99)), Ink(Wave, 3), {}, Wave(0), Wave(1)},
        {"arc", Pixels(Part(Quarter, 0.05, 0.95)), Ink(Quarter, 5), {}, Quarter(0), Quarter(1)},
        // The ink runs on as a line beyond the last end: that end stays.
        {"ink_runs_on", Pixels(Part(Wave, 0.02, 0.98)), Ink(Wave, 5, {{140, 60}, {162, 81}}), {}, Wave(0), Wave(0.98)},
        // It ends on the side of the box it runs into (drawn wide), not
        // where the side's ink ends.
        {"into_a_box", Pixels(Part(Wave, 0.02, 0.98)), Ink(Wave, 5, {{143, 40}, {143, 90}}, 7), Outlines(box), Wave(0), {143, 62.8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto records = ShapeStroke(Chain(c.Thinned), c.Outlines, c.Ink);
        ASSERT_EQ(records.size(), 1u);
        auto [first, last] = Ends(records[0]);
        if (cv::norm(first - c.First) > cv::norm(last - c.First)) std::swap(first, last);
        EXPECT_LE(cv::norm(first - c.First), 1.0) << first;
        EXPECT_LE(cv::norm(last - c.Last), 1.0) << last;
    }
}

// Chains whose ends face one another across a gap on ink join; apart from
// ink, or turning away, they do not.
TEST(JoinAcrossGapsTest, ChainsThatContinueAcrossAGapOnInkJoin) {
    struct Case {
        const char* Name;
        cv::Point2d SecondFrom, SecondTo;
        bool GapInked;
        size_t Chains;
    };
    const std::vector<Case> cases = {
        {"continues", {66, 40}, {130, 40}, true, 1},
        {"gap_off_ink", {66, 40}, {130, 40}, false, 2},
        {"turns_away", {66, 40}, {100, 100}, true, 2},
        {"too_far", {100, 40}, {160, 40}, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        cv::Mat ink(120, 200, CV_8U, cv::Scalar(0));
        cv::line(ink, {10, 40}, {60, 40}, 255, 3);
        cv::line(ink, c.SecondFrom, c.SecondTo, 255, 3);
        if (c.GapInked) cv::line(ink, {60, 40}, c.SecondFrom, 255, 3);
        std::vector<TStrokeChain> chains{
            Chain(Pixels([](double t) { return cv::Point2d(10 + 50 * t, 40); })),
            Chain(Pixels([&](double t) { return c.SecondFrom + (c.SecondTo - c.SecondFrom) * t; })),
        };
        JoinAcrossGaps(chains, ink);
        ASSERT_EQ(chains.size(), c.Chains);
        if (c.Chains == 1) {
            EXPECT_EQ(chains[0].Points.front(), cv::Point(10, 40));
            EXPECT_EQ(chains[0].Points.back(), cv::Point(130, 40));
        }
    }
}

// A line that continues a bending stroke (a plotted line's straight piece
// between its curved ones) becomes part of its chain; a line that meets it
// at a sharp corner, or meets only lines, stays a line.
TEST(AbsorbLinesTest, LinesThatContinueABendingStrokeJoinIt) {
    const auto bend = [] { return Chain(Pixels([](double t) { return Circle({60, 100}, 40, 180 + 90 * t); })); };  // (20,100) to (60,60)
    struct Case {
        const char* Name;
        std::vector<TSegment> Lines;
        std::vector<bool> Dashed, DashedLeft;
        size_t Chains, LinesLeft;
    };
    const std::vector<Case> cases = {
        {"continues", {{61, 60, 120, 58}}, {}, {}, 1, 0},
        {"sharp_corner", {{60, 60, 60, 10}}, {}, {}, 1, 1},
        {"apart", {{70, 60, 120, 58}}, {}, {}, 1, 1},
        {"lines_only", {{200, 10, 250, 10}, {250, 10, 300, 12}}, {}, {}, 1, 2},
        // A dashed line is drawn another way: it stays, and so does its mark.
        {"dashed", {{200, 10, 250, 10}, {61, 60, 120, 58}}, {false, true}, {false, true}, 1, 2},
        {"dashed_after_one_taken", {{61, 60, 120, 58}, {200, 10, 250, 10}}, {false, true}, {true}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<TStrokeChain> chains{bend()};
        std::vector<TSegment> lines = c.Lines;
        std::vector<bool> dashed = c.Dashed;
        AbsorbLines(chains, lines, dashed);
        EXPECT_EQ(chains.size(), c.Chains);
        EXPECT_EQ(lines.size(), c.LinesLeft);
        EXPECT_EQ(dashed, c.DashedLeft);
        if (c.LinesLeft == 0) {
            EXPECT_EQ(chains[0].Points.back(), cv::Point(120, 58));
        }
    }
}

// A chain that runs through a small triangle (two arrows whose heads
// touch) is cut there; one that runs past it, or through a large one, is not.
TEST(CutInsideSmallShapesTest, ChainsThroughAnArrowHeadAreCut) {
    struct Case {
        const char* Name;
        TTriangle Head;
        size_t Chains;
    };
    const std::vector<Case> cases = {
        {"through_a_head", {50, 30, 50, 50, 64, 40}, 2},
        {"past_a_head", {50, 50, 50, 70, 64, 60}, 1},
        {"through_a_node", {40, 0, 40, 80, 100, 40}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TClassShapes shapes;
        shapes.Triangles.push_back(c.Head);
        std::vector<TStrokeChain> chains{Chain(Pixels([](double t) { return cv::Point2d(10 + 100 * t, 40); }))};
        CutInsideSmallShapes(chains, Outlines(shapes));
        ASSERT_EQ(chains.size(), c.Chains);
        if (c.Chains == 2) {
            EXPECT_EQ(chains[0].Points.front(), cv::Point(10, 40));
            EXPECT_LE(chains[0].Points.back().x, 51);
            EXPECT_EQ(chains[1].Points.back(), cv::Point(110, 40));
        }
    }
}

// Two strokes that run into one small circle (a plot's marker) join
// through its centre; a third stroke there, or a large circle, leaves them
// apart.
TEST(JoinThroughMarkersTest, StrokesOnBothSidesOfAMarkerJoin) {
    struct Case {
        const char* Name;
        float Radius;
        bool Third;
        size_t Chains;
    };
    const std::vector<Case> cases = {
        {"marker", 8, false, 1},
        {"three_strokes", 8, true, 3},
        {"large_circle", 30, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TClassShapes shapes;
        shapes.Circles.push_back({100, 50, c.Radius});
        const double gap = c.Radius + 5;
        std::vector<TStrokeChain> chains{
            Chain(Pixels([&](double t) { return cv::Point2d(20 + (80 - gap) * t, 50 - 30 * (1 - t)); })),
            Chain(Pixels([&](double t) { return cv::Point2d(100 + gap + 80 * t, 50 + 30 * t); })),
        };
        if (c.Third) chains.push_back(Chain(Pixels([&](double t) { return cv::Point2d(100, 50 + gap + 60 * t); })));
        JoinThroughMarkers(chains, Outlines(shapes));
        ASSERT_EQ(chains.size(), c.Chains);
        if (c.Chains == 1) {
            const auto& p = chains[0].Points;
            EXPECT_NE(std::find(p.begin(), p.end(), cv::Point(100, 50)), p.end()) << "through the centre";
        }
    }
}

}  // namespace
}  // namespace shapetrace::clean
