/*
 * Turns truth files on disk into scenes and makes warped, damaged copies of scenes. A truth file
 * goes through Open and ReadHeader, ShapeOf checks and converts each shape node, and the picture
 * beside it is loaded and compared in size. Text boxes are fitted to their glyphs last, because
 * that needs the pixels. Input that a check rejects ends in Fail, whose exception starts with the
 * file's path. TruthSources uses the header alone, to group files by source and pick them by seed.
 * Photographed moves picture, ink and shapes by one homography, so they stay in register.
 */
#include "Truth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <stdexcept>

#include <opencv2/core/persistence.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace groundtruth {

// HalfSeeds and TruthSources both depend on this rule: 1000 and 1001 are not held out, 1002 is.
bool HeldOut(uint32_t seed) { return seed > 1000 && seed % 2 == 0; }

// For a count of 3 this gives 1, 2, 3 for All, 1, 3, 5 for Tuning and 1002, 1004, 1006 for
// HeldOut. The last two formulas must agree with HeldOut: odd seeds never satisfy it, even ones
// from 1002 do. A count of zero or less gives an empty list.
std::vector<uint32_t> HalfSeeds(Half half, int count) {
    std::vector<uint32_t> seeds;
    for (int k = 0; k < count; ++k)
        seeds.push_back(half == Half::All       ? static_cast<uint32_t>(k + 1)
                        : half == Half::Tuning ? static_cast<uint32_t>(2 * k + 1)
                                               : static_cast<uint32_t>(1002 + 2 * k));
    return seeds;
}

