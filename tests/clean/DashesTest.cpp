// Dashed and dotted strokes and straight thick strokes: each one line (a
// dashed box one quad), marked dashed only where it was drawn so.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "CleanParts.h"
#include "Fixtures.h"

namespace shapetrace::clean {
namespace {

using fixtures::Mask;

// A row of dashes `dash` long (dots for a dash of 0) from a to b, a dash
// at either end and the gaps, about `gap`, evened out between them.
void Dashed(cv::Mat& m, cv::Point2d a, cv::Point2d b, int width, double dash, double gap) {
    // The count is the most dashes that fit with gaps of at least `gap`; the step then spreads
    // them evenly. A length of 200 with dash 8 and gap 5 gives floor(192 / 13) + 1 = 15 dashes,
    // 192 / 14 = 13.7 px apart. The stroke must have room for two dashes and a gap, or the step
    // divides by zero.
    const double length = cv::norm(b - a);
    const cv::Point2d along = (b - a) * (1 / length);
    const int count = static_cast<int>(std::floor((length - dash) / (dash + gap))) + 1;
    const double step = (length - dash) / (count - 1);
    auto pixel = [](cv::Point2d p) { return cv::Point(int(std::lround(p.x)), int(std::lround(p.y))); };
    for (int k = 0; k < count; ++k) {
        // The last k gives a + (length - dash) * along, so the last dash ends on b.
        const cv::Point2d from = a + k * step * along;
        if (dash > 0)
            cv::line(m, pixel(from), pixel(from + dash * along), 255, width);
        else
            cv::circle(m, pixel(from), width / 2, 255, cv::FILLED);
    }
}

TClassShapes Analysed(cv::Mat mask) { return AnalyseClass(mask, {}, TNoise{}, {}); }

// The distance of the line's ends from a and b, the nearer pairing.
double EndError(const TSegment& s, cv::Point2d a, cv::Point2d b) {
    const cv::Point2d p(s.X1, s.Y1), q(s.X2, s.Y2);
    // Takes the worse end of each pairing and keeps the better pairing, so a line found from b to
    // a scores the same as one from a to b.
    return std::min(std::max(cv::norm(p - a), cv::norm(q - b)), std::max(cv::norm(p - b), cv::norm(q - a)));
}

struct LineCase {
    const char* Name;
    std::function<void(cv::Mat&)> Paint;
    cv::Point2d A, B;  // the one line's ends
    bool Dashed;
    double Tolerance;
};

TEST(DashesTest, EachStrokeIsOneLineMarkedDashedOnlyWhenItIs) {
    const LineCase cases[] = {
        {"dashed_across", [](cv::Mat& m) { Dashed(m, {20, 40}, {220, 40}, 2, 8, 5); }, {20, 40}, {220, 40}, true, 2},
        {"dashed_diagonal", [](cv::Mat& m) { Dashed(m, {20, 160}, {200, 40}, 2, 10, 6); }, {20, 160}, {200, 40}, true, 2},
        {"dotted", [](cv::Mat& m) { Dashed(m, {30, 90}, {210, 90}, 3, 0, 6); }, {29, 90}, {211, 90}, true, 2},
        {"thick_dashes_whose_ends_touch",
         [](cv::Mat& m) {
             // A 5 px stroke reaches about 2 px past its end points, hence the expected ends at 18
             // and 222 instead of 20 and 220.
             Dashed(m, {20, 90}, {220, 90}, 5, 10, 8);
             // Anti-aliased ends that touch: a pixel's neck across each gap.
             for (int x = 20; x < 220; ++x) m.at<uint8_t>(90, x) = 255;
         },
         {18, 90}, {222, 90}, true, 2},
        {"dashes_under_a_row_of_glyphs",
         [](cv::Mat& m) {
             // The text's baseline is 20 px above the dashes. As exactly one line is expected, the
             // glyphs must not add any of their own.
             cv::putText(m, "Quick brown fox", {20, 70}, cv::FONT_HERSHEY_SIMPLEX, 0.6, 255, 1);
             Dashed(m, {20, 90}, {220, 90}, 2, 8, 5);
         },
         {20, 90}, {220, 90}, true, 2},
        {"solid", [](cv::Mat& m) { cv::line(m, {20, 40}, {220, 60}, 255, 2); }, {20, 40}, {220, 60}, false, 2},
        {"thick_8px", [](cv::Mat& m) { cv::line(m, {30, 30}, {200, 140}, 255, 8); }, {30, 30}, {200, 140}, false, 2},
        {"thick_12px_upright", [](cv::Mat& m) { cv::line(m, {120, 20}, {120, 160}, 255, 12); }, {120, 20}, {120, 160}, false, 2},
        {"thick_12px_diagonal", [](cv::Mat& m) { cv::line(m, {30, 150}, {210, 40}, 255, 12); }, {30, 150}, {210, 40}, false, 2},
    };
    for (const LineCase& c : cases) {
        const TClassShapes shapes = Analysed(Mask(240, 180, c.Paint));
        // Has to be an ASSERT, since Lines[0] is read next; a failure here also ends the test
        // before the remaining cases.
        ASSERT_EQ(shapes.Lines.size(), 1u) << c.Name;
        EXPECT_LE(EndError(shapes.Lines[0], c.A, c.B), c.Tolerance) << c.Name;
        // LineDashed may be empty, which counts as not dashed.
        EXPECT_EQ(!shapes.LineDashed.empty() && shapes.LineDashed[0], c.Dashed) << c.Name;
        // A 12 px stroke is itself a long filled box, so this also checks that it is not reported
        // as a quad besides the line.
        EXPECT_TRUE(shapes.Quads.empty() && shapes.Triangles.empty() && shapes.DashedQuads.empty()) << c.Name;
    }
}

TEST(DashesTest, GlyphsGiveNoDashedLines) {
    const TClassShapes shapes = Analysed(Mask(320, 120, [](cv::Mat& m) {
        // Words full of i, l, m and n are rows of short, evenly spaced upright strokes, much like
        // dashes. Solid lines found in them are accepted; only dashed marks fail.
        cv::putText(m, "illicit lilies fill it", {10, 40}, cv::FONT_HERSHEY_SIMPLEX, 0.7, 255, 2);
        cv::putText(m, "mini onion in a minimum", {10, 90}, cv::FONT_HERSHEY_PLAIN, 1.2, 255, 1);
    }));
    for (size_t i = 0; i < shapes.LineDashed.size(); ++i)
        EXPECT_FALSE(shapes.LineDashed[i]) << shapes.Lines[i].X1 << "," << shapes.Lines[i].Y1 << " " << shapes.Lines[i].X2 << ","
                                           << shapes.Lines[i].Y2;
    EXPECT_TRUE(shapes.DashedPaths.empty() && shapes.DashedQuads.empty());
}

// The largest distance from a point of the polyline (sampled every half
// pixel) to the circle.
double FromCircle(const TPolyline& line, cv::Point2d centre, double radius) {
    double worst = 0;
    // Writing k + 1 < size keeps an empty polyline from wrapping the unsigned size; fewer than two
    // points give 0.
    for (size_t k = 0; k + 1 < line.Points.size(); ++k) {
        const cv::Point2d a(line.Points[k].X, line.Points[k].Y), b(line.Points[k + 1].X, line.Points[k + 1].Y);
        // Points between the vertices matter because a chord can leave the arc while both its ends
        // lie on it: on a radius of 150, the middle of a 60 px chord is 3 px inside. The max with
        // 1 avoids dividing by zero on repeated points.
        for (double t = 0; t <= 1; t += 0.5 / std::max(1.0, cv::norm(b - a)))
            worst = std::max(worst, std::abs(cv::norm(a + t * (b - a) - centre) - radius));
    }
    return worst;
}

TEST(DashesTest, DottedArcIsOneDashedPathAlongIt) {
    const cv::Point2d centre(40, 200);
    const double radius = 150;
    const TClassShapes shapes = Analysed(Mask(240, 220, [&](cv::Mat& m) {
        // 21 dots, about 9 px apart along the arc. Image y grows downwards, so negative angles lie
        // above the centre.
        for (double a = -80; a <= -10; a += 3.5) {
            const double r = a * CV_PI / 180;
            cv::circle(m, {int(std::lround(centre.x + radius * std::cos(r))), int(std::lround(centre.y + radius * std::sin(r)))}, 1,
                       255, cv::FILLED);
        }
    }));
    EXPECT_TRUE(shapes.Lines.empty());
    ASSERT_EQ(shapes.DashedPaths.size(), 1u);
    EXPECT_LE(FromCircle(shapes.DashedPaths[0], centre, radius), 1.5);
}

TEST(DashesTest, FewDotsBetweenANodeAndAnArrowheadAreOneDashedLine) {
    // Node and arrowhead, with dots every 10 px from 40 to 80 (the first
    // and last touching them).
    const auto paint = [](bool node, bool head) {
        // Captures by value, because the returned painter outlives the call that made it and its
        // parameters.
        return [=](cv::Mat& m) {
            if (node) cv::rectangle(m, cv::Rect(90, 10, 60, 30), 255, 1);
            if (head) {
                const std::vector<cv::Point> tip{{114, 82}, {126, 82}, {120, 94}};
                cv::fillPoly(m, std::vector<std::vector<cv::Point>>{tip}, 255);
            }
            // Node and head together give four dots, at y = 41, 51, 61 and 71. One of them alone
            // gives three, and neither gives two, at 51 and 61.
            for (int y = node ? 41 : 51; y <= (head ? 80 : 70); y += 10) cv::rectangle(m, cv::Rect(119, y, 2, 2), 255, cv::FILLED);
        };
    };
    const TClassShapes edge = Analysed(Mask(240, 120, paint(true, true)));
    // Subtracting the lines marked false leaves the dashed ones, so solid lines beside it are
    // allowed: three lines with two marked false leave one.
    ASSERT_EQ(edge.Lines.size() - std::count(edge.LineDashed.begin(), edge.LineDashed.end(), false), 1u);
    for (size_t i = 0; i < edge.Lines.size(); ++i)
        if (i < edge.LineDashed.size() && edge.LineDashed[i]) {
            // The ends are measured at the node's side and the arrowhead's base, not at the outer
            // dots. The last dot stops at row 72, so a line ending there would miss y = 82 by 10
            // px and fail.
            EXPECT_LE(EndError(edge.Lines[i], {120, 40}, {120, 82}), 3);
        }
    // Without what they bridge, or with only one end on something, a few
    // dots are no line.
    for (const auto& [node, head] : {std::pair{false, false}, std::pair{true, false}, std::pair{false, true}}) {
        const TClassShapes alone = Analysed(Mask(240, 120, paint(node, head)));
        EXPECT_EQ(std::count(alone.LineDashed.begin(), alone.LineDashed.end(), true), 0) << node << head;
        EXPECT_TRUE(alone.DashedPaths.empty()) << node << head;
    }
}

TEST(DashesTest, SpecksGiveNoDashedLines) {
    // The fixed seed repeats the same specks on each run.
    cv::RNG random(7);
    const TClassShapes shapes = Analysed(Mask(300, 300, [&](cv::Mat& m) {
        for (int k = 0; k < 900; ++k) {
            const cv::Point at(random.uniform(0, 300), random.uniform(0, 300));
            // The upper bound of uniform is exclusive, so the sides are 1 to 3 px.
            cv::rectangle(m, cv::Rect(at, cv::Size(random.uniform(1, 4), random.uniform(1, 4))), 255, cv::FILLED);
        }
    }));
    EXPECT_EQ(std::count(shapes.LineDashed.begin(), shapes.LineDashed.end(), true), 0);
    EXPECT_TRUE(shapes.DashedPaths.empty() && shapes.DashedQuads.empty() && shapes.DashedTriangles.empty());
}

TEST(DashesTest, DashedBoxIsOneDashedQuad) {
    const TClassShapes shapes = Analysed(Mask(240, 180, [](cv::Mat& m) {
        const cv::Point2d corners[] = {{40, 30}, {200, 30}, {200, 150}, {40, 150}};
        // The modulo joins the fourth corner back to the first. As each side has a dash at both
        // ends, two dashes meet at each corner.
        for (int k = 0; k < 4; ++k) Dashed(m, corners[k], corners[(k + 1) % 4], 2, 8, 5);
    }));
    ASSERT_EQ(shapes.DashedQuads.size(), 1u);
    // The four sides must not be reported a second time as lines of their own.
    EXPECT_TRUE(shapes.Lines.empty());
    const TQuad& q = shapes.DashedQuads[0];
    const cv::Point2d found[] = {{double(q.X1), double(q.Y1)}, {double(q.X2), double(q.Y2)}, {double(q.X3), double(q.Y3)},
                                 {double(q.X4), double(q.Y4)}};
    // Each drawn corner looks for its nearest found one, so neither the quad's starting corner nor
    // its direction matters.
    for (const cv::Point2d corner : {cv::Point2d(40, 30), cv::Point2d(200, 30), cv::Point2d(200, 150), cv::Point2d(40, 150)}) {
        double nearest = 1e9;
        for (const cv::Point2d& f : found) nearest = std::min(nearest, cv::norm(f - corner));
        EXPECT_LE(nearest, 3) << corner;
    }
}

}  // namespace
}  // namespace shapetrace::clean
