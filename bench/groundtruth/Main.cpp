// Scores shape finders against seeded scenes drawn from known geometry, and
// against pictures of real renderers with truth files.
//   shapetrace_groundtruth [--scenes N] [--families a,b,...] [--methods a,b,...]
//                          [--half tuning|held-out] [--truth-dir DIR] [--sources a,b,...]
//                          [--timeout SECONDS] [--write DIR] [--detail] [--tags] [--per-scene]
// --half: only the tuning half (odd seeds) or the held-out half (even seeds
// above 1000) of every family and source; without it the generated families
// use seeds 1 to N and the truth folder every file;
// --truth-dir: the pictures and truth files real/make_real.sh writes, a
// table row group per source and one per source photographed (SOURCE-photo),
// instead of the generated families (unless --families is given too);
// --sources: only these of them;
// --timeout: how long the analysis may take on a scene (0: no limit);
// --write: also write each scene's picture (PNG), truth (JSON) and what each
// method drew (FAMILY-SEED.METHOD.png) there;
// --detail: a second table with the matches, misses, extras, precision and
// recall of every kind; --tags: how many true shapes of each tag (edge,
// arrowhead, grid, tick, bar, marker, ...; dashed ones apart) each method
// matched; --per-scene: a table of every scene's matched /
// found / true shapes per kind and time, to find the scenes a method fails.
// Prints a Markdown table, a row per family and method: F1 of lines, quads,
// triangles and circles, the share of found lines off the ink, the
// drawing's pixel precision and recall against the ink, and the median and
// largest time per scene (and how many scenes timed out). Then a second
// table, a row per family and method: F1 of ellipses, rounded boxes, arcs,
// curves and text boxes ("-" for a kind the method cannot give), the share
// of true words read exactly where words were read, the found and true
// objects per picture (every drawn record; every true shape and what is
// drawn but not scored) and how many pictures' found count lies within 1.5
// times the true one.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "Methods.h"
#include "Scenes.h"
#include "Score.h"
#include "Truth.h"

