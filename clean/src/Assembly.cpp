// Assembly: shapes recorded when they lie on the class's ink, line ends
// moved onto the shapes they touch, and lines joined across what cut them.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include <opencv2/imgproc.hpp>

#include "CleanParts.h"

namespace shapetrace::clean {

TClassWork::TClassWork(const cv::Mat& mask, const cv::Mat& ink, const std::stop_token& stop)
    : mask_(mask), ink_(ink), stop_(stop) {
    constexpr int side = 2 * kNearInk + 1;
    cv::dilate(mask_, near_, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(side, side)));
}

bool TClassWork::OnInk(cv::Point2d a, cv::Point2d b, double share, bool anyInk) const {
    const double length = cv::norm(b - a);
    const int steps = std::max(1, static_cast<int>(std::ceil(length)));
    int on = 0;
    for (int i = 0; i <= steps; ++i) {
        const cv::Point2d p = a + (b - a) * (static_cast<double>(i) / steps);
        const int x = static_cast<int>(std::lround(p.x)), y = static_cast<int>(std::lround(p.y));
        if (x >= 0 && y >= 0 && x < near_.cols && y < near_.rows &&
            (near_.at<uint8_t>(y, x) || (anyInk && !ink_.empty() && ink_.at<uint8_t>(y, x))))
            ++on;
    }
    return on >= share * (steps + 1);
}

cv::Mat TClassWork::Bridged(const cv::Mat& bits, cv::Point offset) const {
    if (ink_.empty()) return bits;
    // The part's box within the picture (its padding may reach beyond).
    const cv::Rect box = cv::Rect(offset, bits.size()) & cv::Rect(0, 0, ink_.cols, ink_.rows);
    if (box.empty()) return bits;
    const cv::Mat near = CloseNear(bits, kBridge);
    cv::Mat bridged = bits.clone();
    const cv::Rect local(box.tl() - offset, box.size());
    cv::Mat other = ink_(box) != 0;
    other &= near(local);
    bridged(local) |= other;
    return bridged;
}

bool TClassWork::NearOtherInk(cv::Point p, int reach) const {
    if (ink_.empty()) return false;
    for (int y = std::max(0, p.y - reach); y <= std::min(ink_.rows - 1, p.y + reach); ++y)
        for (int x = std::max(0, p.x - reach); x <= std::min(ink_.cols - 1, p.x + reach); ++x)
            if (ink_.at<uint8_t>(y, x) && !mask_.at<uint8_t>(y, x)) return true;
    return false;
}

bool TClassWork::Inside(const cv::Point2d& p) const {
    return p.x >= -0.5 && p.y >= -0.5 && p.x <= near_.cols - 0.5 && p.y <= near_.rows - 0.5;
}

cv::Point TClassWork::Pixel(const cv::Point2d& p) const {
    return {std::clamp(static_cast<int>(std::lround(p.x)), 0, near_.cols - 1),
            std::clamp(static_cast<int>(std::lround(p.y)), 0, near_.rows - 1)};
}

