// Scores shape finders against seeded scenes drawn from known geometry.
//   shapetrace_groundtruth [--scenes N] [--families a,b,...] [--methods a,b,...]
//                          [--timeout SECONDS] [--write DIR] [--detail] [--per-scene]
// --timeout: how long the analysis may take on a scene (0: no limit);
// --write: also write each scene's picture (PNG), truth (JSON) and what each
// method drew (FAMILY-SEED.METHOD.png) there;
// --detail: a second table with the matches, misses, extras, precision and
// recall of every kind; --per-scene: a table of every scene's matched /
// found / true shapes per kind and time, to find the scenes a method fails.
// Prints a Markdown table, a row per family and method: F1 of lines, quads,
// triangles and circles, the share of found lines off the ink, the
// drawing's pixel precision and recall against the ink, and the median and
// largest time per scene (and how many scenes timed out).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "Methods.h"
#include "Scenes.h"
#include "Score.h"

namespace {

using namespace groundtruth;

// The values that hold when an option is not given. Methods starts empty because the available
// ones depend on the build, and Parse fills it in. An empty WriteFolder means that no files are
// written.
struct Options {
    int Scenes = 40;
    std::vector<Family> Families{kAllFamilies.begin(), kAllFamilies.end()};
    std::vector<std::string> Methods;
    double Timeout = 5;
    std::string WriteFolder;
    bool Detail = false;
    bool PerScene = false;
};

// Ends the program with status 2, apart from the 1 that main returns for a failed run. Because it
// does not return, callers can go on as if the value were good, as Parse does when it dereferences
// family after the check.
[[noreturn]] void Usage(const std::string& problem) {
    std::fprintf(stderr,
                 "shapetrace_groundtruth: %s\n"
                 "usage: shapetrace_groundtruth [--scenes N] [--families a,b,...] [--methods a,b,...]\n"
                 "                              [--timeout SECONDS] [--write DIR] [--detail] [--per-scene]\n",
                 problem.c_str());
    std::exit(2);
}

// Empty items are dropped, so "a,,b" gives a and b. A list of commas alone gives nothing, which
// Parse refuses at its end.
std::vector<std::string> Split(const std::string& list) {
    std::vector<std::string> out;
    std::stringstream in(list);
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty()) out.push_back(item);
    return out;
}

template <typename T>
T Number(const std::string& option, const std::string& text) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be used up, or a value such as "5x" would pass as 5. For an int, "1.5"
    // stops at the point and is refused, and a number too large for T sets error.
    if (error != std::errc() || end != text.data() + text.size()) Usage(option + " takes a number, not '" + text + "'");
    return value;
}

Options Parse(int argc, char** argv) {
    Options options;
    const std::vector<std::string> available = AvailableMethods();
    // All available methods run unless --methods replaces the list.
    options.Methods = available;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") Usage("scores shape finders against drawn ground truth");
        // The two options without a value are dealt with before a value is fetched, or they would
        // swallow the next argument.
        if (option == "--detail" || option == "--per-scene") {
            (option == "--detail" ? options.Detail : options.PerScene) = true;
            continue;
        }
        // Anything else needs an argument after it. A final "--scenes" is told that it needs a
        // value, while a final "foo" is called unexpected.
        if (i + 1 >= argc) Usage(option.rfind("--", 0) == 0 ? option + " needs a value" : "unexpected " + option);
        const std::string value = argv[++i];
        if (option == "--scenes") {
            options.Scenes = Number<int>(option, value);
            if (options.Scenes < 1) Usage("--scenes must be at least 1");
        } else if (option == "--timeout") {
            options.Timeout = Number<double>(option, value);
        } else if (option == "--write") {
            options.WriteFolder = value;
        } else if (option == "--families") {
            // Drops the default of all families first, since the names given are to replace it,
            // not add to it.
            options.Families.clear();
            for (const std::string& name : Split(value)) {
                const auto family = ParseFamily(name);
                if (!family) Usage("unknown family " + name + " (drawing, diagram, fills, degraded, scanned)");
                options.Families.push_back(*family);
            }
        } else if (option == "--methods") {
            options.Methods = Split(value);
            // Names are checked before any scene is made, so a misspelt method stops the program
            // at once and not in the middle of a long run. The message lists what this build has.
            for (const std::string& name : options.Methods)
                if (std::find(available.begin(), available.end(), name) == available.end()) {
                    std::string known;
                    for (const std::string& a : available) known += (known.empty() ? "" : ", ") + a;
                    Usage("method " + name + " is not available in this build (" + known + ")");
                }
        } else {
            Usage("unknown option " + option);
        }
    }
    // Reached with an empty list when an argument such as "," held no names. Later code relies on
    // at least one family and one method.
    if (options.Families.empty() || options.Methods.empty()) Usage("nothing to run");
    return options;
}

