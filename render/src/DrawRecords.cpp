/*
 * Turns each shape record into pen strokes on a canvas, picking the overload for the record's type
 * through std::visit. Whole-pixel records go straight to lines or an ellipse; sub-pixel ones first
 * become a list of points in Path, which DrawPath rounds and joins. A dashed record goes through
 * Outline and DrawDashes instead, and is drawn solid if it has no outline. SampleCurve and
 * RoundedCorners hold the geometry that Path relies on. DrawShape sets only the pen colour and
 * leaves brush and pen width as it finds them; DrawRecords sets those two once per drawing.
 */
#include "shapetrace/Render.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <variant>

#include "shapetrace/ShapeKinds.h"

namespace shapetrace {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Bounds the points one record is split into, whatever its values.
constexpr int kMaxSteps = 1 << 16;

void DrawSide(TCanvas& canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    canvas.MoveTo(x1, y1);
    canvas.LineTo(x2, y2);
}

// Truncates toward zero; values beyond the int32 range (only possible for
// absurd circles) are clamped so the conversion stays defined.
int32_t TruncToInt(double v) {
    // NaN is the one value unequal to itself. It has to be caught first, because it would fail
    // both range tests below and reach the cast.
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int32_t>(v);
}

void Draw(TCanvas& canvas, const TSegment& s) { DrawSide(canvas, s.X1, s.Y1, s.X2, s.Y2); }

void Draw(TCanvas& canvas, const TTriangle& t) {
    DrawSide(canvas, t.X1, t.Y1, t.X2, t.Y2);
    DrawSide(canvas, t.X1, t.Y1, t.X3, t.Y3);
    DrawSide(canvas, t.X2, t.Y2, t.X3, t.Y3);
}

// The sides run head to tail, so each one starts on the corner that the line before it left
// unpainted, and the last side ends where the first began.
void Draw(TCanvas& canvas, const TQuad& q) {
    DrawSide(canvas, q.X1, q.Y1, q.X2, q.Y2);
    DrawSide(canvas, q.X2, q.Y2, q.X3, q.Y3);
    DrawSide(canvas, q.X3, q.Y3, q.X4, q.Y4);
    DrawSide(canvas, q.X4, q.Y4, q.X1, q.Y1);
}

void Draw(TCanvas& canvas, const TCircle& c) {
    // Bounds formed in double from the float fields, truncated toward zero.
    const double x = c.X, y = c.Y, r = c.R;
    // Truncation works on each bound, not on the centre: x = 10.5 with r = 3 gives 7.5 and 13.5,
    // so the ellipse spans 7 to 13.
    canvas.Ellipse(TruncToInt(x - r), TruncToInt(y - r), TruncToInt(x + r), TruncToInt(y + r));
}

// --- The sub-pixel records, as points joined by lines --------------------------

bool Usable(std::initializer_list<double> values) {
    // Besides NaN and infinity, this turns away magnitudes above 1e7, so the step counts and pixel
    // positions worked out later stay finite. The list holds doubles, which is why callers cast
    // integer fields explicitly.
    for (double v : values)
        if (!std::isfinite(v) || std::fabs(v) > 1e7) return false;
    return true;
}

int Steps(double length, double step) {
    // The count is compared as a double before the cast, so a huge length gives kMaxSteps and
    // never overflows an int. A length of 2.3 at step 1 gives 3, and a length of 0 still gives 1.
    // The length must not be NaN and the step must be positive.
    const double n = std::ceil(length / step);
    return n >= kMaxSteps ? kMaxSteps : std::max(1, static_cast<int>(n));
}

// Points from angle `from` to `to` (degrees) of the ellipse about (cx, cy)
// with semi-axes a, b, the a axis turned by `turn` degrees.
void AppendEllipsePoints(std::vector<TPointF>& out, double cx, double cy, double a, double b, double turn,
                         double from, double to) {
    const double span = (to - from) * kPi / 180;
    // The larger semi-axis times the angle in radians is at least the arc's length, so steps come
    // out no longer than about a pixel. A full circle of radius 10 has 62.8 pixels and gets 63
    // steps, hence 64 points.
    const int n = Steps(std::max(std::fabs(a), std::fabs(b)) * std::fabs(span), 1.0);
    const double c = std::cos(turn * kPi / 180), s = std::sin(turn * kPi / 180);
    // Both ends are included, so a full turn repeats its starting point and closes the outline. A
    // negative span walks the arc backwards, which rounded corners with a negative turn need.
    for (int i = 0; i <= n; ++i) {
        const double t = from * kPi / 180 + span * i / n;
        const double u = a * std::cos(t), v = b * std::sin(t);
        out.push_back({static_cast<float>(cx + u * c - v * s), static_cast<float>(cy + u * s + v * c)});
    }
}

std::vector<TPointF> Path(const TEllipse& e) {
    std::vector<TPointF> out;
    if (Usable({e.X, e.Y, e.A, e.B, e.Angle})) AppendEllipsePoints(out, e.X, e.Y, e.A, e.B, e.Angle, 0, 360);
    return out;
}

std::vector<TPointF> Path(const TArc& a) {
    std::vector<TPointF> out;
    // An arc has to run upwards in angle, so one that crosses zero is given as, say, 350 to 370.
    // More than a full turn is cut to one: 10 to 400 is drawn as 10 to 370.
    if (Usable({a.X, a.Y, a.R, a.Start, a.End}) && a.End > a.Start)
        AppendEllipsePoints(out, a.X, a.Y, a.R, a.R, 0, a.Start, std::min(double{a.End}, a.Start + 360.0));
    return out;
}

std::vector<TPointF> Path(const TRoundedQuad& q) {
    std::vector<TPointF> out;
    if (!Usable({double(q.Corners.X1), double(q.Corners.Y1), double(q.Corners.X3), double(q.Corners.Y3), q.Radius}))
        return out;
    // Only the corner arcs add points. The straight sides appear when the last point of one corner
    // is joined to the first point of the next, so the corners must stay in outline order.
    for (const TRoundedCorner& c : RoundedCorners(q)) {
        // The arc's starting angle is read back from where In lies about the centre; sweeping by
        // Turn from there ends at Out.
        const double from = std::atan2(c.In.Y - c.Centre.Y, c.In.X - c.Centre.X) * 180 / kPi;
        AppendEllipsePoints(out, c.Centre.X, c.Centre.Y, c.Radius, c.Radius, 0, from, from + c.Turn);
    }
    if (!out.empty()) out.push_back(out.front());
    return out;
}

std::vector<TPointF> Path(const TCurve& c) { return SampleCurve(c); }

std::vector<TPointF> Path(const TPolyline& p) {
    std::vector<TPointF> out = p.Points;
    if (p.Closed && !out.empty()) out.push_back(out.front());
    return out;
}

// Halves go up on both sides of zero (2.5 to 3, -2.5 to -2), so moving a shape by whole pixels
// does not change how it rounds.
int32_t Nearest(double v) { return TruncToInt(std::floor(v + 0.5)); }

template <typename R>
void DrawPath(TCanvas& canvas, const R& record) {
    const std::vector<TPointF> points = Path(record);
    if (points.empty()) return;
    canvas.MoveTo(Nearest(points[0].X), Nearest(points[0].Y));
    for (size_t i = 1; i < points.size(); ++i) {
        const int32_t x = Nearest(points[i].X), y = Nearest(points[i].Y);
        // Neighbouring points often round to the same pixel; those are skipped, so no line of zero
        // length is asked for.
        if (x != canvas.PenX() || y != canvas.PenY()) canvas.LineTo(x, y);
    }
}

void Draw(TCanvas& canvas, const TEllipse& e) { DrawPath(canvas, e); }
void Draw(TCanvas& canvas, const TArc& a) { DrawPath(canvas, a); }
void Draw(TCanvas& canvas, const TRoundedQuad& q) {
    // Without a positive radius the box is a plain quadrilateral and takes the whole-pixel route.
    if (q.Radius > 0)
        DrawPath(canvas, q);
    else
        Draw(canvas, q.Corners);
}
void Draw(TCanvas& canvas, const TCurve& c) { DrawPath(canvas, c); }
void Draw(TCanvas& canvas, const TPolyline& p) { DrawPath(canvas, p); }
void Draw(TCanvas& canvas, const TText& t) { Draw(canvas, t.Box); }

// The outline a record draws as points joined by lines (a closed one
// repeats its first point); none for a circle or text.
std::vector<TPointF> Outline(const TSegment& s) { return {{float(s.X1), float(s.Y1)}, {float(s.X2), float(s.Y2)}}; }
std::vector<TPointF> Outline(const TTriangle& t) {
    return {{float(t.X1), float(t.Y1)}, {float(t.X2), float(t.Y2)}, {float(t.X3), float(t.Y3)}, {float(t.X1), float(t.Y1)}};
}
std::vector<TPointF> Outline(const TQuad& q) {
    return {{float(q.X1), float(q.Y1)}, {float(q.X2), float(q.Y2)}, {float(q.X3), float(q.Y3)}, {float(q.X4), float(q.Y4)},
            {float(q.X1), float(q.Y1)}};
}
std::vector<TPointF> Outline(const TRoundedQuad& q) { return q.Radius > 0 ? Path(q) : Outline(q.Corners); }
std::vector<TPointF> Outline(const TPolyline& p) { return Path(p); }
std::vector<TPointF> Outline(const TEllipse& e) { return Path(e); }
std::vector<TPointF> Outline(const TArc& a) { return Path(a); }
std::vector<TPointF> Outline(const TCurve& c) { return Path(c); }
// An empty outline makes DrawShape fall back to solid drawing, even for a dashed record.
std::vector<TPointF> Outline(const TCircle&) { return {}; }
std::vector<TPointF> Outline(const TText&) { return {}; }

// The outline in dashes of kDash units with gaps of kDashGap between them,
// as the SVG export draws a dashed shape.
void DrawDashes(TCanvas& canvas, const std::vector<TPointF>& points) {
    constexpr double kDash = 6, kDashGap = 4;
    // The phase carries over from one segment to the next, so the pattern runs on round corners
    // and along outlines made of very short pieces.
    double phase = 0;  // how far into the current dash (or, past kDash, its gap)
    for (size_t i = 1; i < points.size(); ++i) {
        const double x0 = points[i - 1].X, y0 = points[i - 1].Y, x1 = points[i].X, y1 = points[i].Y;
        const double length = std::hypot(x1 - x0, y1 - y0);
        if (!Usable({x0, y0, x1, y1, length})) return;
        for (double t = 0; t < length;) {
            // Each step ends at the segment's end or at the next change between dash and gap,
            // whichever is nearer. A first segment of length 8 gives a dash of 6 and 2 units of
            // gap; the next segment begins with the 2 units of gap still due.
            const double step = std::min(length - t, phase < kDash ? kDash - phase : kDash + kDashGap - phase);
            if (phase < kDash) {
                canvas.MoveTo(Nearest(x0 + (x1 - x0) * t / length), Nearest(y0 + (y1 - y0) * t / length));
                canvas.LineTo(Nearest(x0 + (x1 - x0) * (t + step) / length), Nearest(y0 + (y1 - y0) * (t + step) / length));
            }
            t += step;
            phase = std::fmod(phase + step, kDash + kDashGap);
        }
    }
}

}  // namespace

