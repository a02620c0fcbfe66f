#pragma once
// Metafile to SVG conversion. Kept free of Qt: libwmf's headers define
// U8/U16/U32 and similar names that clash with other libraries.
#include <cstdint>
#include <string>
#include <vector>

namespace shapetrace::detail {

struct TMetafileSvg {
    std::string Svg;      // an SVG document whose canvas is the frame
    int32_t Width = 0;    // the frame at 96 dots per inch
    int32_t Height = 0;
};

// Both raise EInvalidGraphic::Metafile() for anything they cannot convert,
// including frames larger than kMaxPicturePixels. The data may be patched in
// place (header fields the converters size their buffers from).
TMetafileSvg EnhancedMetafileToSvg(std::vector<unsigned char>& data);
TMetafileSvg WindowsMetafileToSvg(std::vector<unsigned char>& data);

// a * b / c rounded to nearest (halves away from zero); c > 0.
int64_t MulDivRound(int64_t a, int64_t b, int64_t c);

// Checks a frame size in pixels against the picture limits.
bool FrameSizeAcceptable(int64_t width, int64_t height);

}  // namespace shapetrace::detail