bool TClassWork::Record(const TFit& fit, double share) {
    if (fit.Kind == TFit::Circle) {
        const double r = fit.Radius;
        int on = 0;
        for (int i = 0; i < kCircleSamples; ++i) {
            const double a = 2 * CV_PI * i / kCircleSamples;
            const cv::Point2d p = fit.Centre + r * cv::Point2d(std::cos(a), std::sin(a));
            const int x = static_cast<int>(std::lround(p.x)), y = static_cast<int>(std::lround(p.y));
            if (x >= 0 && y >= 0 && x < near_.cols && y < near_.rows && near_.at<uint8_t>(y, x)) ++on;
        }
        if (on < kOnInk * kCircleSamples || !Inside(fit.Centre)) return false;
        Shapes.Circles.push_back({static_cast<float>(fit.Centre.x), static_cast<float>(fit.Centre.y), static_cast<float>(r)});
        return true;
    }
    if (fit.Kind == TFit::Ellipse) {
        int on = 0;
        for (int i = 0; i < kCircleSamples; ++i) {
            const cv::Point2d p = EllipsePoint(fit, 2 * CV_PI * i / kCircleSamples);
            const int x = static_cast<int>(std::lround(p.x)), y = static_cast<int>(std::lround(p.y));
            if (x >= 0 && y >= 0 && x < near_.cols && y < near_.rows && near_.at<uint8_t>(y, x)) ++on;
        }
        if (on < kOnInk * kCircleSamples || !Inside(fit.Centre)) return false;
        Shapes.Ellipses.push_back({static_cast<float>(fit.Centre.x), static_cast<float>(fit.Centre.y),
                                   static_cast<float>(fit.Radius), static_cast<float>(fit.Minor),
                                   static_cast<float>(fit.Angle)});
        return true;
    }
    const auto& c = fit.Corners;
    for (size_t k = 0; k < c.size(); ++k)
        if (!Inside(c[k]) || (fit.CornerRadius <= 0 && !OnInk(c[k], c[(k + 1) % c.size()], share))) return false;
    // A rounded box's sides leave the lines to its corners before them: its
    // own outline, a point about every pixel, lies on the ink.
    if (fit.CornerRadius > 0) {
        const std::vector<cv::Point2d> outline = RoundedOutline(fit);
        int on = 0, all = 0;
        for (size_t k = 0; k < outline.size(); ++k) {
            const cv::Point2d a = outline[k], b = outline[(k + 1) % outline.size()];
            const int steps = std::max(1, static_cast<int>(std::ceil(cv::norm(b - a))));
            for (int i = 0; i < steps; ++i, ++all) {
                const cv::Point q = Pixel(a + (b - a) * (static_cast<double>(i) / steps));
                on += near_.at<uint8_t>(q.y, q.x) != 0;
            }
        }
        if (on < share * all) return false;
    }
    std::vector<cv::Point> p;
    for (const auto& q : c) p.push_back(Pixel(q));
    std::vector<cv::Point2d> rounded(p.begin(), p.end());
    if (PolygonArea(rounded) < kMinRecordedArea) return false;
    if (p.size() == 3)
        Shapes.Triangles.push_back({p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y});
    else {
        Shapes.Quads.push_back({p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y, p[3].x, p[3].y});
        Shapes.QuadRadii.push_back(static_cast<float>(fit.CornerRadius));
    }
    return true;
}

std::vector<TStrokeChain> JoinStrokes(std::vector<TSegment>& strokes, const std::vector<std::vector<cv::Point>>& trails) {
    std::vector<TStrokeChain> joined;
    std::vector<TSegment> alone;
    for (size_t i = 0; i < strokes.size();) {
        size_t end = i + 1;
        while (end < strokes.size() && strokes[end].X1 == strokes[end - 1].X2 && strokes[end].Y1 == strokes[end - 1].Y2)
            ++end;
        if (end - i == 1) {
            alone.push_back(strokes[i]);
        } else {
            TStrokeChain chain;
            chain.Ends.emplace_back(strokes[i].X1, strokes[i].Y1);
            chain.Points.push_back(chain.Ends.back());
            for (size_t k = i; k < end; ++k) {
                const cv::Point to(strokes[k].X2, strokes[k].Y2);
                chain.Ends.push_back(to);
                // The trail's inner points, when it runs from this piece's
                // start to its end (a piece recorded without one has none).
                if (k < trails.size() && trails[k].size() > 2 && trails[k].front() == chain.Points.back() && trails[k].back() == to)
                    chain.Points.insert(chain.Points.end(), trails[k].begin() + 1, trails[k].end() - 1);
                chain.Points.push_back(to);
            }
            if (chain.Ends.size() > 3 && chain.Ends.back() == chain.Ends.front()) {
                chain.Ends.pop_back();
                chain.Points.pop_back();
                chain.Closed = true;
            }
            joined.push_back(std::move(chain));
        }
        i = end;
    }
    strokes = std::move(alone);
    return joined;
}

void TClassWork::RecordLine(cv::Point a, cv::Point b) {
    if (a != b) Shapes.Lines.push_back({a.x, a.y, b.x, b.y});
}