std::vector<TPointF> SampleCurve(const TCurve& curve, double step) {
    const std::vector<TPointF>& p = curve.Points;
    // Consecutive cubic pieces share an end point, so valid sizes are 4, 7, 10 and so on. The size
    // test comes first, as size() - 1 would wrap round on an empty list.
    if (p.size() < 4 || (p.size() - 1) % 3 != 0) return p;
    std::vector<TPointF> out{p[0]};
    for (size_t i = 0; i + 3 < p.size(); i += 3) {
        const TPointF &a = p[i], &b = p[i + 1], &c = p[i + 2], &d = p[i + 3];
        double hull = 0;
        // The path through the four control points is never shorter than the curve itself, so its
        // length is a cheap upper bound for choosing the step count.
        for (auto [u, v] : {std::pair{a, b}, {b, c}, {c, d}}) hull += std::hypot(double{v.X} - u.X, double{v.Y} - u.Y);
        const int n = Usable({hull}) ? Steps(hull, step > 0 ? step : 1.0) : 1;
        // The loop leaves out both ends: the start is already in the list from the piece before,
        // and the end is added below exactly as given, free of rounding from the weights.
        for (int k = 1; k < n; ++k) {
            const double t = double(k) / n, s = 1 - t;
            // Cubic Bezier weights, which add up to 1; halfway along they are 1/8, 3/8, 3/8 and
            // 1/8.
            const double wa = s * s * s, wb = 3 * s * s * t, wc = 3 * s * t * t, wd = t * t * t;
            out.push_back({static_cast<float>(wa * a.X + wb * b.X + wc * c.X + wd * d.X),
                           static_cast<float>(wa * a.Y + wb * b.Y + wc * c.Y + wd * d.Y)});
        }
        out.push_back(d);
    }
    return out;
}

