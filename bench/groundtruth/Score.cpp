#include "Score.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <variant>

#include <opencv2/imgproc.hpp>

namespace groundtruth {

using shapetrace::TShapeKind;
using shapetrace::TDrawnShape;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kNoMatch = std::numeric_limits<double>::infinity();

TShapeKind FoundKind(TrueKind kind) {
    switch (kind) {
        case TrueKind::Line: return TShapeKind::Line;
        case TrueKind::Quad: return TShapeKind::Quad;
        case TrueKind::Triangle: return TShapeKind::Triangle;
        case TrueKind::Circle: return TShapeKind::Circle;
    }
    return TShapeKind::Segment;
}

std::vector<cv::Point2d> Corners(const TDrawnShape& shape) {
    if (const auto* s = std::get_if<shapetrace::TSegment>(&shape.Record))
        return {{double(s->X1), double(s->Y1)}, {double(s->X2), double(s->Y2)}};
    if (const auto* t = std::get_if<shapetrace::TTriangle>(&shape.Record))
        return {{double(t->X1), double(t->Y1)}, {double(t->X2), double(t->Y2)}, {double(t->X3), double(t->Y3)}};
    const shapetrace::TQuad* q = std::get_if<shapetrace::TQuad>(&shape.Record);
    // A rounded box is scored by the corners of the box its sides lie on.
    if (const auto* rounded = std::get_if<shapetrace::TRoundedQuad>(&shape.Record)) q = &rounded->Corners;
    if (q)
        return {{double(q->X1), double(q->Y1)},
                {double(q->X2), double(q->Y2)},
                {double(q->X3), double(q->Y3)},
                {double(q->X4), double(q->Y4)}};
    return {};
}

// The largest corner distance of the best alignment of two corner lists of
// the same length: for lines either orientation; for polygons any start in
// either direction (a triangle's sides 1-2, 1-3, 2-3 close the same cycle
// in either order, so its corners are taken as a cycle too).
double CornerDistance(const std::vector<cv::Point2d>& found, const std::vector<cv::Point2d>& truth) {
    const size_t n = truth.size();
    if (found.size() != n || n == 0) return kNoMatch;
    double best = kNoMatch;
    for (int direction : {1, -1})
        for (size_t start = 0; start < n; ++start) {
            double worst = 0;
            for (size_t k = 0; k < n; ++k) {
                const size_t j = (start + n + direction * static_cast<std::ptrdiff_t>(k)) % n;
                worst = std::max(worst, cv::norm(found[k] - truth[j]));
            }
            best = std::min(best, worst);
        }
    return best;
}

// How far the found shape is from the true one, or kNoMatch when beyond
// the kind's tolerance.
double Distance(const TDrawnShape& found, const TrueShape& truth) {
    if (truth.Kind == TrueKind::Circle) {
        const auto* c = std::get_if<shapetrace::TCircle>(&found.Record);
        if (c == nullptr) return kNoMatch;
        const double d = std::max(std::hypot(c->X - truth.Center.x, c->Y - truth.Center.y),
                                  std::abs(c->R - truth.Radius));
        return d <= 3 ? d : kNoMatch;
    }
    const double tolerance = std::max(truth.Kind == TrueKind::Line ? 3.0 : 4.0, double(truth.Width));
    const double d = CornerDistance(Corners(found), truth.Points);
    return d <= tolerance ? d : kNoMatch;
}

}  // namespace

double KindCounts::Precision() const {
    const int64_t found = TruePositives + FalsePositives;
    return found == 0 ? (FalseNegatives == 0 ? kNaN : 0.0) : double(TruePositives) / double(found);
}

double KindCounts::Recall() const {
    const int64_t truth = TruePositives + FalseNegatives;
    return truth == 0 ? (FalsePositives == 0 ? kNaN : 0.0) : double(TruePositives) / double(truth);
}

double KindCounts::F1() const {
    const int64_t denominator = 2 * TruePositives + FalsePositives + FalseNegatives;
    return denominator == 0 ? kNaN : 2.0 * double(TruePositives) / double(denominator);
}

KindCounts& KindCounts::operator+=(const KindCounts& o) {
    TruePositives += o.TruePositives;
    FalsePositives += o.FalsePositives;
    FalseNegatives += o.FalseNegatives;
    return *this;
}

SceneScore& SceneScore::operator+=(const SceneScore& o) {
    for (size_t k = 0; k < Kinds.size(); ++k) Kinds[k] += o.Kinds[k];
    for (const auto& [tag, counts] : o.ByTag) {
        ByTag[tag].first += counts.first;
        ByTag[tag].second += counts.second;
    }
    Lines += o.Lines;
    LinesOffInk += o.LinesOffInk;
    Pixels += o.Pixels;
    return *this;
}