// Family and seed identify a scene, so this name serves for its files and its table rows alike,
// for example fills-3.
std::string SceneName(const Scene& scene) {
    return std::string(FamilyName(scene.SceneFamily)) + "-" + std::to_string(scene.Seed);
}

void WritePng(const std::filesystem::path& path, const cv::Mat& picture) {
    bool written = false;
    try {
        // imwrite can report failure by an exception or by returning false. Both end as a
        // runtime_error that names the path.
        written = cv::imwrite(path.string(), picture);
    } catch (const cv::Exception& e) {
        throw std::runtime_error("cannot write " + path.string() + ": " + e.what());
    }
    if (!written) throw std::runtime_error("cannot write " + path.string());
}

void WriteScene(const std::filesystem::path& folder, const Scene& scene) {
    WritePng(folder / (SceneName(scene) + ".png"), scene.Picture);
    const std::filesystem::path json = folder / (SceneName(scene) + ".json");
    // Binary mode keeps the line ends as SceneJson wrote them, whatever the platform.
    std::ofstream out(json, std::ios::binary);
    out << SceneJson(scene);
    // Closing flushes the buffer, so a full disk may show up only here. The stream is tested after
    // the close for that reason.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + json.string());
}

// What the method drew on the scene, black on white.
void WriteDrawing(const std::filesystem::path& folder, const Scene& scene, const std::string& method,
                  const cv::Mat& drawn) {
    cv::Mat picture;
    // With a threshold of 0, any non-zero pixel becomes 0 (black) and the rest 255 (white),
    // however strong the method's marks are.
    cv::threshold(drawn, picture, 0, 255, cv::THRESH_BINARY_INV);
    WritePng(folder / (SceneName(scene) + "." + method + ".png"), picture);
}

// A figure with nothing to measure is NaN and appears as a dash, so it cannot be taken for a score
// of 0.
std::string Figure(double value) {
    if (std::isnan(value)) return "-";
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    return buffer;
}

// Needs a sorted list with at least one entry; --scenes being at least 1 ensures the latter. With
// 40 values it averages those at 19 and 20, with 5 it takes the one at 2.
double Median(const std::vector<double>& sorted) {
    const size_t n = sorted.size();
    return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

// A row of the per-scene table: matched / found / true of each kind.
std::string SceneRow(const Scene& scene, const std::string& method, const SceneScore& score,
                     const MethodResult& result) {
    std::string row = "| " + SceneName(scene) + " | " + method + " |";
    char cell[96];
    for (TrueKind kind : {TrueKind::Line, TrueKind::Quad, TrueKind::Triangle, TrueKind::Circle}) {
        const KindCounts& k = score.Of(kind);
        // Found is matches plus extras, true is matches plus misses: 3 matches, 1 extra and 2
        // misses read "3 / 4 / 5". The casts make the arguments fit %lld where int64_t is a long.
        std::snprintf(cell, sizeof cell, " %lld / %lld / %lld |", static_cast<long long>(k.TruePositives),
                      static_cast<long long>(k.TruePositives + k.FalsePositives),
                      static_cast<long long>(k.TruePositives + k.FalseNegatives));
        row += cell;
    }
    std::snprintf(cell, sizeof cell, " %lld of %lld | %s%s |\n", static_cast<long long>(score.LinesOffInk),
                  static_cast<long long>(score.Lines), Figure(result.Seconds).c_str(),
                  result.TimedOut ? " (timed out)" : "");
    row += cell;
    return row;
}

// What one method gathers over the scenes of one family. Scores can be summed as they arrive, but
// the median needs the single times, so these are all kept.
struct Row {
    SceneScore Score;
    std::vector<double> Seconds;
    int TimedOut = 0;
};

}  // namespace