std::array<TRoundedCorner, 4> RoundedCorners(const TRoundedQuad& box) {
    const TQuad& q = box.Corners;
    const double xs[4] = {double(q.X1), double(q.X2), double(q.X3), double(q.X4)};
    const double ys[4] = {double(q.Y1), double(q.Y2), double(q.Y3), double(q.Y4)};
    const auto side = [&](int i) { return std::hypot(xs[(i + 1) % 4] - xs[i], ys[(i + 1) % 4] - ys[i]); };
    std::array<TRoundedCorner, 4> corners{};
    for (int i = 0; i < 4; ++i) {
        const int before = (i + 3) % 4, after = (i + 1) % 4;
        const double inLength = side(before), outLength = side(i);
        TRoundedCorner& c = corners[static_cast<size_t>(i)];
        // Starts as a sharp corner with zero turn and radius. It stays so where a side has no
        // length or the outline runs straight on, and then adds only the corner point itself.
        c.In = c.Out = c.Centre = {static_cast<float>(xs[i]), static_cast<float>(ys[i])};
        if (inLength == 0 || outLength == 0) continue;
        const double ix = (xs[i] - xs[before]) / inLength, iy = (ys[i] - ys[before]) / inLength;
        const double ox = (xs[after] - xs[i]) / outLength, oy = (ys[after] - ys[i]) / outLength;
        // The signed angle between the two unit directions, from their cross and dot products:
        // arriving along +x and leaving along +y gives +90 degrees.
        const double turn = std::atan2(ix * oy - iy * ox, ix * ox + iy * oy);
        const double half = std::tan(std::fabs(turn) / 2);
        // With next to no turn there is nothing to round, and the division by half below would
        // blow up.
        if (half < 1e-9) continue;
        // Where two corners share a side, each may take half of it.
        const double room = std::min(inLength, outLength) / 2;
        // The arc touches each side at radius * tan(turn / 2) from the corner. In a 20 by 10 box
        // with radius 8 that would be 8, but the short side leaves room for 5, so the radius also
        // becomes 5.
        const double tangent = std::min(std::max(0.0, double{box.Radius}) * half, room);
        const double radius = tangent / half;
        const double sign = turn > 0 ? 1 : -1;
        c.In = {static_cast<float>(xs[i] - ix * tangent), static_cast<float>(ys[i] - iy * tangent)};
        c.Out = {static_cast<float>(xs[i] + ox * tangent), static_cast<float>(ys[i] + oy * tangent)};
        // The centre lies off the arriving side, on the side the outline turns to.
        c.Centre = {static_cast<float>(c.In.X - sign * iy * radius), static_cast<float>(c.In.Y + sign * ix * radius)};
        c.Turn = turn * 180 / kPi;
        c.Radius = radius;
    }
    return corners;
}

