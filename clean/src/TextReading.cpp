// Words read in rows of text by Tesseract, when the build has it: each row
// on a picture of its own (dark glyphs on white, scaled up when small) read
// as one line. Every reader has its own engine; nothing is shared.
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

#include "CleanParts.h"
#include "Text.h"
#include "shapetrace/CleanAnalysis.h"

#ifdef SHAPETRACE_TESSERACT
#include <tesseract/baseapi.h>
#ifdef SHAPETRACE_OPENMP
#include <omp.h>
#endif
#endif

namespace shapetrace::clean {

#ifdef SHAPETRACE_TESSERACT

namespace {

// Where Debian's tesseract-ocr-eng puts the English data.
constexpr const char* kDebianData = "/usr/share/tesseract-ocr/5/tessdata";

// The folder of Tesseract's language data: TESSDATA_PREFIX when set (the
// folder itself, or its parent with a tessdata folder), else Debian's.
std::filesystem::path DataFolder() {
    const char* prefix = std::getenv("TESSDATA_PREFIX");
    if (prefix == nullptr || *prefix == '\0') return kDebianData;
    const std::filesystem::path folder(prefix);
    std::error_code error;
    if (!std::filesystem::exists(folder / "eng.traineddata", error) &&
        std::filesystem::exists(folder / "tessdata" / "eng.traineddata", error))
        return folder / "tessdata";
    return folder;
}

bool HasEnglish(const std::filesystem::path& folder) {
    std::error_code error;
    return std::filesystem::is_regular_file(folder / "eng.traineddata", error);
}

std::vector<std::string> SplitWords(const char* text) {
    std::vector<std::string> words;
    std::istringstream in(text == nullptr ? "" : text);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

}  // namespace

struct TWordReader::TEngine {
    tesseract::TessBaseAPI Api;
};

bool CanReadWords() { return HasEnglish(DataFolder()); }

TWordReader::TWordReader() : engine_(std::make_unique<TEngine>()) {
    const std::filesystem::path folder = DataFolder();
    if (!HasEnglish(folder) || engine_->Api.Init(folder.string().c_str(), "eng", tesseract::OEM_LSTM_ONLY) != 0)
        throw std::runtime_error("words cannot be read: Tesseract's English data (eng.traineddata) is not in " +
                                 folder.string() + " (set TESSDATA_PREFIX, or install tesseract-ocr-eng)");
    engine_->Api.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
    engine_->Api.SetVariable("debug_file", "/dev/null");
    // Dark words on light paper only: the second try on the inverted crop,
    // for light text on dark, would double the time of every line.
    engine_->Api.SetVariable("tessedit_do_invert", "0");
}

TWordReader::~TWordReader() {
    if (engine_) engine_->Api.End();
}

std::vector<std::string> TWordReader::Read(const cv::Mat& glyphs) {
    if (glyphs.empty()) return {};
    // Dark ink on white with a margin of paper, scaled so that the row is
    cv::Mat page(glyphs.rows + 2 * kReadMargin, glyphs.cols + 2 * kReadMargin, CV_8U, cv::Scalar(255));
    page(cv::Rect(kReadMargin, kReadMargin, glyphs.cols, glyphs.rows)).setTo(0, glyphs);
    // about kReadHeight pixels tall and its edges blurred back to grey (the
    // engine reads smooth edges better than the staircase of a mask).
    if (glyphs.rows < kReadHeight) {
        const double scale = double(kReadHeight) / glyphs.rows;
        cv::resize(page, page, cv::Size(), scale, scale, cv::INTER_CUBIC);
        cv::GaussianBlur(page, page, cv::Size(0, 0), kReadBlur * scale);
    }
#ifdef SHAPETRACE_OPENMP
    // No OpenMP team for this thread's reading: the runs of the classes are
    // parallel already. The setting is this thread's own (the analysis'
    // other threads, and the caller's, keep theirs), and the engine's own
    // team sizes cannot override it.
    omp_set_max_active_levels(0);
#endif
    engine_->Api.SetImage(page.data, page.cols, page.rows, 1, static_cast<int>(page.step));
    engine_->Api.SetSourceResolution(300);
    const std::unique_ptr<char[]> text(engine_->Api.GetUTF8Text());
    engine_->Api.Clear();
    return SplitWords(text.get());
}

#else

struct TWordReader::TEngine {};

bool CanReadWords() { return false; }

TWordReader::TWordReader() {
    throw std::runtime_error("words cannot be read: this build has no Tesseract (install libtesseract-dev and "
                             "tesseract-ocr-eng, then build again)");
}

TWordReader::~TWordReader() = default;

std::vector<std::string> TWordReader::Read(const cv::Mat&) { return {}; }

#endif

}  // namespace shapetrace::clean