int main(int argc, char** argv) {
    // Outside the try block, as bad arguments end the program in Usage and not through an
    // exception.
    const Options options = Parse(argc, argv);
    try {
        // Makes missing parent folders as well and accepts a folder that already exists.
        if (!options.WriteFolder.empty()) std::filesystem::create_directories(options.WriteFolder);
        std::printf("%d scenes per family; the analysis gives up on a scene after %g s\n\n", options.Scenes,
                    options.Timeout);
        std::printf("| family | method | line F1 | quad F1 | triangle F1 | circle F1 | lines off ink | pixel precision "
                    "| pixel recall | median s | max s |\n|---|---|---|---|---|---|---|---|---|---|---|\n");
        // The two extra tables are collected as text while the main table is printed row by row.
        // Printing them directly would mix their rows into it.
        std::string detail =
            "\n| family | method | kind | matched | extra | missed | precision | recall | F1 |\n"
            "|---|---|---|---|---|---|---|---|---|\n";
        std::string perScene =
            "\n| scene | method | lines | quads | triangles | circles | lines off ink | seconds |\n"
            "|---|---|---|---|---|---|---|---|\n";
        for (Family family : options.Families) {
            // Progress goes to stderr, so stdout can be redirected to a file and holds nothing but
            // the report.
            std::fprintf(stderr, "shapetrace_groundtruth: %s...\n", std::string(FamilyName(family)).c_str());
            // One row per method, at the same index as in options.Methods. The rows start afresh
            // for every family.
            std::vector<Row> rows(options.Methods.size());
            // Seeds run from 1, so a run with fewer scenes uses the first ones of a longer run and
            // their rows can be compared.
            for (int seed = 1; seed <= options.Scenes; ++seed) {
                const Scene scene = MakeScene(family, static_cast<uint32_t>(seed));
                if (!options.WriteFolder.empty()) WriteScene(options.WriteFolder, scene);
                for (size_t m = 0; m < options.Methods.size(); ++m) {
                    MethodResult result;
                    try {
                        result = RunMethod(options.Methods[m], scene.Picture, options.Timeout);
                    } catch (const std::exception& e) {
                        // Adds the method and the scene to the message, then leaves through the
                        // outer handler: one failing method ends the whole run.
                        throw std::runtime_error(options.Methods[m] + " on scene " + std::string(FamilyName(family)) +
                                                 "-" + std::to_string(seed) + ": " + e.what());
                    }
                    if (!options.WriteFolder.empty())
                        WriteDrawing(options.WriteFolder, scene, options.Methods[m], result.Drawn);
                    const SceneScore score = ScoreScene(scene, result.Shapes, result.Drawn);
                    // Adds up counts, not finished figures, so the F1 in the table comes from the
                    // family's totals and not from a mean over scenes.
                    rows[m].Score += score;
                    if (options.PerScene) perScene += SceneRow(scene, options.Methods[m], score, result);
                    rows[m].Seconds.push_back(result.Seconds);
                    rows[m].TimedOut += result.TimedOut;
                }
            }
            for (size_t m = 0; m < options.Methods.size(); ++m) {
                Row& row = rows[m];
                // Both the median and the largest time, read from the back, depend on this order.
                std::sort(row.Seconds.begin(), row.Seconds.end());
                const SceneScore& s = row.Score;
                for (TrueKind kind : {TrueKind::Line, TrueKind::Quad, TrueKind::Triangle, TrueKind::Circle}) {
                    const KindCounts& k = s.Of(kind);
                    char line[256];
                    std::snprintf(line, sizeof line, "| %s | %s | %s | %lld | %lld | %lld | %s | %s | %s |\n",
                                  std::string(FamilyName(family)).c_str(), options.Methods[m].c_str(),
                                  std::string(TrueKindName(kind)).c_str(), static_cast<long long>(k.TruePositives),
                                  static_cast<long long>(k.FalsePositives), static_cast<long long>(k.FalseNegatives),
                                  Figure(k.Precision()).c_str(), Figure(k.Recall()).c_str(), Figure(k.F1()).c_str());
                    detail += line;
                }
                // A method that found no lines gets a dash, which also avoids dividing by zero.
                // With 3 of 40 lines off the ink it reads "7.50 %".
                const std::string offInk =
                    s.Lines == 0 ? "-" : Figure(100.0 * double(s.LinesOffInk) / double(s.Lines)) + " %";
                std::string maxSeconds = Figure(row.Seconds.back());
                if (row.TimedOut > 0) maxSeconds += " (" + std::to_string(row.TimedOut) + " timed out)";
                std::printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n",
                            std::string(FamilyName(family)).c_str(), options.Methods[m].c_str(),
                            Figure(s.Of(TrueKind::Line).F1()).c_str(), Figure(s.Of(TrueKind::Quad).F1()).c_str(),
                            Figure(s.Of(TrueKind::Triangle).F1()).c_str(), Figure(s.Of(TrueKind::Circle).F1()).c_str(),
                            offInk.c_str(), Figure(s.Pixels.Precision()).c_str(), Figure(s.Pixels.Recall()).c_str(),
                            Figure(Median(row.Seconds)).c_str(), maxSeconds.c_str());
            }
            // Output to a file or pipe is usually buffered in blocks, so the flush makes a
            // family's rows appear as soon as it is done.
            std::fflush(stdout);
        }
        if (options.Detail) std::printf("%s", detail.c_str());
        if (options.PerScene) std::printf("%s", perScene.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "shapetrace_groundtruth: %s\n", e.what());
        return 1;
    }
    return 0;
}