std::vector<TPointF> OutlinePoints(const TDrawnShape& shape) {
    return std::visit(
        [](const auto& r) -> std::vector<TPointF> {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, TRoundedQuad>) {
                // A box with no radius still returns its closed outline here, whereas a plain
                // quadrilateral record returns none.
                if (r.Radius > 0) return Path(r);
                const TQuad& q = r.Corners;
                return {{float(q.X1), float(q.Y1)}, {float(q.X2), float(q.Y2)}, {float(q.X3), float(q.Y3)},
                        {float(q.X4), float(q.Y4)}, {float(q.X1), float(q.Y1)}};
            } else if constexpr (requires { Path(r); }) {
                return Path(r);
            } else {
                // Reached by record types that have no Path overload; adding such an overload is
                // enough to make a type return points.
                return {};
            }
        },
        shape.Record);
}

void DrawShape(TCanvas& canvas, const TDrawnShape& shape, TColor pen) {
    canvas.PenColor = pen;
    if (shape.Dashed) {
        const std::vector<TPointF> outline = std::visit([](const auto& record) { return Outline(record); }, shape.Record);
        // Circles, text and records whose path came out empty carry on to the solid drawing below.
        if (!outline.empty()) return DrawDashes(canvas, outline);
    }
    std::visit([&canvas](const auto& record) { Draw(canvas, record); }, shape.Record);
}

void DrawShape(TCanvas& canvas, const TDrawnShape& shape) { DrawShape(canvas, shape, KindInfo(shape.Kind).Pen); }

void DrawRecords(TBitmap& drawing, const TList<TDrawnShape>& shapes, int32_t first) {
    TCanvas canvas(drawing);
    canvas.BrushColor = clWhite;
    canvas.PenWidth = 1;
    // Later records paint over earlier ones, so the list order decides what stays visible.
    for (int32_t i = first; i < shapes.Count(); ++i) DrawShape(canvas, shapes[i]);
}

void DrawRecords(TBitmap& drawing, const TList<TDrawnShape>& shapes, const std::vector<TColor>& regionPens) {
    TCanvas canvas(drawing);
    canvas.BrushColor = clWhite;
    canvas.PenWidth = 1;
    for (const TDrawnShape& shape : shapes) {
        // With three pens, regions 0 to 2 use their own, while -1 or 3 falls back to the kind's
        // colour.
        const bool known = shape.Region >= 0 && static_cast<size_t>(shape.Region) < regionPens.size();
        DrawShape(canvas, shape, known ? regionPens[static_cast<size_t>(shape.Region)] : KindInfo(shape.Kind).Pen);
    }
}

}  // namespace shapetrace