void TClassWork::RecordStroke(const std::vector<cv::Point>& points) {
    double run = 0;
    size_t from = 0;
    for (size_t i = 1; i < points.size(); ++i) {
        run += cv::norm(points[i] - points[i - 1]);
        if (run >= kStrokePiece || i + 1 == points.size()) {
            if (points[from] != points[i]) {
                // Trails are kept in step with the pieces, from the first piece on.
                Shapes.StrokeTrails.resize(Shapes.Strokes.size());
                Shapes.Strokes.push_back({points[from].x, points[from].y, points[i].x, points[i].y});
                Shapes.StrokeTrails.emplace_back(points.begin() + static_cast<long>(from), points.begin() + static_cast<long>(i) + 1);
            }
            from = i;
            run = 0;
        }
    }
}

void ReachSides(TClassWork& work, const TShapeMark& from, bool everyShape) {
    TClassShapes& shapes = work.Shapes;
    std::vector<std::vector<cv::Point2d>> polygons;
    for (size_t t = from.Triangles; t < shapes.Triangles.size(); ++t) {
        const TTriangle& h = shapes.Triangles[t];
        polygons.push_back({{double(h.X1), double(h.Y1)}, {double(h.X2), double(h.Y2)}, {double(h.X3), double(h.Y3)}});
    }
    for (size_t q = from.Quads; q < shapes.Quads.size(); ++q) {
        const TQuad& h = shapes.Quads[q];
        polygons.push_back({{double(h.X1), double(h.Y1)}, {double(h.X2), double(h.Y2)}, {double(h.X3), double(h.Y3)}, {double(h.X4), double(h.Y4)}});
    }
    if (polygons.empty()) return;
    // Each polygon's box grown by the reach (and a pixel for rounding): a
    // line end outside it is too far from every side.
    std::vector<cv::Rect2d> reach;
    for (const auto& c : polygons) {
        double x0 = c[0].x, y0 = c[0].y, x1 = x0, y1 = y0;
        for (const auto& q : c) x0 = std::min(x0, q.x), y0 = std::min(y0, q.y), x1 = std::max(x1, q.x), y1 = std::max(y1, q.y);
        const double grow = kReachSide + 1;
        reach.emplace_back(x0 - grow, y0 - grow, x1 - x0 + 2 * grow, y1 - y0 + 2 * grow);
    }
    // The polygons listed, in order, in the cells of a grid that their grown
    // boxes cover: an end is tried against those of its own cell only (the
    // box test below turns the others away), unless every polygon is asked for.
    constexpr double cell = 32;
    cv::Rect2d all = reach.front();
    for (const cv::Rect2d& r : reach) all |= r;
    const auto column = [&](double x) { return static_cast<int>(std::floor((x - all.x) / cell)); };
    const auto row = [&](double y) { return static_cast<int>(std::floor((y - all.y) / cell)); };
    // (A spare cell past the far sides for the rounding of the union's.)
    const int cols = everyShape ? 1 : column(all.br().x) + 2, rows = everyShape ? 1 : row(all.br().y) + 2;
    std::vector<std::vector<size_t>> cells(static_cast<size_t>(cols) * static_cast<size_t>(rows));
    for (size_t g = 0; g < reach.size(); ++g) {
        if (everyShape) {
            cells[0].push_back(g);
            continue;
        }
        const cv::Rect2d& r = reach[g];
        for (int y = std::max(0, row(r.y)); y <= std::min(rows - 1, row(r.br().y)); ++y)
            for (int x = std::max(0, column(r.x)); x <= std::min(cols - 1, column(r.br().x)); ++x)
                cells[static_cast<size_t>(y) * static_cast<size_t>(cols) + static_cast<size_t>(x)].push_back(g);
    }
    const std::vector<size_t> none;
    const auto near = [&](const cv::Point2d& p) -> const std::vector<size_t>& {
        if (everyShape) return cells[0];
        const int x = column(p.x), y = row(p.y);
        if (x < 0 || y < 0 || x >= cols || y >= rows) return none;
        return cells[static_cast<size_t>(y) * static_cast<size_t>(cols) + static_cast<size_t>(x)];
    };
    for (size_t l = from.Lines; l < shapes.Lines.size(); ++l) {
        if (l % kStopEvery == 0) StopPoint(work.Stop());
        TSegment& line = shapes.Lines[l];
        const cv::Point2d a(line.X1, line.Y1), b(line.X2, line.Y2);
        const double length = cv::norm(b - a);
        if (length < kMinDirectionLength) continue;
        const TLine2 axis{a, (b - a) * (1 / length)};
        for (int end = 0; end < 2; ++end) {
            const cv::Point2d p = end ? b : a, other = end ? a : b;
            std::optional<cv::Point2d> best;
            for (const size_t g : near(p)) {
                const auto& c = polygons[g];
                const cv::Rect2d& r = reach[g];
                if (p.x < r.x || p.y < r.y || p.x > r.x + r.width || p.y > r.y + r.height) continue;
                for (size_t k = 0; k < c.size(); ++k) {
                    const cv::Point2d s = c[k], e = c[(k + 1) % c.size()];
                    if (SegmentDistance(p, s, e) > kReachSide) continue;
                    const auto meet = Intersect(axis, {s, (e - s) * (1 / std::max(kNoLength, cv::norm(e - s)))});
                    // On the side, near the end and not back across the line.
                    if (!meet || SegmentDistance(*meet, s, e) > kOnSide || cv::norm(*meet - p) > kReachSide + kReachSideMargin ||
                        cv::norm(*meet - other) < kReachLengthShare * length)
                        continue;
                    if (!best || cv::norm(*meet - p) < cv::norm(*best - p)) best = *meet;
                }
            }
            if (!best) continue;
            const cv::Point q = work.Pixel(*best);
            (end ? line.X2 : line.X1) = q.x;
            (end ? line.Y2 : line.Y1) = q.y;
        }
    }
}