KindCounts MatchKind(TrueKind kind, const std::vector<TrueShape>& truth, const std::vector<TDrawnShape>& found,
                     std::vector<bool>* matched) {
    std::vector<size_t> truths, founds;
    for (size_t i = 0; i < truth.size(); ++i)
        if (truth[i].Kind == kind) truths.push_back(i);
    for (size_t i = 0; i < found.size(); ++i)
        if (found[i].Kind == FoundKind(kind)) founds.push_back(i);
    std::vector<std::tuple<double, size_t, size_t>> candidates;
    for (size_t f = 0; f < founds.size(); ++f)
        for (size_t t = 0; t < truths.size(); ++t)
            if (const double d = Distance(found[founds[f]], truth[truths[t]]); d != kNoMatch)
                candidates.emplace_back(d, f, t);
    std::sort(candidates.begin(), candidates.end());
    std::vector<bool> foundTaken(founds.size()), truthTaken(truths.size());
    KindCounts counts;
    for (const auto& [d, f, t] : candidates)
        if (!foundTaken[f] && !truthTaken[t]) {
            foundTaken[f] = truthTaken[t] = true;
            ++counts.TruePositives;
            if (matched != nullptr) (*matched)[truths[t]] = true;
        }
    counts.FalsePositives = int64_t(founds.size()) - counts.TruePositives;
    counts.FalseNegatives = int64_t(truths.size()) - counts.TruePositives;
    return counts;
}

bool OffInk(const shapetrace::TSegment& line, const cv::Mat& inkDistance) {
    const double length = std::hypot(line.X2 - line.X1, line.Y2 - line.Y1);
    const int samples = std::max(1, static_cast<int>(std::ceil(length))) + 1;
    int far = 0;
    for (int i = 0; i < samples; ++i) {
        const double t = samples == 1 ? 0 : double(i) / (samples - 1);
        const int x = cvRound(line.X1 + t * (line.X2 - line.X1)), y = cvRound(line.Y1 + t * (line.Y2 - line.Y1));
        // Outside the picture counts as far from ink.
        const bool inside = x >= 0 && y >= 0 && x < inkDistance.cols && y < inkDistance.rows;
        far += !inside || inkDistance.at<float>(y, x) > 3.0f;
    }
    return far > 0.3 * samples;
}

namespace {
std::vector<uint8_t> Cells(const cv::Mat& mask) {
    std::vector<uint8_t> out;
    out.reserve(mask.total());
    for (int y = 0; y < mask.rows; ++y) {
        const uchar* row = mask.ptr<uchar>(y);
        for (int x = 0; x < mask.cols; ++x) out.push_back(row[x] != 0);
    }
    return out;
}
}  // namespace

SceneScore ScoreScene(const Scene& scene, const std::vector<TDrawnShape>& found, const cv::Mat& drawn) {
    SceneScore score;
    std::vector<bool> matched(scene.Shapes.size());
    for (TrueKind kind : {TrueKind::Line, TrueKind::Quad, TrueKind::Triangle, TrueKind::Circle})
        score.Kinds[static_cast<size_t>(kind)] = MatchKind(kind, scene.Shapes, found, &matched);
    for (size_t i = 0; i < scene.Shapes.size(); ++i) {
        const TrueShape& shape = scene.Shapes[i];
        auto& counts = score.ByTag[(shape.Tag.empty() ? std::string(TrueKindName(shape.Kind)) : shape.Tag) +
                                   (shape.Dashed ? " dashed" : "")];
        counts.first += matched[i];
        ++counts.second;
    }
    cv::Mat paper, inkDistance;
    cv::bitwise_not(scene.Ink, paper);
    cv::distanceTransform(paper, inkDistance, cv::DIST_L2, cv::DIST_MASK_PRECISE);
    for (const TDrawnShape& shape : found)
        if (shape.Kind == TShapeKind::Line) {
            ++score.Lines;
            score.LinesOffInk += OffInk(std::get<shapetrace::TSegment>(shape.Record), inkDistance);
        }
    score.Pixels = shapetrace::bench::InkCoverage(Cells(scene.Ink), Cells(drawn), scene.Ink.cols, scene.Ink.rows);
    return score;
}

cv::Mat DrawnMask(cv::Size size, const std::vector<TDrawnShape>& shapes) {
    cv::Mat mask(size, CV_8U, cv::Scalar(0));
    for (const TDrawnShape& shape : shapes) {
        if (const auto* c = std::get_if<shapetrace::TCircle>(&shape.Record)) {
            cv::circle(mask, cv::Point(cvRound(c->X), cvRound(c->Y)), std::max(0, cvRound(c->R)), cv::Scalar(255));
            continue;
        }
        std::vector<cv::Point> corners;
        for (const cv::Point2d& p : Corners(shape)) corners.emplace_back(cvRound(p.x), cvRound(p.y));
        if (corners.size() == 2)
            cv::line(mask, corners[0], corners[1], cv::Scalar(255));
        else if (!corners.empty())
            cv::polylines(mask, corners, true, cv::Scalar(255));
    }
    return mask;
}

}  // namespace groundtruth
