/*
 * Runs one named shape finder on a BGR picture and gives back the shapes found, a mask of what was
 * drawn and the wall time. RunMethod first looks the name up with AnalysisParams: a hit goes to
 * RunAnalysis, which waits on a background run, and a miss goes to one of four peers. The contour
 * and potrace peers reduce the picture to an ink mask with Binarised and read outlines with holes
 * through ShapesOfPolygons and ShapeOfOutline. potrace runs as a child process over files in a
 * scratch folder, and its GeoJSON is turned back into picture coordinates.
 */
#include "Methods.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

#include "Scenes.h"
#include "shapetrace/frontend/BackgroundRun.h"
#include "shapetrace/frontend/Texts.h"
#include "Score.h"

extern char** environ;

namespace groundtruth {

using shapetrace::TShapeKind;
using shapetrace::TDrawnShape;

// RunMethod reads nullopt as "not an analysis mode" and tries the peers, so "clean-read" without
// word reading ends there as an unknown method.
std::optional<shapetrace::TParams> AnalysisParams(std::string_view method) {
    shapetrace::TParams params;
    if (method == "standard") return params;
    if (method == "standard-local") {
        params.Pairing = shapetrace::TPairingMode::Local;
        return params;
    }
    if (method == "clean" || method == "clean-read") {
        params.Mode = shapetrace::TAnalysisMode::Clean;
        if (method == "clean-read") {
            // Words read where this build and machine can read them.
            if (!shapetrace::CanReadWords()) return std::nullopt;
            params.Clean.Text = shapetrace::TTextMode::Read;
        }
        return params;
    }
    return std::nullopt;
}

namespace {

// Looks through the PATH folders for an executable named potrace; an unset PATH gives false.
bool PotraceAvailable() {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && ::access((std::filesystem::path(folder) / "potrace").c_str(), X_OK) == 0) return true;
    return false;
}

// A steady clock, so a change of the system time cannot bend the measurement.
double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

MethodResult RunAnalysis(const shapetrace::TParams& params, const cv::Mat& picture, double timeoutSeconds) {
    MethodResult result;
    // Converted before the clock starts, so the conversion does not count as time of the analysis.
    const shapetrace::TBitmap bitmap = ToBitmap(picture);
    const auto start = std::chrono::steady_clock::now();
    // The front ends' background run stops the analysis when its time is up.
    shapetrace::frontend::TBackgroundRun::TOptions options;
    // Counted from the same start as Seconds; without this the options keep their default
    // deadline.
    if (timeoutSeconds > 0) options.Deadline = shapetrace::frontend::TDeadline::After(start, timeoutSeconds);
    shapetrace::frontend::TBackgroundRun run(
        [&](shapetrace::TProgress& progress, std::stop_token stop) {
            return shapetrace::Analyse(bitmap, params, &progress, stop);
        },
        options);
    // The body is empty because the waiting happens in WaitFor, called again until it reports
    // true.
    while (!run.WaitFor(std::chrono::milliseconds(100))) {
    }
    std::optional<shapetrace::TAnalysis> analysis;
    // The analysis runs in the background, so its failures surface here, when the result is taken.
    try {
        analysis = run.TakeResult();
    } catch (const shapetrace::ECancelled&) {
        result.TimedOut = true;
    } catch (const shapetrace::Exception& error) {
        // A time limit may also arrive as a general exception, told from a real failure by its
        // text alone; the text must be built from the same number of seconds. Anything else is
        // passed on.
        if (timeoutSeconds <= 0 || error.what() != shapetrace::frontend::TimeLimitText(timeoutSeconds)) throw;
        result.TimedOut = true;
    }
    result.Seconds = SecondsSince(start);
    // Made before the early return, so a run that timed out still has an all-zero mask of the
    // picture's size.
    result.Drawn = cv::Mat(picture.size(), CV_8U, cv::Scalar(0));
    if (!analysis) return result;
    result.Shapes.assign(analysis->Shapes.begin(), analysis->Shapes.end());
    // The drawing's own size drives the writes, so it must not exceed the picture's.
    for (int y = 0; y < analysis->Drawing.Height(); ++y) {
        const shapetrace::TColor* row = analysis->Drawing.Row(y);
        uchar* out = result.Drawn.ptr<uchar>(y);
        // The top byte is masked off: 0xFFFFFF counts as blank and a near white such as 0xFFFFFE
        // as drawn.
        for (int x = 0; x < analysis->Drawing.Width(); ++x) out[x] = (row[x] & 0xFFFFFFu) != 0xFFFFFFu ? 255 : 0;
    }
    return result;
}

// The ink as the peers see it: pixels far from the paper colour (the
// per-channel median of the picture), split from the rest by Otsu's method.
cv::Mat Binarised(const cv::Mat& picture) {
    std::vector<cv::Mat> channels;
    cv::split(picture, channels);
    cv::Mat most;
    for (cv::Mat& channel : channels) {
        // A copy, because nth_element reorders the pixels and the channel is still needed intact
        // for the difference.
        cv::Mat flat = channel.reshape(1, 1).clone();
        const size_t middle = flat.total() / 2;
        // Puts the median in the middle without a full sort. It is the paper's value as long as
        // paper covers more than half of the picture.
        std::nth_element(flat.begin<uchar>(), flat.begin<uchar>() + static_cast<std::ptrdiff_t>(middle),
                         flat.end<uchar>());
        cv::Mat difference;
        cv::absdiff(channel, cv::Scalar(flat.at<uchar>(0, static_cast<int>(middle))), difference);
        // The largest difference over the channels, so ink that stands out in a single channel
        // still counts.
        most = most.empty() ? difference : cv::max(most, difference);
    }
    cv::Mat ink;
    // The threshold of 0 is a placeholder: with THRESH_OTSU OpenCV computes its own.
    cv::threshold(most, ink, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    return ink;
}

// The record has the field's own type, so callers can hand over a segment, a quad or a circle and
// have it converted.
TDrawnShape Drawn(TShapeKind kind, decltype(TDrawnShape::Record) record) {
    TDrawnShape shape;
    shape.Kind = kind;
    shape.Record = record;
    return shape;
}

std::vector<TDrawnShape> LineSegments(const cv::Mat& picture) {
    cv::Mat grey;
    cv::cvtColor(picture, grey, cv::COLOR_BGR2GRAY);
    std::vector<cv::Vec4f> lines;
    cv::createLineSegmentDetector(cv::LSD_REFINE_STD)->detect(grey, lines);
    std::vector<TDrawnShape> out;
    for (const cv::Vec4f& l : lines)
        out.push_back(Drawn(TShapeKind::Line, shapetrace::TSegment{cvRound(l[0]), cvRound(l[1]), cvRound(l[2]),
                                                                  cvRound(l[3])}));
    return out;
}

// OpenCV's probabilistic Hough transform on the ink: segments of 20 px or
// more, gaps of up to 3 px bridged.
std::vector<TDrawnShape> HoughSegments(const cv::Mat& picture) {
    std::vector<cv::Vec4i> lines;
    // Steps of 1 px and 1 degree, and at least 30 votes for a line.
    cv::HoughLinesP(Binarised(picture), lines, 1, CV_PI / 180, 30, 20, 3);
    std::vector<TDrawnShape> out;
    for (const cv::Vec4i& l : lines)
        out.push_back(Drawn(TShapeKind::Line, shapetrace::TSegment{l[0], l[1], l[2], l[3]}));
    return out;
}

// The shape of every outer outline, and for an outline that is no shape,
// the shapes of its holes: boxes joined by connectors make one outer
// outline, but each box's inside is a hole of its own.
std::vector<TDrawnShape> ShapesOfPolygons(const std::vector<OutlinePolygon>& polygons) {
    std::vector<TDrawnShape> out;
    for (const OutlinePolygon& polygon : polygons) {
        // front() below needs an outer ring.
        if (polygon.empty()) continue;
        if (auto shape = ShapeOfOutline(polygon.front())) {
            out.push_back(*shape);
            continue;
        }
        for (size_t hole = 1; hole < polygon.size(); ++hole)
            if (auto shape = ShapeOfOutline(polygon[hole])) out.push_back(*shape);
    }
    return out;
}

}  // namespace

std::vector<TDrawnShape> ContourShapes(const cv::Mat& ink) {
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;  // next, previous, first child, parent
    // RETR_CCOMP gives two levels, outer contours and their holes. CHAIN_APPROX_NONE keeps all
    // border pixels, so the distance averages in ShapeOfOutline weigh the whole outline and not
    // just its corners.
    cv::findContours(ink, contours, hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_NONE);
    const auto outline = [&](int i) {
        const auto& contour = contours[static_cast<size_t>(i)];
        return std::vector<cv::Point2f>(contour.begin(), contour.end());
    };
    std::vector<OutlinePolygon> polygons;
    for (int i = 0; i < static_cast<int>(contours.size()); ++i) {
        if (hierarchy[static_cast<size_t>(i)][3] >= 0) continue;  // a hole: taken with its outer contour
        OutlinePolygon polygon{outline(i)};
        // From the first child along the "next" links; a negative index ends the chain.
        for (int hole = hierarchy[static_cast<size_t>(i)][2]; hole >= 0; hole = hierarchy[static_cast<size_t>(hole)][0])
            polygon.push_back(outline(hole));
        polygons.push_back(std::move(polygon));
    }
    return ShapesOfPolygons(polygons);
}

namespace {

// A folder of its own under the system's temporary folder, removed with
// everything in it.
class ScratchFolder {
public:
    ScratchFolder() {
        // mkdtemp writes the chosen name over the X's, so it needs a buffer of its own that it may
        // change.
        std::string pattern = (std::filesystem::temp_directory_path() / "groundtruth-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
        path_ = pattern;
    }
    ~ScratchFolder() {
        // The overload with an error code does not throw for a failed removal, which matters in a
        // destructor that may run while another exception is under way.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would be a second owner removing the same folder.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Binary PBM: one bit per pixel, highest bit first, 1 for ink, rows padded to whole bytes. At 10
// px wide a row takes 2 bytes, and x = 9 sets 0x40 in the second.
void WritePbm(const std::filesystem::path& path, const cv::Mat& ink) {
    std::ofstream out(path, std::ios::binary);
    out << "P4\n" << ink.cols << ' ' << ink.rows << '\n';
    const int rowBytes = (ink.cols + 7) / 8;
    std::string row(static_cast<size_t>(rowBytes), '\0');
    for (int y = 0; y < ink.rows; ++y) {
        // The loop below just sets bits, so the last row's bits must go first.
        std::fill(row.begin(), row.end(), '\0');
        const uchar* in = ink.ptr<uchar>(y);
        for (int x = 0; x < ink.cols; ++x)
            if (in[x]) row[static_cast<size_t>(x / 8)] |= static_cast<char>(0x80 >> (x % 8));
        out.write(row.data(), rowBytes);
    }
    // A failed open or write leaves the stream failed, so one test covers both.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

// A bracket scanner, no full JSON parser. With height 10, "coordinates":[[[1,2],[5,2],[5,8]]]
// gives one polygon with one ring: (1,8), (5,8), (5,2).
std::vector<OutlinePolygon> GeoJsonPolygons(const std::string& text, int height) {
    std::vector<OutlinePolygon> polygons;
    for (size_t at = text.find("\"coordinates\""); at != std::string::npos;
         at = text.find("\"coordinates\"", at + 1)) {
        // [ [ring], [hole], ... ], each ring [[x, y], ...].
        size_t p = text.find('[', at);
        if (p == std::string::npos) break;
        OutlinePolygon polygon;
        for (++p; p < text.size(); ++p) {
            if (text[p] == ']') break;  // the polygon's end
            if (text[p] != '[') continue;
            std::vector<cv::Point2f> ring;
            for (++p; p < text.size(); ++p) {
                if (text[p] == ']') break;  // the ring's end
                if (text[p] != '[') continue;
                double x = 0, y = 0;
                if (std::sscanf(text.c_str() + p, "[%lf , %lf", &x, &y) == 2)
                    ring.emplace_back(static_cast<float>(x), static_cast<float>(height - y));
                // Skips to the point's own closing bracket, which would otherwise be taken for the
                // ring's end.
                p = text.find(']', p);
                if (p == std::string::npos) break;
            }
            polygon.push_back(std::move(ring));
            // The text ended inside a point. Without this test the loop's ++p would wrap to 0 and
            // scan the text again from its start.
            if (p == std::string::npos) break;
        }
        polygons.push_back(std::move(polygon));
        if (p == std::string::npos) break;
    }
    return polygons;
}

namespace {

// potrace's outlines of the ink, its curves flattened to polygons; with
// `alphamax` 0 corners only (no curves).
std::vector<OutlinePolygon> PotraceOutlines(const cv::Mat& ink, const char* alphamax) {
    // Declared first, so it is destroyed last, after the stream that reads from it, and also when
    // something below throws.
    const ScratchFolder scratch;
    const std::filesystem::path in = scratch.Path() / "ink.pbm", out = scratch.Path() / "shapes.json";
    WritePbm(in, ink);
    // Drop speckles of up to 10 pixels.
    std::vector<std::string> args{"potrace", "-b", "geojson", "-a", alphamax, "-t", "10", "-o", out.string(), in.string()};
    // Pointers into the strings of `args`, which must stay unchanged until the process is started.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp returns the error number itself and searches the PATH, as PotraceAvailable
    // does.
    if (const int error = ::posix_spawnp(&pid, "potrace", nullptr, nullptr, argv.data(), environ); error != 0)
        throw std::runtime_error(std::string("cannot start potrace: ") + std::strerror(error));
    int status = 0;
    // A signal can interrupt the wait; the child must still be collected.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        const std::string how = WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                                  : "signal " + std::to_string(WTERMSIG(status));
        throw std::runtime_error("potrace failed with " + how);
    }
    std::ifstream json(out, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(json)), std::istreambuf_iterator<char>());
    return GeoJsonPolygons(text, ink.rows);
}

std::vector<TDrawnShape> PotraceShapes(const cv::Mat& picture) {
    // Both runs of potrace trace this one mask: the first for shapes, the second for curves.
    const cv::Mat ink = Binarised(picture);
    std::vector<TDrawnShape> shapes = ShapesOfPolygons(PotraceOutlines(ink, "0"));
    // potrace's smooth outlines (its usual alphamax, 1) of thin ink that is
    // no other shape, as curves.
    for (const OutlinePolygon& polygon : PotraceOutlines(ink, "1"))
        for (const std::vector<cv::Point2f>& ring : polygon)
            if (auto curve = CurveOfOutline(ring)) shapes.push_back(*curve);
    return shapes;
}

}  // namespace

std::vector<std::string> AvailableMethods() {
    std::vector<std::string> methods;
    // Asking AnalysisParams keeps this list in step with the modes that can run here.
    for (const char* mode : {"standard", "standard-local", "clean", "clean-read"})
        if (AnalysisParams(mode)) methods.emplace_back(mode);
    methods.insert(methods.end(), {"lsd", "hough", "contours"});
    if (PotraceAvailable()) methods.emplace_back("potrace");
    return methods;
}

// The first kinds are the base that the later tests add to; the two line finders leave early with
// lines alone. An unknown name is not refused.
std::vector<TrueKind> KindsOf(std::string_view method) {
    std::vector<TrueKind> kinds(kFirstKinds.begin(), kFirstKinds.end());
    if (method == "lsd" || method == "hough") return {TrueKind::Line};
    if (method == "clean" || method == "clean-read") kinds.insert(kinds.end(), kNewKinds.begin(), kNewKinds.end());
    if (method == "contours" || method == "potrace") kinds.push_back(TrueKind::Ellipse);
    if (method == "potrace") kinds.push_back(TrueKind::Curve);
    return kinds;
}

// The time limit reaches the analysis modes alone; the peers run to their end.
MethodResult RunMethod(std::string_view method, const cv::Mat& picture, double timeoutSeconds) {
    if (const auto params = AnalysisParams(method)) return RunAnalysis(*params, picture, timeoutSeconds);
    const auto start = std::chrono::steady_clock::now();
    MethodResult result;
    if (method == "lsd")
        result.Shapes = LineSegments(picture);
    else if (method == "hough")
        result.Shapes = HoughSegments(picture);
    else if (method == "contours")
        result.Shapes = ContourShapes(Binarised(picture));
    else if (method == "potrace")
        result.Shapes = PotraceShapes(picture);
    else
        throw std::invalid_argument("unknown method " + std::string(method));
    // Taken before the mask is drawn, so a peer is not charged for it.
    result.Seconds = SecondsSince(start);
    // potrace's curves are outlines around strokes: not drawn, so that its
    // pixel figures stay those of its shapes.
    std::vector<TDrawnShape> drawn;
    for (const TDrawnShape& shape : result.Shapes)
        if (method != "potrace" || shape.Kind != TShapeKind::Curve) drawn.push_back(shape);
    result.Drawn = DrawnMask(picture.size(), drawn);
    return result;
}

std::optional<TDrawnShape> CurveOfOutline(const std::vector<cv::Point2f>& outline) {
    // What reads as a shape is refused here, so one ring is not both a shape and a curve.
    if (outline.size() < 3 || ShapeOfOutline(outline)) return std::nullopt;
    const double perimeter = cv::arcLength(outline, true);
    // A bent stroke 100 px long and 4 px wide has a perimeter of about 208 and an area of about
    // 400: 800 / 208 is 3.8, thin enough. A 40 px square blob gives 20 and is refused.
    if (perimeter < 40 || 2 * std::abs(cv::contourArea(outline)) / perimeter > 6) return std::nullopt;
    // Each straight piece of the flattened outline a cubic piece.
    shapetrace::TCurve curve;
    const auto at = [](const cv::Point2f& p) { return shapetrace::TPointF{p.x, p.y}; };
    curve.Points.push_back(at(outline[0]));
    // The modulo closes the outline. Inner control points at the thirds make a cubic follow the
    // straight piece, so n corners give 3n + 1 points.
    for (size_t k = 1; k <= outline.size(); ++k) {
        const cv::Point2f a = outline[k - 1], b = outline[k % outline.size()];
        curve.Points.insert(curve.Points.end(), {at(a + (b - a) / 3), at(a + (b - a) * 2 / 3), at(b)});
    }
    return Drawn(TShapeKind::Curve, curve);
}

// Tries stroke, triangle, quad, circle and ellipse in that order, and the first match wins. Five
// corners, or four that are not convex, give nothing.
std::optional<TDrawnShape> ShapeOfOutline(const std::vector<cv::Point2f>& outline) {
    if (outline.size() < 3) return std::nullopt;
    const double perimeter = cv::arcLength(outline, true);
    if (perimeter < 40) return std::nullopt;
    const cv::RotatedRect box = cv::minAreaRect(outline);
    const double thin = std::min(box.size.width, box.size.height), along = std::max(box.size.width, box.size.height);
    // A box of 50 by 6 passes (50 >= 24). The floor of 1 keeps an outline of no thickness from
    // passing at any length.
    if (thin <= 10 && along >= 4 * std::max(thin, 1.0)) {
        // A stroke: its centre line, without the round caps.
        const double angle = (box.size.width >= box.size.height ? box.angle : box.angle + 90) * CV_PI / 180;
        // For 50 by 6 the line reaches 22 px each way from the centre.
        const cv::Point2d half = cv::Point2d(std::cos(angle), std::sin(angle)) * ((along - thin) / 2);
        const cv::Point2d c(box.center);
        return Drawn(TShapeKind::Line, shapetrace::TSegment{cvRound(c.x - half.x), cvRound(c.y - half.y),
                                                           cvRound(c.x + half.x), cvRound(c.y + half.y)});
    }
    std::vector<cv::Point2f> corners;
    // The tolerance grows with the outline: 8 px for a perimeter of 400.
    cv::approxPolyDP(outline, corners, 0.02 * perimeter, true);
    const auto at = [&](size_t k) { return cv::Point(cvRound(corners[k].x), cvRound(corners[k].y)); };
    if (corners.size() == 3)
        return Drawn(TShapeKind::Triangle,
                     shapetrace::TTriangle{at(0).x, at(0).y, at(1).x, at(1).y, at(2).x, at(2).y});
    if (corners.size() == 4 && cv::isContourConvex(corners))
        return Drawn(TShapeKind::Quad, shapetrace::TQuad{at(0).x, at(0).y, at(1).x, at(1).y, at(2).x, at(2).y,
                                                        at(3).x, at(3).y});
    if (corners.size() >= 6) {
        // A circle when the outline keeps an even distance from its centre.
        const cv::Moments m = cv::moments(outline);
        // An outline without area has no centroid to divide out.
        if (m.m00 <= 0) return std::nullopt;
        const cv::Point2d centre(m.m10 / m.m00, m.m01 / m.m00);
        double sum = 0, squares = 0;
        for (const cv::Point2f& p : outline) {
            const double r = cv::norm(cv::Point2d(p) - centre);
            sum += r;
            squares += r * r;
        }
        // The standard deviation of the distances; rounding could push the difference just below
        // zero, hence the max.
        const double mean = sum / outline.size(), spread = std::sqrt(std::max(0.0, squares / outline.size() - mean * mean));
        // For a mean of 50 px the spread must stay under 3 px.
        if (mean > 0 && spread / mean < 0.06) {
            cv::Point2f c;
            float radius = 0;
            cv::minEnclosingCircle(outline, c, radius);
            return Drawn(TShapeKind::Circle, shapetrace::TCircle{c.x, c.y, radius});
        }
        // An ellipse when OpenCV's fitted ellipse keeps within a pixel of
        // the outline on average and 3 px everywhere.
        const cv::RotatedRect fit = cv::fitEllipse(outline);
        const double a = fit.size.width / 2, b = fit.size.height / 2;
        if (std::min(a, b) < 5) return std::nullopt;
        const double turn = fit.angle * CV_PI / 180, cosine = std::cos(turn), sine = std::sin(turn);
        double total = 0, worst = 0;
        for (const cv::Point2f& p : outline) {
            const double dx = p.x - fit.center.x, dy = p.y - fit.center.y;
            // The point in the ellipse's own axes, scaled so that the ellipse is the unit circle.
            // With half axes 40 and 20, a point 42 px out along the long axis has length 1.05 and
            // counts as 0.05 * 20 = 1 px off.
            const double u = (dx * cosine + dy * sine) / a, v = (-dx * sine + dy * cosine) / b;
            const double off = std::abs(std::hypot(u, v) - 1) * std::min(a, b);
            total += off;
            worst = std::max(worst, off);
        }
        if (total / outline.size() <= 1 && worst <= 3)
            return Drawn(TShapeKind::Ellipse, shapetrace::TEllipse{fit.center.x, fit.center.y, static_cast<float>(a),
                                                                  static_cast<float>(b), fit.angle});
    }
    return std::nullopt;
}

}  // namespace groundtruth
