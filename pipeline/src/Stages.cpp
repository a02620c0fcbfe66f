// The one place that looks at the analysis mode.
#include <iomanip>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Driver.h"
#include "shapetrace/CleanAnalysis.h"

namespace shapetrace {

namespace {

// Raises std::invalid_argument naming the first parameter out of its range.
// The public parameters' defaults are those the clean analysis was tuned
// with: a change to either side shows here.
constexpr clean::TSettings kTuned{};
static_assert(TCleanParams{}.SpeckSize == kTuned.SpeckSize && TCleanParams{}.ShortestLine == kTuned.ShortestLine &&
              TCleanParams{}.Straightness == kTuned.Straightness &&
              TCleanParams{}.ColourDistance == kTuned.ColourDistance && TCleanParams{}.Text == kTuned.Text);

void CheckRanges(const TCleanParams& c) {
    const auto check = [](const char* name, double value, double least, double most) {
        if (value >= least && value <= most) return;
        std::ostringstream text;
        text << std::setprecision(12) << "the clean parameter " << name << " must be from " << least << " to "
             << most << ", not " << value;
        throw std::invalid_argument(text.str());
    };
    check("speck_size", c.SpeckSize, TCleanParams::kMinSpeckSize, TCleanParams::kMaxSpeckSize);
    check("shortest_line", c.ShortestLine, TCleanParams::kMinShortestLine, TCleanParams::kMaxShortestLine);
    check("straightness", c.Straightness, TCleanParams::kMinStraightness, TCleanParams::kMaxStraightness);
    check("colour_distance", c.ColourDistance, TCleanParams::kMinColourDistance, TCleanParams::kMaxColourDistance);
}

// The clean parameters that differ from their defaults, by the names the
// JSON data and Python give them.
std::vector<std::pair<std::string, double>> ChangedSettings(const TCleanParams& c) {
    const TCleanParams defaults;
    std::vector<std::pair<std::string, double>> changed;
    if (c.SpeckSize != defaults.SpeckSize) changed.emplace_back("speck_size", c.SpeckSize);
    if (c.ShortestLine != defaults.ShortestLine) changed.emplace_back("shortest_line", c.ShortestLine);
    if (c.Straightness != defaults.Straightness) changed.emplace_back("straightness", c.Straightness);
    if (c.ColourDistance != defaults.ColourDistance) changed.emplace_back("colour_distance", c.ColourDistance);
    return changed;
}

}  // namespace

bool CanReadWords() { return clean::CanReadWords(); }

TStages PickStages(const TBitmap& picture, const TParams& params) {
    TStages stages;
    stages.Mode = params.Mode;
    switch (params.Mode) {
        case TAnalysisMode::Standard:
            stages.Source = ExtractedRegions(picture, params.LimitPercent, params.MinDropPercent);
            stages.Analyser = DetectorAnalyser(stages.Source->Width(), stages.Source->Height(), params.Pairing);
            stages.Pairing = params.Pairing;
            break;
        case TAnalysisMode::Clean: {
            // The colour classes are made once; the source hands them out
            // and the analyser reads them. No points are paired.
            const TCleanParams& c = params.Clean;
            CheckRanges(c);
            if (c.Text == TTextMode::Read && !clean::CanReadWords())
                throw std::invalid_argument(
                    "words cannot be read: this build has no Tesseract, or its English data (eng.traineddata) is "
                    "not in TESSDATA_PREFIX nor in /usr/share/tesseract-ocr/5/tessdata");
            const clean::TSettings settings{c.SpeckSize, c.ShortestLine, c.Straightness, c.ColourDistance, c.Text};
            const auto classes = std::make_shared<const clean::TClassRegions>(picture, settings);
            stages.Source = ClassRegions(classes);
            stages.Analyser = ClassAnalyser(classes);
            stages.Settings = ChangedSettings(c);
            break;
        }
    }
    return stages;
}

}  // namespace shapetrace
