#include "Truth.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include <opencv2/core/persistence.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace groundtruth {

bool HeldOut(uint32_t seed) { return seed > 1000 && seed % 2 == 0; }

std::vector<uint32_t> HalfSeeds(Half half, int count) {
    std::vector<uint32_t> seeds;
    for (int k = 0; k < count; ++k)
        seeds.push_back(half == Half::All       ? static_cast<uint32_t>(k + 1)
                        : half == Half::Tuning ? static_cast<uint32_t>(2 * k + 1)
                                               : static_cast<uint32_t>(1002 + 2 * k));
    return seeds;
}

namespace {

[[noreturn]] void Fail(const std::filesystem::path& file, const std::string& reason) {
    throw std::runtime_error(file.string() + ": " + reason);
}

cv::Point2d PointOf(const cv::FileNode& node, const std::filesystem::path& file) {
    if (!node.isSeq() || node.size() != 2 || (!node[0].isReal() && !node[0].isInt()) ||
        (!node[1].isReal() && !node[1].isInt()))
        Fail(file, "a point is not [x, y]");
    return {static_cast<double>(node[0]), static_cast<double>(node[1])};
}

TrueShape ShapeOf(const cv::FileNode& node, const std::filesystem::path& file) {
    const std::string kind = node["kind"].isString() ? static_cast<std::string>(node["kind"]) : "";
    TrueShape shape;
    const std::map<std::string, std::pair<TrueKind, size_t>> kinds{{"line", {TrueKind::Line, 2}},
                                                                  {"quad", {TrueKind::Quad, 4}},
                                                                  {"triangle", {TrueKind::Triangle, 3}},
                                                                  {"circle", {TrueKind::Circle, 0}}};
    const auto found = kinds.find(kind);
    if (found == kinds.end()) Fail(file, "unknown shape kind '" + kind + "'");
    shape.Kind = found->second.first;
    if (shape.Kind == TrueKind::Circle) {
        shape.Center = PointOf(node["center"], file);
        if (!node["radius"].isReal() && !node["radius"].isInt()) Fail(file, "a circle has no radius");
        shape.Radius = static_cast<double>(node["radius"]);
    } else {
        const cv::FileNode points = node["points"];
        if (!points.isSeq() || points.size() != found->second.second)
            Fail(file, "a " + kind + " needs " + std::to_string(found->second.second) + " points");
        for (const cv::FileNode& p : points) shape.Points.push_back(PointOf(p, file));
    }
    shape.Width = node["width"].isInt() ? std::max(1, static_cast<int>(node["width"])) : 1;
    shape.Filled = node["filled"].isInt() && static_cast<int>(node["filled"]) != 0;
    shape.Dashed = node["dashed"].isInt() && static_cast<int>(node["dashed"]) != 0;
    if (node["tag"].isString()) shape.Tag = static_cast<std::string>(node["tag"]);
    return shape;
}

struct Header {
    std::string Source;
    uint32_t Seed = 0;
};

Header ReadHeader(const cv::FileStorage& storage, const std::filesystem::path& file) {
    const cv::FileNode root = storage.root();
    if (!root["source"].isString() || !root["seed"].isInt()) Fail(file, "no source or seed");
    const int seed = static_cast<int>(root["seed"]);
    if (seed < 0) Fail(file, "negative seed");
    return {static_cast<std::string>(root["source"]), static_cast<uint32_t>(seed)};
}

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
        const int width = root["width"].isInt() ? static_cast<int>(root["width"]) : -1;
        const int height = root["height"].isInt() ? static_cast<int>(root["height"]) : -1;
        for (const cv::FileNode& node : root["shapes"]) scene.Shapes.push_back(ShapeOf(node, json));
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
    return scene;
}

std::vector<TruthSource> TruthSources(const std::filesystem::path& folder, Half half) {
    if (!std::filesystem::is_directory(folder)) Fail(folder, "not a folder");
    std::map<std::string, std::vector<std::pair<uint32_t, std::filesystem::path>>> bySource;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".json") continue;
        const Header header = ReadHeader(Open(entry.path()), entry.path());
        if (half == Half::All || (half == Half::HeldOut) == HeldOut(header.Seed))
            bySource[header.Source].emplace_back(header.Seed, entry.path());
    }
    std::vector<TruthSource> out;
    for (auto& [name, files] : bySource) {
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
    const std::vector<cv::Point2f> page{{0, 0}, {w, 0}, {w, h}, {0, h}};
    // Every corner moves inwards, so that the page stays in the picture.
    std::vector<cv::Point2f> moved;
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
    out.Seed = scene.Seed;
    out.Name = (scene.Name.empty() ? SceneName(scene) : scene.Name) + "-photo";
    out.Future = scene.Future;
    for (TrueShape shape : scene.Shapes) {
        for (cv::Point2d& p : shape.Points) p = map(p);
        if (shape.Kind == TrueKind::Circle) {
            const cv::Point2d c = map(shape.Center);
            const double r = shape.Radius;
            const double across = cv::norm(map(shape.Center + cv::Point2d(r, 0)) - map(shape.Center - cv::Point2d(r, 0)));
            const double down = cv::norm(map(shape.Center + cv::Point2d(0, r)) - map(shape.Center - cv::Point2d(0, r)));
            if (std::abs(across - down) / 2 > 1.5) {
                ++out.Future["ellipse"];
                continue;
            }
            shape.Center = c;
            shape.Radius = (across + down) / 4;
        }
        out.Shapes.push_back(std::move(shape));
    }
    cv::Mat flat, ink;
    cv::warpPerspective(scene.Picture, flat, homography, size, cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                        cv::Scalar(255, 255, 255));
    cv::warpPerspective(scene.Ink, ink, homography, size, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
    // A thin stroke between two pixels of the copy is ink in both.
    cv::threshold(ink, out.Ink, 63, 255, cv::THRESH_BINARY);
    Damage damage;
    damage.Gradient = rng.uniform(0.08, 0.25);
    damage.GradientDegrees = rng.uniform(0.0, 360.0);
    damage.BlurSigma = rng.uniform(0.5, 1.1);
    damage.NoiseSigma = rng.uniform(2.0, 6.0);
    damage.JpegQuality = rng.uniform(55, 86);
    out.Picture = Damaged(flat, damage, static_cast<uint32_t>(rng.next()));
    return out;
}

}  // namespace groundtruth
