// libFuzzer target: any bytes as a picture file, read as the command-line
// tool reads it, and small pictures analysed on one thread. Errors the
// loader raises on purpose are the expected outcome; anything else (a
// crash, a sanitizer report, a leak, a hang, a huge allocation) is a find.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "shapetrace/AnalysisContext.h"
#include "shapetrace/BitmapIO.h"
#include "shapetrace/Errors.h"
#include "shapetrace/Shapetrace.h"

namespace {

// Pictures above this size are refused by the loader, as --max-pixels does.
constexpr long long kFuzzMaxPixels = 1 << 16;
// Pictures up to this size are analysed as well.
constexpr int64_t kAnalysedPixels = 48 * 48;

std::string InputPath() {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/shapetrace-fuzz-" + std::to_string(::getpid()) + ".in";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = InputPath();
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    using namespace shapetrace;
    try {
        std::vector<std::string> messages;
        const TBitmap picture = LoadPictureFile(path, {.MaxPixels = kFuzzMaxPixels}, &messages);
        if (int64_t{picture.Width()} * picture.Height() <= kAnalysedPixels) Analyse(picture, {.Threads = 1});
    } catch (const Exception&) {
        // Refused or failed with the system's error: what bad input should get.
    }
    return 0;
}