namespace {

using namespace groundtruth;

struct Options {
    int Scenes = 40;
    bool ScenesGiven = false;
    std::vector<Family> Families{kAllFamilies.begin(), kAllFamilies.end()};
    bool FamiliesGiven = false;
    Half Which = Half::All;
    std::string TruthFolder;
    std::vector<std::string> Sources;
    std::vector<std::string> Methods;
    double Timeout = 5;
    std::string WriteFolder;
    bool Detail = false;
    bool Tags = false;
    bool PerScene = false;
};

[[noreturn]] void Usage(const std::string& problem) {
    std::fprintf(stderr,
                 "shapetrace_groundtruth: %s\n"
                 "usage: shapetrace_groundtruth [--scenes N] [--families a,b,...] [--methods a,b,...]\n"
                 "                              [--half tuning|held-out] [--truth-dir DIR] [--sources a,b,...]\n"
                 "                              [--timeout SECONDS] [--write DIR] [--detail] [--tags] [--per-scene]\n",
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
    options.Methods = available;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") Usage("scores shape finders against drawn ground truth");
        if (option == "--detail" || option == "--per-scene" || option == "--tags") {
            (option == "--detail" ? options.Detail : option == "--tags" ? options.Tags : options.PerScene) = true;
            continue;
        }
        if (i + 1 >= argc) Usage(option.rfind("--", 0) == 0 ? option + " needs a value" : "unexpected " + option);
        const std::string value = argv[++i];
        if (option == "--scenes") {
            options.Scenes = Number<int>(option, value);
            options.ScenesGiven = true;
            if (options.Scenes < 1) Usage("--scenes must be at least 1");
        } else if (option == "--half") {
            if (value != "tuning" && value != "held-out") Usage("--half is tuning or held-out, not " + value);
            options.Which = value == "tuning" ? Half::Tuning : Half::HeldOut;
        } else if (option == "--truth-dir") {
            options.TruthFolder = value;
        } else if (option == "--sources") {
            options.Sources = Split(value);
        } else if (option == "--timeout") {
            options.Timeout = Number<double>(option, value);
        } else if (option == "--write") {
            options.WriteFolder = value;
        } else if (option == "--families") {
            options.Families.clear();
            options.FamiliesGiven = true;
            for (const std::string& name : Split(value)) {
                const auto family = ParseFamily(name);
                if (!family) {
                    std::string known;
                    for (Family f : kAllFamilies) known += (known.empty() ? "" : ", ") + std::string(FamilyName(f));
                    Usage("unknown family " + name + " (" + known + ")");
                }
                options.Families.push_back(*family);
            }
        } else if (option == "--methods") {
            options.Methods = Split(value);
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
    if (!options.TruthFolder.empty() && !options.FamiliesGiven) options.Families.clear();
    if ((options.Families.empty() && options.TruthFolder.empty()) || options.Methods.empty()) Usage("nothing to run");
    return options;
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

struct Row {
    SceneScore Score;
    std::vector<double> Seconds;
    double Megapixels = 0;
    int TimedOut = 0;
};

// The scenes of one table row group: a generated family or a source of
// the truth folder, made one at a time.
struct Batch {
    std::string Name;
    size_t Count = 0;
    std::function<Scene(size_t)> Make;
};

std::vector<Batch> Batches(const Options& options) {
    std::vector<Batch> batches;
    for (Family family : options.Families) {
        const std::vector<uint32_t> seeds = HalfSeeds(options.Which, options.Scenes);
        batches.push_back({std::string(FamilyName(family)), seeds.size(),
                           [family, seeds](size_t i) { return MakeScene(family, seeds[i]); }});
    }
    if (options.TruthFolder.empty()) return batches;
    for (TruthSource& source : TruthSources(options.TruthFolder, options.Which)) {
        if (options.ScenesGiven && source.Files.size() > static_cast<size_t>(options.Scenes))
            source.Files.resize(static_cast<size_t>(options.Scenes));
        const auto files = std::make_shared<std::vector<std::filesystem::path>>(std::move(source.Files));
        for (bool photographed : {false, true}) {
            const std::string name = source.Name + (photographed ? "-photo" : "");
            if (!options.Sources.empty() &&
                std::find(options.Sources.begin(), options.Sources.end(), name) == options.Sources.end())
                continue;
            batches.push_back({name, files->size(), [files, photographed](size_t i) {
                                   Scene scene = ReadTruthScene((*files)[i]);
                                   return photographed ? Photographed(scene, scene.Seed) : scene;
                               }});
        }
    }
    for (const std::string& name : options.Sources)
        if (std::none_of(batches.begin(), batches.end(), [&](const Batch& b) { return b.Name == name; }))
            throw std::runtime_error("no source " + name + " in " + options.TruthFolder);
    return batches;
}

// A row of the second table: the new kinds' F1, words read, objects.
std::string NewKindsRow(const Batch& batch, const std::string& method, const SceneScore& s) {
    std::string row = "| ";
    row.append(batch.Name).append(" | ").append(std::to_string(batch.Count)).append(" | ").append(method).append(" |");
    const std::vector<TrueKind> gives = KindsOf(method);
    for (TrueKind kind : kNewKinds) {
        const bool given = std::find(gives.begin(), gives.end(), kind) != gives.end();
        row.append(" ").append(given ? Figure(s.Of(kind).F1()) : std::string("-")).append(" |");
    }
    row.append(" ");
    if (s.WordsTrue == 0)
        row.append("-");
    else
        row.append(Figure(100.0 * double(s.WordsRead) / double(s.WordsTrue))).append(" %");
    char objects[128];
    std::snprintf(objects, sizeof objects, " | %.1f / %.1f | %lld of %lld |\n",
                  s.Scenes ? double(s.FoundObjects) / double(s.Scenes) : 0.0,
                  s.Scenes ? double(s.TrueObjects) / double(s.Scenes) : 0.0, static_cast<long long>(s.ScenesWithin),
                  static_cast<long long>(s.Scenes));
    return row.append(objects);
}

std::string FutureNote(const std::string& batch, const std::map<std::string, int>& future) {
    std::string note;
    for (const auto& [kind, count] : future) note += (note.empty() ? "" : ", ") + std::to_string(count) + " " + kind;
    return note.empty() ? "" : "- " + batch + ": " + note + "\n";
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = Parse(argc, argv);
    try {
        if (!options.WriteFolder.empty()) std::filesystem::create_directories(options.WriteFolder);
        const std::vector<Batch> batches = Batches(options);
        const char* half = options.Which == Half::All ? "every seed" : options.Which == Half::Tuning ? "tuning half" : "held-out half";
        std::printf("%s; the analysis gives up on a scene after %g s\n\n", half, options.Timeout);
        std::printf("| family | scenes | method | line F1 | quad F1 | triangle F1 | circle F1 | lines off ink | pixel "
                    "precision | pixel recall | median s | max s | s / MP |\n"
                    "|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
        std::string future;
        std::string kinds =
            "\n| family | scenes | method | ellipse F1 | rounded F1 | arc F1 | curve F1 | text F1 | words read | objects "
            "per picture (found / true) | pictures within 1.5x |\n|---|---|---|---|---|---|---|---|---|---|---|\n";
        std::string tags = "\n| family | method | what | matched | of |\n|---|---|---|---|---|\n";
        std::string detail =
            "\n| family | method | kind | matched | extra | missed | precision | recall | F1 |\n"
            "|---|---|---|---|---|---|---|---|---|\n";
        std::string perScene =
            "\n| scene | method | lines | quads | triangles | circles | lines off ink | seconds |\n"
            "|---|---|---|---|---|---|---|---|\n";
        for (const Batch& batch : batches) {
            std::fprintf(stderr, "shapetrace_groundtruth: %s...\n", batch.Name.c_str());
            std::vector<Row> rows(options.Methods.size());
            std::map<std::string, int> futureKinds;
            for (size_t index = 0; index < batch.Count; ++index) {
                const Scene scene = batch.Make(index);
                for (const auto& [kind, count] : scene.Future) futureKinds[kind] += count;
                if (!options.WriteFolder.empty()) WriteScene(options.WriteFolder, scene);
                for (size_t m = 0; m < options.Methods.size(); ++m) {
                    MethodResult result;
                    try {
                        result = RunMethod(options.Methods[m], scene.Picture, options.Timeout);
                    } catch (const std::exception& e) {
                        throw std::runtime_error(options.Methods[m] + " on scene " + SceneName(scene) + ": " + e.what());
                    }
                    if (!options.WriteFolder.empty())
                        WriteDrawing(options.WriteFolder, scene, options.Methods[m], result.Drawn);
                    const SceneScore score = ScoreScene(scene, result.Shapes, result.Drawn);
                    rows[m].Score += score;
                    if (options.PerScene) perScene += SceneRow(scene, options.Methods[m], score, result);
                    rows[m].Seconds.push_back(result.Seconds);
                    rows[m].Megapixels += scene.Picture.total() / 1e6;
                    rows[m].TimedOut += result.TimedOut;
                }
            }
            future += FutureNote(batch.Name, futureKinds);
            for (size_t m = 0; m < options.Methods.size() && batch.Count > 0; ++m) {
                Row& row = rows[m];
                std::sort(row.Seconds.begin(), row.Seconds.end());
                const SceneScore& s = row.Score;
                for (size_t kindIndex = 0; kindIndex < kKindCount; ++kindIndex) {
                    const TrueKind kind = static_cast<TrueKind>(kindIndex);
                    const KindCounts& k = s.Of(kind);
                    if (kindIndex >= kFirstKinds.size() && k.TruePositives + k.FalsePositives + k.FalseNegatives == 0)
                        continue;
                    char line[256];
                    std::snprintf(line, sizeof line, "| %s | %s | %s | %lld | %lld | %lld | %s | %s | %s |\n",
                                  batch.Name.c_str(), options.Methods[m].c_str(),
                                  std::string(TrueKindName(kind)).c_str(), static_cast<long long>(k.TruePositives),
                                  static_cast<long long>(k.FalsePositives), static_cast<long long>(k.FalseNegatives),
                                  Figure(k.Precision()).c_str(), Figure(k.Recall()).c_str(), Figure(k.F1()).c_str());
                    detail += line;
                }
                for (const auto& [tag, counts] : s.ByTag)
                    tags += "| " + batch.Name + " | " + options.Methods[m] + " | " + tag + " | " +
                            std::to_string(counts.first) + " | " + std::to_string(counts.second) + " |\n";
                const std::string offInk =
                    s.Lines == 0 ? "-" : Figure(100.0 * double(s.LinesOffInk) / double(s.Lines)) + " %";
                std::string maxSeconds = Figure(row.Seconds.back());
                if (row.TimedOut > 0) maxSeconds += " (" + std::to_string(row.TimedOut) + " timed out)";
                double seconds = 0;
                for (double t : row.Seconds) seconds += t;
                kinds += NewKindsRow(batch, options.Methods[m], s);
                std::printf("| %s | %zu | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", batch.Name.c_str(),
                            batch.Count, options.Methods[m].c_str(),
                            Figure(s.Of(TrueKind::Line).F1()).c_str(), Figure(s.Of(TrueKind::Quad).F1()).c_str(),
                            Figure(s.Of(TrueKind::Triangle).F1()).c_str(), Figure(s.Of(TrueKind::Circle).F1()).c_str(),
                            offInk.c_str(), Figure(s.Pixels.Precision()).c_str(), Figure(s.Pixels.Recall()).c_str(),
                            Figure(Median(row.Seconds)).c_str(), maxSeconds.c_str(),
                            Figure(seconds / row.Megapixels).c_str());
            }
            std::fflush(stdout);
        }
        std::printf("%s", kinds.c_str());
        if (!future.empty()) std::printf("\nDrawn but not scored:\n%s", future.c_str());
        if (options.Detail) std::printf("%s", detail.c_str());
        if (options.Tags) std::printf("%s", tags.c_str());
        if (options.PerScene) std::printf("%s", perScene.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "shapetrace_groundtruth: %s\n", e.what());
        return 1;
    }
    return 0;
}
