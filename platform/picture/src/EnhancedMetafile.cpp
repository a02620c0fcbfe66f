// Enhanced metafiles (EMF): the record structure is checked here, then
// libemf2svg turns the records into an SVG document.
#include <cstdlib>
#include <cstring>
#include <memory>

#include <emf2svg.h>

#include "Metafiles.h"
#include "shapetrace/Errors.h"

namespace shapetrace::detail {

namespace {

constexpr uint32_t kEmrHeader = 1;
constexpr uint32_t kEmrEof = 14;
constexpr uint32_t kEmfSignature = 0x464D4520;  // " EMF"
constexpr size_t kHeaderSize = 88;                // ENHMETAHEADER without extensions
constexpr int64_t kHundredthMmPerInch = 2540;
constexpr int64_t kScreenDpi = 96;

uint32_t ReadU32(const std::vector<unsigned char>& d, size_t at) {
    return static_cast<uint32_t>(d[at]) | (static_cast<uint32_t>(d[at + 1]) << 8) |
           (static_cast<uint32_t>(d[at + 2]) << 16) | (static_cast<uint32_t>(d[at + 3]) << 24);
}
int32_t ReadI32(const std::vector<unsigned char>& d, size_t at) {
    return static_cast<int32_t>(ReadU32(d, at));
}

[[noreturn]] void Invalid() { throw EInvalidGraphic::Metafile(); }

// Walks the records: each one at least 8 bytes, a multiple of 4, inside the
// file, the first a header and the last EMR_EOF. Returns the length in bytes.
size_t CheckRecords(const std::vector<unsigned char>& data) {
    if (data.size() < kHeaderSize) Invalid();
    if (ReadU32(data, 0) != kEmrHeader || ReadU32(data, 40) != kEmfSignature) Invalid();
    const size_t total = ReadU32(data, 48);
    if (total > data.size() || total < kHeaderSize) Invalid();
    size_t at = 0;
    while (at + 8 <= total) {
        const uint32_t type = ReadU32(data, at);
        const size_t size = ReadU32(data, at + 4);
        if (size < 8 || size % 4 != 0 || size > total - at) Invalid();
        if (at == 0 && size < kHeaderSize) Invalid();
        if (at != 0 && type == kEmrHeader) Invalid();
        if (type == kEmrEof) return at + size;
        at += size;
    }
    Invalid();
}

struct FreeDeleter {
    void operator()(char* p) const { std::free(p); }
};

}  // namespace

TMetafileSvg EnhancedMetafileToSvg(std::vector<unsigned char>& data) {
    const size_t length = CheckRecords(data);

    // The frame (rclFrame) is in hundredths of a millimetre.
    const int64_t frameLeft = ReadI32(data, 24), frameTop = ReadI32(data, 28);
    const int64_t frameRight = ReadI32(data, 32), frameBottom = ReadI32(data, 36);
    TMetafileSvg result;
    const int64_t width = MulDivRound(frameRight - frameLeft, kScreenDpi, kHundredthMmPerInch);
    const int64_t height = MulDivRound(frameBottom - frameTop, kScreenDpi, kHundredthMmPerInch);
    if (!FrameSizeAcceptable(width, height)) Invalid();
    result.Width = static_cast<int32_t>(width);
    result.Height = static_cast<int32_t>(height);

    // The converter maps the bounds (rclBounds, device pixels) onto the image
    // size; a metafile that draws nothing has empty bounds.
    const int64_t boundsWidth = int64_t{ReadI32(data, 16)} - ReadI32(data, 8);
    const int64_t boundsHeight = int64_t{ReadI32(data, 20)} - ReadI32(data, 12);
    if (boundsWidth <= 0 || boundsHeight <= 0) {
        result.Svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) +
                     "\" height=\"" + std::to_string(height) + "\"/>";
        return result;
    }

    generatorOptions options{};
    options.nameSpace = nullptr;
    options.verbose = false;
    options.emfplus = false;
    options.svgDelimiter = true;
    options.imgWidth = static_cast<double>(width);
    options.imgHeight = static_cast<double>(height);
    char* out = nullptr;
    size_t outLength = 0;
    const int ok = emf2svg(reinterpret_cast<char*>(data.data()), length, &out, &outLength, &options);
    std::unique_ptr<char, FreeDeleter> owned(out);
    if (!ok || !out) Invalid();
    result.Svg.assign(out, outLength);
    return result;
}

}  // namespace shapetrace::detail