namespace {

// A line's length and, when long enough to have one, its direction.
struct TCourse {
    double Length = 0;
    cv::Point2d Unit;
};

TCourse CourseOf(const TSegment& s) {
    const cv::Point2d p1(s.X1, s.Y1), p2(s.X2, s.Y2);
    TCourse course{cv::norm(p2 - p1), {}};
    if (course.Length >= kMinDirectionLength) course.Unit = (p2 - p1) * (1 / course.Length);
    return course;
}

// Whether two lines, both long enough to have a direction, run within
// kJoinDegrees of one another.
bool Aligned(const TCourse& ca, const TCourse& cb) {
    if (ca.Length < kMinDirectionLength || cb.Length < kMinDirectionLength) return false;
    return std::abs(ca.Unit.dot(cb.Unit)) >= std::cos(kJoinDegrees * CV_PI / 180.0);
}

// The one line two lines make when they continue one another (ca and cb
// their courses).
std::optional<TSegment> Joint(const TClassWork& work, const TSegment& a, const TSegment& b, const TCourse& ca, const TCourse& cb) {
    const cv::Point2d a1(a.X1, a.Y1), a2(a.X2, a.Y2), b1(b.X1, b.Y1), b2(b.X2, b.Y2);
    if (!Aligned(ca, cb)) return std::nullopt;
    const double la = ca.Length, lb = cb.Length;
    const cv::Point2d da = ca.Unit, db = cb.Unit;
    // Both ends of each near the other's line.
    auto off = [](const cv::Point2d& p, const cv::Point2d& o, const cv::Point2d& d) {
        const cv::Point2d v = p - o;
        return std::abs(v.x * d.y - v.y * d.x);
    };
    if (off(b1, a1, da) > kJoinOffLine || off(b2, a1, da) > kJoinOffLine || off(a1, b1, db) > kJoinOffLine ||
        off(a2, b1, db) > kJoinOffLine)
        return std::nullopt;
    // The farthest two ends span the joint; the gap between must be ink.
    const cv::Point2d ends[4] = {a1, a2, b1, b2};
    double reach = -1;
    cv::Point2d from, to;
    for (int p = 0; p < 4; ++p)
        for (int q = p + 1; q < 4; ++q)
            if (cv::norm(ends[q] - ends[p]) > reach) reach = cv::norm(ends[q] - ends[p]), from = ends[p], to = ends[q];
    // The gap may be where a stroke of another colour crosses.
    if (reach > la + lb + kJoinGap || !work.OnInk(from, to, kLineOnInk, true)) return std::nullopt;
    const cv::Point f = work.Pixel(from), t = work.Pixel(to);
    return TSegment{f.x, f.y, t.x, t.y};
}

// Lines that can join lie near one another: when two lines continue one
// another, the far ends of the two span at most their lengths and the gap,
// and each end lies near the other's line, so that some point of one lies
// within kJoinOffLine + kJoinGap of the other, plus what the turn of at most
// kJoinDegrees lets the shorter line's length add. A grid of square cells
// lists each line in every cell its points pass through, and gives for a line
// every other line that lies within that reach of it (and some that do not),
// lowest first. Lines keep their place: a join changes one line and drops
// another, which leaves the order of the rest as it was.
class TLineGrid {
public:
    explicit TLineGrid(const std::vector<TSegment>& lines) : Version_(lines.size(), 0) {
        if (lines.empty()) return;
        int x0 = lines[0].X1, y0 = lines[0].Y1, x1 = x0, y1 = y0;
        for (const TSegment& l : lines) {
            x0 = std::min({x0, l.X1, l.X2}), y0 = std::min({y0, l.Y1, l.Y2});
            x1 = std::max({x1, l.X1, l.X2}), y1 = std::max({y1, l.Y1, l.Y2});
        }
        X0_ = x0, Y0_ = y0;
        Cols_ = static_cast<int>((static_cast<int64_t>(x1) - x0) / kCell + 1);
        Rows_ = static_cast<int>((static_cast<int64_t>(y1) - y0) / kCell + 1);
        Cells_.resize(static_cast<size_t>(Cols_) * static_cast<size_t>(Rows_));
        for (size_t id = 0; id < lines.size(); ++id) Add(id, lines[id]);
    }