namespace {

// Never returns, so callers can use it as a guard and go on without an else branch.
[[noreturn]] void Fail(const std::filesystem::path& file, const std::string& reason) {
    throw std::runtime_error(file.string() + ": " + reason);
}

// Integers are accepted beside reals because a whole coordinate may be written as 3 rather than
// 3.0.
cv::Point2d PointOf(const cv::FileNode& node, const std::filesystem::path& file) {
    if (!node.isSeq() || node.size() != 2 || (!node[0].isReal() && !node[0].isInt()) ||
        (!node[1].isReal() && !node[1].isInt()))
        Fail(file, "a point is not [x, y]");
    return {static_cast<double>(node[0]), static_cast<double>(node[1])};
}

double NumberOf(const cv::FileNode& node, const std::string& what, const std::filesystem::path& file) {
    if (!node.isReal() && !node.isInt()) Fail(file, what);
    return static_cast<double>(node);
}

// A count above 0 must be met exactly; 0 means any number from 2 up. Each point is then checked by
// PointOf, so one bad pair rejects the whole file.
std::vector<cv::Point2d> PointsOf(const cv::FileNode& points, const std::string& kind, size_t count,
                                  const std::filesystem::path& file) {
    if (!points.isSeq() || (count > 0 && points.size() != count) || (count == 0 && points.size() < 2))
        Fail(file, "a " + kind + " needs " + (count > 0 ? std::to_string(count) : std::string("at least 2")) + " points");
    std::vector<cv::Point2d> out;
    for (const cv::FileNode& p : points) out.push_back(PointOf(p, file));
    return out;
}

// Looks the kind up in a table, then reads the geometry that kind needs and fails if it is missing
// or malformed. The optional fields at the end fall back to defaults instead.
TrueShape ShapeOf(const cv::FileNode& node, const std::filesystem::path& file) {
    const std::string kind = node["kind"].isString() ? static_cast<std::string>(node["kind"]) : "";
    TrueShape shape;
    // Points each kind has (0: any number of at least 2; curves may give
    // Bezier control points instead).
    const std::map<std::string, std::pair<TrueKind, size_t>> kinds{
        {"line", {TrueKind::Line, 2}},       {"quad", {TrueKind::Quad, 4}},     {"triangle", {TrueKind::Triangle, 3}},
        {"circle", {TrueKind::Circle, 0}},   {"ellipse", {TrueKind::Ellipse, 0}}, {"arc", {TrueKind::Arc, 0}},
        {"rounded", {TrueKind::Rounded, 4}}, {"curve", {TrueKind::Curve, 0}},   {"text", {TrueKind::Text, 4}}};
    const auto found = kinds.find(kind);
    if (found == kinds.end()) Fail(file, "unknown shape kind '" + kind + "'");
    shape.Kind = found->second.first;
    switch (shape.Kind) {
        case TrueKind::Circle:
        case TrueKind::Arc:
            shape.Center = PointOf(node["center"], file);
            // The message is built from the kind, since circles and arcs share this branch.
            shape.Radius = NumberOf(node["radius"], "a " + kind + " has no radius", file);
            if (shape.Kind == TrueKind::Arc) {
                shape.Start = NumberOf(node["start"], "an arc has no start angle", file);
                shape.End = NumberOf(node["end"], "an arc has no end angle", file);
                // Angles are in degrees and must not decrease, so an arc across zero is written as
                // 350 to 370; 350 to 10 is rejected. Photographed relies on this when it takes End
                // - Start as the span.
                if (shape.End < shape.Start || shape.End - shape.Start > 360) Fail(file, "an arc's angles run backwards");
            }
            break;
        case TrueKind::Ellipse: {
            shape.Center = PointOf(node["center"], file);
            const cv::Point2d axes = PointOf(node["axes"], file);
            shape.Radius = axes.x;
            shape.MinorRadius = axes.y;
            // A missing angle means 0, but one that is present and not a number is an error.
            shape.Angle = node["angle"].empty() ? 0 : NumberOf(node["angle"], "an ellipse's angle is no number", file);
            break;
        }
        case TrueKind::Curve:
            if (!node["bezier"].empty()) {
                const std::vector<cv::Point2d> controls = PointsOf(node["bezier"], kind, 0, file);
                // Cubic pieces share their end points, so n pieces take 3n + 1 controls: 4, 7, 10
                // and so on. Five points would leave a piece incomplete.
                if (controls.size() % 3 != 1) Fail(file, "a curve's Bezier points are not 3n + 1");
                shape.Points = SampledBezier(controls, 0.5);
            } else {
                shape.Points = PointsOf(node["points"], kind, 0, file);
            }
            break;
        default:
            // The count from the table is enforced here: 2 for a line, 3 for a triangle, 4 for the
            // box kinds.
            shape.Points = PointsOf(node["points"], kind, found->second.second, file);
            if (shape.Kind == TrueKind::Rounded) shape.Radius = NumberOf(node["radius"], "a rounded box has no radius", file);
            break;
    }
    if (shape.Kind == TrueKind::Text)
        for (const cv::FileNode& word : node["words"])
            if (word.isString()) shape.Words.push_back(static_cast<std::string>(word));
    // A width that is missing or not stored as an integer becomes 1, and so does one below 1, so
    // the width is at least 1 from here on.
    shape.Width = node["width"].isInt() ? std::max(1, static_cast<int>(node["width"])) : 1;
    shape.Filled = node["filled"].isInt() && static_cast<int>(node["filled"]) != 0;
    shape.Dashed = node["dashed"].isInt() && static_cast<int>(node["dashed"]) != 0;
    if (node["tag"].isString()) shape.Tag = static_cast<std::string>(node["tag"]);
    return shape;
}

// Fits every text box to its glyphs: the box around the pieces, within the
// box grown by a quarter of its height (a renderer's box comes from the
// font's measures, not its glyphs), of pixels that differ from the colour
// around them (the median of that grown box's edge: paper, or a node's
// fill) by more than kTruthInkThreshold, leaving out pieces that reach the
// grown box's edge (strokes passing by). A text with no such piece was not
// drawn (a tick label beyond an axis' limits) and is left out.
void FitTextBoxes(std::vector<TrueShape>& shapes, const cv::Mat& picture) {
    // Shapes are moved into a new list in their old order; a text skipped by one of the continues
    // below is dropped from the truth.
    std::vector<TrueShape> kept;
    for (TrueShape& shape : shapes) {
        if (shape.Kind != TrueKind::Text) {
            kept.push_back(std::move(shape));
            continue;
        }
        const cv::Rect2d box = cv::boundingRect(std::vector<cv::Point2f>(shape.Points.begin(), shape.Points.end()));
        // A box 12 px high grows by 3 px on each side. The floor, the ceiling and the extra pixel
        // keep the integer rectangle from cutting the grown box short, and the intersection keeps
        // it inside the picture.
        const double grow = box.height / 4;
        const cv::Rect reach = cv::Rect(cvFloor(box.x - grow), cvFloor(box.y - grow), cvCeil(box.width + 2 * grow) + 1,
                                        cvCeil(box.height + 2 * grow) + 1) &
                               cv::Rect(0, 0, picture.cols, picture.rows);
        // The outermost pixels serve as background samples, so at least 3 x 3 is needed to leave
        // an interior. A box wholly outside the picture has an empty intersection and is dropped
        // here too.
        if (reach.width < 3 || reach.height < 3) continue;
        const cv::Mat part = picture(reach);
        // Edge samples are kept per channel, as the median is taken for each channel on its own.
        std::array<std::vector<uchar>, 3> edge;
        for (int y = 0; y < part.rows; ++y)
            for (int x = 0; x < part.cols; ++x)
                if (y == 0 || x == 0 || y == part.rows - 1 || x == part.cols - 1)
                    for (int c = 0; c < 3; ++c) edge[c].push_back(part.at<cv::Vec3b>(y, x)[c]);
        cv::Scalar around;
        for (int c = 0; c < 3; ++c) {
            // Only the middle element has to be in its sorted place, so a full sort is not needed.
            // With 100 samples index 50 is used; a stroke crossing a few edge pixels hardly moves
            // it.
            std::nth_element(edge[c].begin(), edge[c].begin() + edge[c].size() / 2, edge[c].end());
            around[c] = edge[c][edge[c].size() / 2];
        }
        const cv::Mat glyphInk = InkOf(part, around, kTruthInkThreshold);
        cv::Mat labels, stats, centroids;
        const int pieces = cv::connectedComponentsWithStats(glyphInk, labels, stats, centroids, 8, CV_32S);
        cv::Rect glyphs;
        // Label 0 is the background, so pieces start at 1.
        for (int k = 1; k < pieces; ++k) {
            const cv::Rect piece(stats.at<int>(k, cv::CC_STAT_LEFT), stats.at<int>(k, cv::CC_STAT_TOP),
                                 stats.at<int>(k, cv::CC_STAT_WIDTH), stats.at<int>(k, cv::CC_STAT_HEIGHT));
            // br() lies one past the last pixel, so being smaller than cols and rows means the
            // last row and column are not touched.
            if (piece.x > 0 && piece.y > 0 && piece.br().x < part.cols && piece.br().y < part.rows)
                glyphs = glyphs.empty() ? piece : (glyphs | piece);
        }
        if (glyphs.empty()) continue;
        // The pieces were measured inside the cut-out; this shifts them back to picture
        // coordinates.
        glyphs += reach.tl();
        // Pixel centres lie on whole numbers, so a pixel spans half a pixel either way. Glyphs
        // from column 10 with width 5 cover columns 10 to 14 and give a box from 9.5 to 14.5.
        const double x0 = glyphs.x - 0.5, y0 = glyphs.y - 0.5, x1 = glyphs.br().x - 0.5, y1 = glyphs.br().y - 0.5;
        shape.Points = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        kept.push_back(std::move(shape));
    }
    shapes = std::move(kept);
}

struct Header {
    std::string Source;
    uint32_t Seed = 0;
};

Header ReadHeader(const cv::FileStorage& storage, const std::filesystem::path& file) {
    const cv::FileNode root = storage.root();
    if (!root["source"].isString() || !root["seed"].isInt()) Fail(file, "no source or seed");
    const int seed = static_cast<int>(root["seed"]);
    // Checked before the cast to unsigned, which would turn -1 into 4294967295, a seed that looks
    // valid.
    if (seed < 0) Fail(file, "negative seed");
    return {static_cast<std::string>(root["source"]), static_cast<uint32_t>(seed)};
}

// Only OpenCV's own exceptions are caught and reworded; the error Fail raises inside the try is of
// another type and passes through unchanged.
cv::FileStorage Open(const std::filesystem::path& file) {
    cv::FileStorage storage;
    try {
        if (!storage.open(file.string(), cv::FileStorage::READ | cv::FileStorage::FORMAT_JSON))
            Fail(file, "cannot read");
    } catch (const cv::Exception& e) {
        Fail(file, std::string("not a truth file (") + e.what() + ")");
    }
    return storage;
}

}  // namespace

