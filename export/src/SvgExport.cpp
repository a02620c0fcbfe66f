/*
 * Writes an analysis as an SVG 1.1 document whose strokes follow the pixels of the drawn bitmap.
 * ExportSvg writes the header, a white background and one group for each run of consecutive shapes
 * with the same region. AppendShape then turns each record into an element, using helpers that
 * build its points, path or transform. One unit is one pixel, so integer pixel coordinates are
 * moved by half a unit to reach pixel centres. Shapes keep the order of the analysis, and later
 * ones paint over earlier ones.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <variant>

#include "Numbers.h"
#include "shapetrace/Export.h"
#include "shapetrace/ShapeKinds.h"

namespace shapetrace {

namespace {

using detail::Fixed;

struct TSvgPoint {
    double X, Y;
};

// Pixel x covers the span from x to x + 1, so its centre lies at x + 0.5. The sum is done in
// double and cannot overflow int32_t.
TSvgPoint Centre(int32_t x, int32_t y) { return {x + 0.5, y + 0.5}; }

// The bitmap's line rule paints one pixel per step along the major axis,
// from the start pixel up to but excluding the end pixel. Between pixel
// centres, a 1-wide butt-capped stroke shifted back by half a step along
// the line covers exactly those steps: for horizontal and vertical lines it
// covers precisely the painted pixels.
struct TStroke {
    TSvgPoint From, To;
};

// Shifts both ends back by half a step. From (2, 5) to (6, 5) there are 4 steps, so the stroke
// runs from x = 2 to x = 6 at y = 5.5 and covers pixels 2 to 5, without the end pixel.
TStroke LineStroke(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    // Widened to 64 bits first, since the difference of two int32_t values can overflow 32 bits.
    const int64_t dx = int64_t{x2} - x1;
    const int64_t dy = int64_t{y2} - y1;
    const int64_t steps = std::max(std::llabs(dx), std::llabs(dy));
    TSvgPoint from = Centre(x1, y1), to = Centre(x2, y2);
    // Equal ends would divide by zero below. A line without length paints nothing with butt caps,
    // which matches the rule that the end pixel is excluded.
    if (steps == 0) return {from, from};
    const double sx = 0.5 * static_cast<double>(dx) / static_cast<double>(steps);
    const double sy = 0.5 * static_cast<double>(dy) / static_cast<double>(steps);
    from.X -= sx;
    from.Y -= sy;
    to.X -= sx;
    to.Y -= sy;
    return {from, to};
}

std::string PointList(std::initializer_list<TSvgPoint> points) {
    std::string text;
    for (const TSvgPoint& p : points) {
        if (!text.empty()) text += ' ';
        text += Fixed(p.X) + ',' + Fixed(p.Y);
    }
    return text;
}

constexpr double kPi = 3.14159265358979323846;

// The sub-pixel records: pixel (x, y)'s centre is at (x + 0.5, y + 0.5).
std::string At(float x, float y) { return Fixed(x + 0.5f) + ',' + Fixed(y + 0.5f); }

// SVG numbers cannot be NaN or infinite, so 0 is written in their place and the attribute still
// parses.
std::string Finite(double v) { return std::isfinite(v) ? Fixed(v) : std::string("0"); }

// Returns a whole attribute with its leading space, or nothing when no turn is needed. The centre
// must be the already shifted one used for the ellipse, or the shape would swing around another
// point.
std::string Rotation(float angle, float cx, float cy) {
    if (angle == 0 || !std::isfinite(angle)) return {};
    return " transform=\"rotate(" + Fixed(angle) + ' ' + Fixed(cx) + ' ' + Fixed(cy) + ")\"";
}

// Builds path data for an arc from Start to End in degrees. As y grows downwards, increasing
// angles run clockwise on screen, which is why the sweep flag is 1 throughout.
std::string ArcPath(const TArc& a) {
    // Anything beyond a full turn is cut to 360, so 0 to 400 is drawn as a whole circle.
    const double span = std::min(double{a.End} - a.Start, 360.0);
    // Written as a negated comparison so that NaN lands here too. A lone move paints nothing but
    // leaves the path valid.
    if (!(span > 0) || !std::isfinite(span)) return "M " + At(a.X, a.Y);
    const auto point = [&a](double degrees) {
        // Quarter turns exactly, so that arcs of boxes end on whole values.
        double c, s;
        const double turns = degrees / 90;
        if (turns == std::floor(turns)) {
            // Brings negative turns into 0 to 3: -90 degrees is turn -1, which becomes 3 and
            // points to the top of the circle. Computed cosines would leave tiny remainders
            // instead of 0.
            const int quarter = static_cast<int>(std::fmod(std::fmod(turns, 4.0) + 4.0, 4.0));
            c = quarter == 0 ? 1 : quarter == 2 ? -1 : 0;
            s = quarter == 1 ? 1 : quarter == 3 ? -1 : 0;
        } else {
            c = std::cos(degrees * kPi / 180);
            s = std::sin(degrees * kPi / 180);
        }
        return Finite(a.X + 0.5 + a.R * c) + ',' + Finite(a.Y + 0.5 + a.R * s);
    };
    const std::string r = Fixed(std::fabs(a.R)) + ',' + Fixed(std::fabs(a.R));
    // A whole circle is two half arcs: one arc cannot end where it starts.
    if (span >= 360)
        return "M " + point(a.Start) + " A " + r + " 0 0,1 " + point(a.Start + 180) + " A " + r + " 0 0,1 " +
               point(a.Start);
    // The large-arc flag picks the longer way round: from 0 to 270 degrees the span is 270, so it
    // is 1; for a span of 90 it is 0.
    return "M " + point(a.Start) + " A " + r + " 0 " + (span > 180 ? "1" : "0") + ",1 " + point(a.Start + span);
}

std::string CurvePath(const TCurve& c) {
    std::string d;
    // Cubic segments share end points, so a chain has 1 + 3n points: 4, 7, 10 and so on. Other
    // counts are joined with straight lines.
    const bool chain = c.Points.size() >= 4 && (c.Points.size() - 1) % 3 == 0;
    for (size_t i = 0; i < c.Points.size(); ++i) {
        // With 7 points this gives M p0 C p1 p2 p3 C p4 p5 p6: each C takes two control points and
        // an end point.
        if (i == 0) d += "M ";
        else if (!chain) d += " L ";
        else if (i % 3 == 1) d += " C ";
        else d += ' ';
        d += At(c.Points[i].X, c.Points[i].Y);
    }
    return d;
}

std::string PointsF(const std::vector<TPointF>& points) {
    std::string text;
    for (const TPointF& p : points) {
        if (!text.empty()) text += ' ';
        text += At(p.X, p.Y);
    }
    return text;
}

void AppendQuad(std::string& out, const TQuad& r, const std::string& stroke) {
    // Every corner starts one side, so the closed outline through
    // the four corner pixels is painted completely; round joins
    // cover a corner pixel even where the outline turns back.
    out += "<polygon points=\"" +
           PointList({Centre(r.X1, r.Y1), Centre(r.X2, r.Y2), Centre(r.X3, r.Y3), Centre(r.X4, r.Y4)}) + '"' + stroke;
}

// A rounded box as the rectangle on corners 1, 2 and 3, turned with side 1-2.
void AppendRoundedBox(std::string& out, const TRoundedQuad& r, const std::string& stroke) {
    const TQuad& q = r.Corners;
    // Side 1-2 gives the width, side 2-3 the height, and the middle of diagonal 1-3 the centre.
    // Corners (0, 0), (10, 0) and (10, 4) give 10 by 4 around (5.5, 2.5), so the rectangle starts
    // at (0.5, 0.5).
    const double w = std::hypot(double(q.X2) - q.X1, double(q.Y2) - q.Y1);
    const double h = std::hypot(double(q.X3) - q.X2, double(q.Y3) - q.Y2);
    const double cx = (double(q.X1) + q.X3) / 2 + 0.5, cy = (double(q.Y1) + q.Y3) / 2 + 0.5;
    const double angle = std::atan2(double(q.Y2) - q.Y1, double(q.X2) - q.X1) * 180 / kPi;
    // Limited to half the shorter side, where the corner arcs meet: a radius of 9 on a 10 by 4 box
    // becomes 2.
    const double radius = std::min({double{r.Radius}, w / 2, h / 2});
    out += "<rect x=\"" + Finite(cx - w / 2) + "\" y=\"" + Finite(cy - h / 2) + "\" width=\"" + Finite(w) +
           "\" height=\"" + Finite(h) + "\" rx=\"" + Finite(radius) + '"';
    // The rectangle is written upright and turned about its own centre, so x and y above stay
    // those of the unturned box.
    if (angle != 0) out += " transform=\"rotate(" + Finite(angle) + ' ' + Finite(cx) + ' ' + Finite(cy) + ")\"";
    out += stroke;
}

// Text for an SVG element's content: markup characters as entities.
std::string XmlText(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& word : words)
        for (const char c : (out.empty() ? "" : " ") + word) {
            // Control characters match no branch and are dropped, as XML 1.0 forbids most of them.
            // The unsigned comparison keeps UTF-8 bytes.
            if (c == '<') out += "&lt;";
            else if (c == '>') out += "&gt;";
            else if (c == '&') out += "&amp;";
            else if (static_cast<unsigned char>(c) >= 0x20) out += c;
        }
    return out;
}

// A text block as its box, and its words (where read) written inside it
// at the box's height.
void AppendText(std::string& out, const TText& t, const std::string& stroke, TColor pen) {
    AppendQuad(out, t.Box, stroke);
    if (t.Words.empty()) return;
    const TQuad& q = t.Box;
    // The text is placed in the upright bounds of the box, so a slanted box still gets horizontal
    // words.
    const int32_t left = std::min({q.X1, q.X2, q.X3, q.X4}), right = std::max({q.X1, q.X2, q.X3, q.X4});
    const int32_t top = std::min({q.Y1, q.Y2, q.Y3, q.Y4}), bottom = std::max({q.Y1, q.Y2, q.Y3, q.Y4});
    // Both edge rows count: top 10 and bottom 29 give a height of 20. The baseline is then 30 - 4
    // = 26, which leaves a fifth of the height for descenders.
    const int32_t height = bottom - top + 1;
    out += "<text x=\"" + std::to_string(left) + "\" y=\"" + Fixed(bottom + 1 - 0.2 * height) + "\" font-size=\"" +
           std::to_string(height) + "\" textLength=\"" + std::to_string(right - left + 1) +
           "\" font-family=\"sans-serif\" stroke=\"none\" fill=\"" + HexColor(pen) + "\">" + XmlText(t.Words) +
           "</text>\n";
}

void AppendShape(std::string& out, const TDrawnShape& shape, TColor pen) {
    // Ends with the closing "/>", so it must be the last thing appended to an element, after the
    // quote of the preceding attribute.
    const std::string stroke = std::string(shape.Dashed ? " stroke-dasharray=\"6 4\"" : "") + " stroke=\"" +
                               HexColor(pen) + "\"/>\n";
    std::visit(
        [&](const auto& r) {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, TSegment>) {
                const TStroke s = LineStroke(r.X1, r.Y1, r.X2, r.Y2);
                out += "<line x1=\"" + Fixed(s.From.X) + "\" y1=\"" + Fixed(s.From.Y) + "\" x2=\"" +
                       Fixed(s.To.X) + "\" y2=\"" + Fixed(s.To.Y) + '"' + stroke;
            } else if constexpr (std::is_same_v<R, TTriangle>) {
                // Sides 1-2, 1-3 and 2-3: corner 3 ends two sides and is
                // painted by none, so the outline runs from the end of side
                // 1-3 through corners 1 and 2 to the end of side 2-3.
                const TStroke side13 = LineStroke(r.X1, r.Y1, r.X3, r.Y3);
                const TStroke side23 = LineStroke(r.X2, r.Y2, r.X3, r.Y3);
                out += "<polyline points=\"" +
                       PointList({side13.To, Centre(r.X1, r.Y1), Centre(r.X2, r.Y2), side23.To}) + '"' + stroke;
            } else if constexpr (std::is_same_v<R, TQuad>) {
                AppendQuad(out, r, stroke);
            } else if constexpr (std::is_same_v<R, TEllipse>) {
                const float cx = r.X + 0.5f, cy = r.Y + 0.5f;
                out += "<ellipse cx=\"" + Fixed(cx) + "\" cy=\"" + Fixed(cy) + "\" rx=\"" + Fixed(std::fabs(r.A)) +
                       "\" ry=\"" + Fixed(std::fabs(r.B)) + '"' + Rotation(r.Angle, cx, cy) + stroke;
            } else if constexpr (std::is_same_v<R, TArc>) {
                out += "<path d=\"" + ArcPath(r) + '"' + stroke;
            } else if constexpr (std::is_same_v<R, TRoundedQuad>) {
                // Also false for a NaN radius, which then falls back to the plain outline.
                if (r.Radius > 0)
                    AppendRoundedBox(out, r, stroke);
                else
                    AppendQuad(out, r.Corners, stroke);
            } else if constexpr (std::is_same_v<R, TCurve>) {
                out += "<path d=\"" + CurvePath(r) + '"' + stroke;
            } else if constexpr (std::is_same_v<R, TPolyline>) {
                out += std::string(r.Closed ? "<polygon" : "<polyline") + " points=\"" + PointsF(r.Points) + '"' +
                       stroke;
            } else if constexpr (std::is_same_v<R, TText>) {
                AppendText(out, r, stroke, pen);
            } else {
                // The ellipse fills its bounding pixels left..right-1 and
                // top..bottom-1, bounds truncated toward zero.
                const double left = std::trunc(static_cast<double>(r.X) - static_cast<double>(r.R));
                const double top = std::trunc(static_cast<double>(r.Y) - static_cast<double>(r.R));
                const double right = std::trunc(static_cast<double>(r.X) + static_cast<double>(r.R));
                const double bottom = std::trunc(static_cast<double>(r.Y) + static_cast<double>(r.R));
                // The outline's centre line lies half a unit inside the bounds on each side.
                // Bounds less than a pixel apart would give a negative radius, so 0 is the floor.
                const double rx = std::max(0.0, (std::fabs(right - left) - 1) / 2);
                const double ry = std::max(0.0, (std::fabs(bottom - top) - 1) / 2);
                const auto number = [](double v) { return std::isfinite(v) ? Fixed(v) : std::string("0"); };
                // The white fill overrides the root's fill="none", so a circle hides whatever was
                // drawn before it.
                out += "<ellipse cx=\"" + number((left + right) / 2) + "\" cy=\"" + number((top + bottom) / 2) +
                       "\" rx=\"" + number(rx) + "\" ry=\"" + number(ry) + "\" fill=\"" + HexColor(clWhite) +
                       '"' + stroke;
            }
        },
        shape.Record);
}

}  // namespace

std::string ExportSvg(const TAnalysis& analysis) {
    // Negative sizes are raised to 0, as SVG does not allow them.
    const std::string w = std::to_string(std::max(analysis.Width, 0));
    const std::string h = std::to_string(std::max(analysis.Height, 0));
    std::string out;
    out.reserve(1024 + static_cast<size_t>(analysis.Shapes.Count()) * 96);
    // The internal subset declares the two data attributes used on groups, which the SVG 1.1 DTD
    // does not define.
    out +=
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
        "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\" [\n"
        "<!ATTLIST g data-region CDATA #IMPLIED data-seed-color CDATA #IMPLIED>\n"
        "]>\n";
    // Elements inherit the fill, stroke width, caps and joins set here, so the shape writers add
    // little more than a colour. The pixel coverage worked out in LineStroke depends on the width
    // of 1 and the butt caps.
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + w + "\" height=\"" + h +
           "\" viewBox=\"0 0 " + w + ' ' + h +
           "\" fill=\"none\" stroke-width=\"1\" stroke-linecap=\"butt\" stroke-linejoin=\"round\" "
           "shape-rendering=\"crispEdges\">\n";
    out += "<rect x=\"0\" y=\"0\" width=\"" + w + "\" height=\"" + h + "\" fill=\"" + HexColor(clWhite) + "\"/>\n";

    bool open = false;
    int32_t region = 0;
    for (const TDrawnShape& shape : analysis.Shapes) {
        // The open flag is needed because region starts at 0, which is also a real index. Regions
        // 0, 0, 1, 0 give three groups: shapes are not gathered by region, as that would change
        // the painting order.
        if (!open || shape.Region != region) {
            if (open) out += "</g>\n";
            region = shape.Region;
            open = true;
            out += "<g data-region=\"" + std::to_string(region) + '"';
            // A region index outside the list still gets its group, but without a seed colour.
            if (region >= 0 && static_cast<size_t>(region) < analysis.Regions.size())
                out += " data-seed-color=\"" + HexColor(analysis.Regions[static_cast<size_t>(region)].SeedColor) + '"';
            out += ">\n";
        }
        AppendShape(out, shape, ShapePen(analysis, shape));
    }
    // Closes the last group; with no shapes none was opened.
    if (open) out += "</g>\n";
    out += "</svg>\n";
    return out;
}

}  // namespace shapetrace