    // A line that changed: listed again where it now lies.
    void Change(size_t id, const TSegment& line) {
        ++Version_[id];
        Add(id, line);
    }

    void Drop(size_t id) { Version_[id] = kDropped; }

    // Every line listed near the line that `keep` keeps, lowest first.
    template <class Keep>
    std::vector<size_t> Near(const TSegment& line, Keep&& keep) {
        const double length = std::hypot(double(line.X2) - line.X1, double(line.Y2) - line.Y1);
        const double reach = kJoinOffLine + kJoinGap + length * (1 - std::cos(kJoinDegrees * CV_PI / 180.0)) + kMargin;
        const int grow = static_cast<int>(std::ceil(reach / kCell));
        std::vector<size_t> near;
        ++Visit_;
        Seen_.resize(Cells_.size(), 0);
        ForCells(line, [&](int cx, int cy) {
            for (int y = std::max(0, cy - grow); y <= std::min(Rows_ - 1, cy + grow); ++y)
                for (int x = std::max(0, cx - grow); x <= std::min(Cols_ - 1, cx + grow); ++x) {
                    const size_t cell = static_cast<size_t>(y) * static_cast<size_t>(Cols_) + static_cast<size_t>(x);
                    if (Seen_[cell] == Visit_) continue;
                    Seen_[cell] = Visit_;
                    for (const auto& [id, version] : Cells_[cell])
                        if (Version_[id] == version && keep(id)) near.push_back(id);
                }
        });
        std::sort(near.begin(), near.end());
        near.erase(std::unique(near.begin(), near.end()), near.end());
        return near;
    }

private:
    static constexpr int kCell = 48;
    // Room for rounding, in pixels, in both the reach and a line's cells.
    static constexpr double kMargin = 2.0;
    static constexpr uint32_t kDropped = UINT32_MAX;

    void Add(size_t id, const TSegment& line) {
        ForCells(line, [&](int cx, int cy) {
            Cells_[static_cast<size_t>(cy) * static_cast<size_t>(Cols_) + static_cast<size_t>(cx)].emplace_back(static_cast<uint32_t>(id), Version_[id]);
        });
    }