Scene ReadTruthScene(const std::filesystem::path& json) {
    cv::FileStorage storage = Open(json);
    Scene scene;
    try {
        const Header header = ReadHeader(storage, json);
        scene.Seed = header.Seed;
        scene.Name = json.stem().string();
        const cv::FileNode root = storage.root();
        // A missing size becomes -1, which no loaded picture has, so the comparison below reports
        // it as a mismatch.
        const int width = root["width"].isInt() ? static_cast<int>(root["width"]) : -1;
        const int height = root["height"].isInt() ? static_cast<int>(root["height"]) : -1;
        for (const cv::FileNode& node : root["shapes"]) scene.Shapes.push_back(ShapeOf(node, json));
        // These kinds are only counted by name; their geometry is not read.
        for (const cv::FileNode& node : root["future"])
            if (node["kind"].isString()) ++scene.Future[static_cast<std::string>(node["kind"])];
        std::filesystem::path png = json;
        png.replace_extension(".png");
        scene.Picture = cv::imread(png.string(), cv::IMREAD_COLOR);
        if (scene.Picture.empty()) Fail(png, "missing or not a picture");
        if (scene.Picture.cols != width || scene.Picture.rows != height)
            Fail(json, "says " + std::to_string(width) + " x " + std::to_string(height) + " but the picture is " +
                           std::to_string(scene.Picture.cols) + " x " + std::to_string(scene.Picture.rows));
    } catch (const cv::Exception& e) {
        Fail(json, std::string("damaged (") + e.what() + ")");
    }
    // Renderers draw light colours and thin anti-aliased strokes: a lower
    // threshold than the generated scenes' keeps them ink.
    scene.Ink = InkOf(scene.Picture, cv::Scalar(255, 255, 255), kTruthInkThreshold);
    FitTextBoxes(scene.Shapes, scene.Picture);
    return scene;
}