    // The cells of every point of the line (and of some points beside it):
    // the line in pieces shorter than a cell, each piece's box grown a
    // little. A point beyond the grid counts in its nearest cell.
    template <class Visit>
    void ForCells(const TSegment& line, Visit&& visit) const {
        const double ax = double(line.X1) - X0_, ay = double(line.Y1) - Y0_;
        const double dx = double(line.X2) - line.X1, dy = double(line.Y2) - line.Y1;
        const int pieces = 1 + static_cast<int>(std::max(std::abs(dx), std::abs(dy)) / kCell);
        int lastX0 = -1, lastX1 = -1, lastY0 = -1, lastY1 = -1;
        for (int k = 0; k < pieces; ++k) {
            const double t0 = double(k) / pieces, t1 = double(k + 1) / pieces;
            const double px0 = ax + dx * t0, px1 = ax + dx * t1, py0 = ay + dy * t0, py1 = ay + dy * t1;
            const int cx0 = CellOf(std::min(px0, px1) - kMargin, Cols_), cx1 = CellOf(std::max(px0, px1) + kMargin, Cols_);
            const int cy0 = CellOf(std::min(py0, py1) - kMargin, Rows_), cy1 = CellOf(std::max(py0, py1) + kMargin, Rows_);
            for (int cy = cy0; cy <= cy1; ++cy)
                for (int cx = cx0; cx <= cx1; ++cx)
                    // Not again the cells of the piece before.
                    if (!(cx >= lastX0 && cx <= lastX1 && cy >= lastY0 && cy <= lastY1)) visit(cx, cy);
            lastX0 = cx0, lastX1 = cx1, lastY0 = cy0, lastY1 = cy1;
        }
    }

    static int CellOf(double v, int count) {
        return static_cast<int>(std::clamp(std::floor(v / kCell), 0.0, static_cast<double>(count - 1)));
    }

    int X0_ = 0, Y0_ = 0, Cols_ = 0, Rows_ = 0;
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> Cells_;
    std::vector<uint32_t> Version_;
    std::vector<uint32_t> Seen_;
    uint32_t Visit_ = 0;
};

}  // namespace

std::optional<TSegment> JoinedLine(const TClassWork& work, const TSegment& a, const TSegment& b) {
    return Joint(work, a, b, CourseOf(a), CourseOf(b));
}

void JoinLines(TClassWork& work) {
    // Pairs in order, joining the first pair (i, j) that continues one
    // another and starting over from the first line: the line a join makes
    // is the only one that changed, so starting over only asks whether an
    // earlier line continues it (the first that does is joined next), and
    // then tries the changed line with every later one. This gives the
    // joins of a plain restart after each join, in the same order, with
    // work in proportion to the lines times the joins instead of their
    // square; the grid leaves out the pairs too far apart to join.
    auto& lines = work.Shapes.Lines;
    std::vector<TSegment> all = lines;
    std::vector<bool> alive(all.size(), true);
    std::vector<TCourse> courses;
    for (const TSegment& l : all) courses.push_back(CourseOf(l));
    TLineGrid grid(all);
    const auto joinInto = [&](size_t keep, size_t drop, const TSegment& joint) {
        all[keep] = joint;
        courses[keep] = CourseOf(joint);
        alive[drop] = false;
        grid.Drop(drop);
        grid.Change(keep, joint);
    };
    size_t i = 0, tried = 0;
    while (i < all.size()) {
        if (!alive[i]) {
            ++i;
            continue;
        }
        if (tried++ % kStopEvery == 0) StopPoint(work.Stop());
        bool joined = false;
        // (Lines that turn too far from line i are left out at once.)
        const auto aligned = [&](size_t k) { return Aligned(courses[i], courses[k]); };
        for (const size_t j : grid.Near(all[i], aligned))
            if (j > i)
                if (const auto joint = Joint(work, all[i], all[j], courses[i], courses[j])) {
                    joinInto(i, j, *joint);
                    joined = true;
                    break;
                }
        if (!joined) {
            ++i;
            continue;
        }
        // Line i changed: the earliest line before it that it continues is
        // joined with it next, and so on; the row of the last line made is
        // tried again from its start.
        for (bool earlier = true; earlier;) {
            earlier = false;
            StopPoint(work.Stop());
            for (const size_t r : grid.Near(all[i], [&](size_t k) { return Aligned(courses[i], courses[k]); })) {
                if (r >= i) break;
                if (const auto joint = Joint(work, all[r], all[i], courses[r], courses[i])) {
                    joinInto(r, i, *joint);
                    i = r;
                    earlier = true;
                    break;
                }
            }
        }
    }
    lines.clear();
    for (size_t k = 0; k < all.size(); ++k)
        if (alive[k]) lines.push_back(all[k]);
}

}  // namespace shapetrace::clean