std::vector<TruthSource> TruthSources(const std::filesystem::path& folder, Half half) {
    if (!std::filesystem::is_directory(folder)) Fail(folder, "not a folder");
    std::map<std::string, std::vector<std::pair<uint32_t, std::filesystem::path>>> bySource;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".json") continue;
        const Header header = ReadHeader(Open(entry.path()), entry.path());
        // The equality covers both halves: seed 1004 is held out, so it is kept for HeldOut and
        // left out for Tuning, while seed 12 is the other way round. A source with no file in the
        // chosen half gets no entry.
        if (half == Half::All || (half == Half::HeldOut) == HeldOut(header.Seed))
            bySource[header.Source].emplace_back(header.Seed, entry.path());
    }
    std::vector<TruthSource> out;
    for (auto& [name, files] : bySource) {
        // Directory iteration has no defined order. Sorting the pairs orders by seed, then by path
        // where seeds are equal.
        std::sort(files.begin(), files.end());
        TruthSource source{name, {}};
        for (auto& [seed, path] : files) source.Files.push_back(path);
        out.push_back(std::move(source));
    }
    return out;
}

Scene Photographed(const Scene& scene, uint32_t seed) {
    cv::RNG rng(0x5eed0000ull + seed);
    const cv::Size size = scene.Picture.size();
    const float w = static_cast<float>(size.width - 1), h = static_cast<float>(size.height - 1);
    // The moved corners must be built in this same order, since getPerspectiveTransform pairs them
    // by index.
    const std::vector<cv::Point2f> page{{0, 0}, {w, 0}, {w, h}, {0, h}};
    // Every corner moves inwards, so that the page stays in the picture.
    std::vector<cv::Point2f> moved;
    // Coordinates at 0 move up and the others move down. With w = 1000, a left corner lands
    // between 5 and 30 and a right one between 970 and 995.
    for (const cv::Point2f& corner : page)
        moved.emplace_back(corner.x + (corner.x > 0 ? -1.0f : 1.0f) * rng.uniform(0.005f, 0.03f) * w,
                           corner.y + (corner.y > 0 ? -1.0f : 1.0f) * rng.uniform(0.005f, 0.03f) * h);
    const cv::Mat homography = cv::getPerspectiveTransform(page, moved);
    const auto map = [&](const cv::Point2d& p) {
        std::vector<cv::Point2d> out;
        cv::perspectiveTransform(std::vector<cv::Point2d>{p}, out, homography);
        return out[0];
    };
    Scene out;
    out.SceneFamily = scene.SceneFamily;
    // The copy keeps the scene's own seed; the seed passed in only drives the random draws.
    out.Seed = scene.Seed;
    out.Name = (scene.Name.empty() ? SceneName(scene) : scene.Name) + "-photo";
    out.Future = scene.Future;
    const auto mapAll = [&](const std::vector<cv::Point2d>& points) {
        std::vector<cv::Point2d> out;
        // perspectiveTransform does not accept an empty list, so shapes without points skip it.
        if (!points.empty()) cv::perspectiveTransform(points, out, homography);
        return out;
    };
    // Taken by value, so the changes below leave the input scene as it was.
    for (TrueShape shape : scene.Shapes) {
        if (shape.Kind == TrueKind::Circle || shape.Kind == TrueKind::Ellipse) {
            // A circle stays one unless the perspective makes it visibly
            // elliptic (axes more than 1.5 px apart). The copy of an ellipse
            // is (very nearly) an ellipse: fitted to its outline's copy.
            const cv::Point2d c = map(shape.Center);
            const double r = shape.Radius;
            // The copied lengths of the horizontal and vertical diameters. Half their difference
            // is the gap between the semi-axes: 201 and 199 give 1, so the circle stays one, with
            // radius 400 / 4 = 100.
            const double across = cv::norm(map(shape.Center + cv::Point2d(r, 0)) - map(shape.Center - cv::Point2d(r, 0)));
            const double down = cv::norm(map(shape.Center + cv::Point2d(0, r)) - map(shape.Center - cv::Point2d(0, r)));
            if (shape.Kind == TrueKind::Circle && std::abs(across - down) / 2 <= 1.5) {
                shape.Center = c;
                shape.Radius = (across + down) / 4;
            } else {
                // The outline must be taken before the centre and radii are overwritten below.
                const std::vector<cv::Point2d> outline = mapAll(OutlineOf(shape));
                const cv::RotatedRect fit = cv::fitEllipse(std::vector<cv::Point2f>(outline.begin(), outline.end()));
                shape.Center = fit.center;
                shape.Kind = TrueKind::Ellipse;
                // The fit gives full axis lengths, hence the halves. Its angle is the direction of
                // the width, so Radius has to come from the width for the two to belong together.
                shape.Radius = fit.size.width / 2;
                shape.MinorRadius = fit.size.height / 2;
                shape.Angle = fit.angle;
            }
        } else if (shape.Kind == TrueKind::Arc) {
            // The full circle is copied and fitted, not just the arc, because a short arc would
            // pin down the centre and radius poorly.
            const std::vector<cv::Point2d> ring = mapAll(OutlineOf(TrueShape{TrueKind::Circle, {}, shape.Center, shape.Radius}));
            const cv::RotatedRect fit = cv::fitEllipse(std::vector<cv::Point2f>(ring.begin(), ring.end()));
            if (std::abs(fit.size.width - fit.size.height) / 2 > 1.5) {
                // The arc leaves the scored shapes but stays on record in the counts copied from
                // the scene.
                ++out.Future["elliptic arc"];
                continue;
            }
            // Both end points are computed from the old centre, radius and angles, so this has to
            // precede the assignments below.
            const std::vector<cv::Point2d> ends = mapAll(
                {shape.Center + shape.Radius * cv::Point2d(std::cos(shape.Start * CV_PI / 180), std::sin(shape.Start * CV_PI / 180)),
                 shape.Center + shape.Radius * cv::Point2d(std::cos(shape.End * CV_PI / 180), std::sin(shape.End * CV_PI / 180))});
            const double span = shape.End - shape.Start;
            shape.Center = fit.center;
            shape.Radius = (fit.size.width + fit.size.height) / 4;
            shape.Start = std::atan2(ends[0].y - shape.Center.y, ends[0].x - shape.Center.x) * 180 / CV_PI;
            // The span keeps its size to within what the small perspective moves.
            double end = std::atan2(ends[1].y - shape.Center.y, ends[1].x - shape.Center.x) * 180 / CV_PI;
            while (end < shape.Start + span - 180) end += 360;
            while (end > shape.Start + span + 180) end -= 360;
            // atan2 gives angles from -180 to 180, so whole turns are added until the end lies
            // within 180 degrees of Start + span. An arc from 90 to 300 has span 210; its end
            // comes back near -60 and becomes 300, which keeps End above Start.
            shape.End = end;
        } else {
            if (shape.Kind == TrueKind::Rounded) {
                // The radius scales as the box's sides do.
                const double before = cv::norm(shape.Points[1] - shape.Points[0]) + cv::norm(shape.Points[2] - shape.Points[1]);
                const std::vector<cv::Point2d> moved = mapAll(shape.Points);
                // Uses two adjacent sides: if they sum to 150 before and 144 after, a radius of 10
                // becomes 9.6.
                shape.Radius *= (cv::norm(moved[1] - moved[0]) + cv::norm(moved[2] - moved[1])) / before;
            }
            shape.Points = mapAll(shape.Points);
        }
        out.Shapes.push_back(std::move(shape));
    }
    cv::Mat flat, ink;
    cv::warpPerspective(scene.Picture, flat, homography, size, cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                        cv::Scalar(255, 255, 255));
    // The ink is warped from the scene's own mask rather than found again in the copy, so blur,
    // noise and JPEG do not alter the truth. Outside the page there is no ink.
    cv::warpPerspective(scene.Ink, ink, homography, size, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
    // A thin stroke between two pixels of the copy is ink in both.
    cv::threshold(ink, out.Ink, 63, 255, cv::THRESH_BINARY);
    Damage damage;
    // These draws continue the sequence begun with the corners. Adding, removing or reordering one
    // changes the copies that existing seeds give.
    damage.Gradient = rng.uniform(0.08, 0.25);
    damage.GradientDegrees = rng.uniform(0.0, 360.0);
    damage.BlurSigma = rng.uniform(0.5, 1.1);
    damage.NoiseSigma = rng.uniform(2.0, 6.0);
    // The integer range leaves out its upper end, so the quality is 55 to 85.
    damage.JpegQuality = rng.uniform(55, 86);
    out.Picture = Damaged(flat, damage, static_cast<uint32_t>(rng.next()));
    return out;
}

}  // namespace groundtruth
