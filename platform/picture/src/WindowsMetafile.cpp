// Windows metafiles (WMF) with a placeable header: the record structure is
// checked here, then libwmf's SVG device draws the records.
// No Qt headers in this file: libwmf defines U8, U16, U32 and friends.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>

#include <libwmf/api.h>
#include <libwmf/svg.h>

#include "Metafiles.h"
#include "shapetrace/Errors.h"

namespace shapetrace::detail {

namespace {

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr size_t kPlaceableSize = 22;
constexpr size_t kHeaderWords = 9;
constexpr uint16_t kMetaEof = 0x0000;
constexpr int64_t kScreenDpi = 96;
constexpr double kPointsPerInch = 72.0;

uint16_t ReadU16(const std::vector<unsigned char>& d, size_t at) {
    return static_cast<uint16_t>(d[at] | (d[at + 1] << 8));
}
int16_t ReadI16(const std::vector<unsigned char>& d, size_t at) {
    return static_cast<int16_t>(ReadU16(d, at));
}
uint32_t ReadU32(const std::vector<unsigned char>& d, size_t at) {
    return static_cast<uint32_t>(ReadU16(d, at)) | (static_cast<uint32_t>(ReadU16(d, at + 2)) << 16);
}
void WriteU16(std::vector<unsigned char>& d, size_t at, uint16_t v) {
    d[at] = static_cast<unsigned char>(v & 0xFF);
    d[at + 1] = static_cast<unsigned char>(v >> 8);
}
void WriteU32(std::vector<unsigned char>& d, size_t at, uint32_t v) {
    WriteU16(d, at, static_cast<uint16_t>(v & 0xFFFF));
    WriteU16(d, at + 2, static_cast<uint16_t>(v >> 16));
}

[[noreturn]] void Invalid() { throw EInvalidGraphic::Metafile(); }

// Records that create a GDI object and so take a slot in the object table.
bool CreatesObject(uint16_t function) {
    switch (function) {
        case 0x00F7:  // CREATEPALETTE
        case 0x01F9:  // CREATEPATTERNBRUSH
        case 0x0142:  // DIBCREATEPATTERNBRUSH
        case 0x02FA:  // CREATEPENINDIRECT
        case 0x02FB:  // CREATEFONTINDIRECT
        case 0x02FC:  // CREATEBRUSHINDIRECT
        case 0x06FF:  // CREATEREGION
            return true;
        default:
            return false;
    }
}

// Checks the placeable header, the metafile header and the record chain up
// to META_EOF, and rewrites the header fields that the player sizes its
// buffers from (file size, largest record, object count) to the true values.
// Returns the length in bytes.
size_t CheckAndNormalise(std::vector<unsigned char>& data) {
    constexpr size_t kFirstRecord = kPlaceableSize + kHeaderWords * 2;
    if (data.size() < kFirstRecord + 6) Invalid();
    if (ReadU32(data, 0) != kPlaceableKey) Invalid();
    uint16_t checksum = 0;
    for (size_t i = 0; i < 10; ++i) checksum ^= ReadU16(data, i * 2);
    if (checksum != ReadU16(data, 20)) Invalid();
    if (ReadU16(data, 14) == 0) Invalid();  // units per inch

    const uint16_t type = ReadU16(data, kPlaceableSize);
    const uint16_t headerWords = ReadU16(data, kPlaceableSize + 2);
    const uint16_t version = ReadU16(data, kPlaceableSize + 4);
    if ((type != 1 && type != 2) || headerWords != kHeaderWords || (version != 0x0100 && version != 0x0300))
        Invalid();

    size_t at = kFirstRecord;
    uint32_t maxRecord = 0;
    uint32_t objects = ReadU16(data, kPlaceableSize + 10);
    uint32_t created = 0;
    while (at + 6 <= data.size()) {
        const uint64_t words = ReadU32(data, at);
        const uint16_t function = ReadU16(data, at + 4);
        if (words < 3 || words * 2 > data.size() - at) Invalid();
        maxRecord = std::max(maxRecord, static_cast<uint32_t>(words));
        if (CreatesObject(function)) ++created;
        at += static_cast<size_t>(words * 2);
        if (function == kMetaEof) {
            const size_t metafileWords = (at - kPlaceableSize) / 2;
            if (metafileWords > 0xFFFFFFFFu) Invalid();
            WriteU32(data, kPlaceableSize + 6, static_cast<uint32_t>(metafileWords));
            WriteU16(data, kPlaceableSize + 10, static_cast<uint16_t>(std::min<uint32_t>(std::max(objects, created), 0xFFFF)));
            WriteU32(data, kPlaceableSize + 12, maxRecord);
            return at;
        }
    }
    Invalid();
}

// libwmf needs its standard fonts, even for metafiles without text.
const char* FontDirectory() {
    static const std::string dir = [] {
        for (const char* candidate : {"/usr/share/fonts/type1/urw-base35", "/usr/share/fonts/urw-base35",
                                      "/usr/share/fonts/type1/gsfonts", "/usr/share/fonts/X11/Type1"}) {
            std::error_code ec;
            if (std::filesystem::is_directory(candidate, ec)) return std::string(candidate);
        }
        return std::string();
    }();
    return dir.empty() ? nullptr : dir.c_str();
}

// SVG text written by the device goes into a std::string.
int AppendText(char* text, void* context) {
    try {
        static_cast<std::string*>(context)->append(text);
        return 0;
    } catch (const std::bad_alloc&) {
        return EOF;
    }
}
int ResetText(void* context) {
    static_cast<std::string*>(context)->clear();
    return 0;
}

class WmfApi {
public:
    WmfApi() {
        wmfAPI_Options options{};
        unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
        options.function = wmf_svg_function;
        char* fontDirs[2] = {const_cast<char*>(FontDirectory()), nullptr};
        if (fontDirs[0]) {
            flags |= WMF_OPT_FONTDIRS;
            options.fontdirs = fontDirs;
        }
        if (wmf_api_create(&api_, flags, &options) != wmf_E_None) {
            if (api_) wmf_api_destroy(api_);
            api_ = nullptr;
            Invalid();
        }
    }
    ~WmfApi() {
        if (api_) wmf_api_destroy(api_);
    }
    WmfApi(const WmfApi&) = delete;
    WmfApi& operator=(const WmfApi&) = delete;
    wmfAPI* get() const { return api_; }

private:
    wmfAPI* api_ = nullptr;
};

}  // namespace

TMetafileSvg WindowsMetafileToSvg(std::vector<unsigned char>& data) {
    const size_t length = CheckAndNormalise(data);

    // The frame is the placeable header's bounding box in units per inch.
    const int64_t unitsPerInch = ReadU16(data, 14);
    const int64_t frameWidth = std::abs(int64_t{ReadI16(data, 10)} - ReadI16(data, 6));
    const int64_t frameHeight = std::abs(int64_t{ReadI16(data, 12)} - ReadI16(data, 8));
    const int64_t width = MulDivRound(frameWidth, kScreenDpi, unitsPerInch);
    const int64_t height = MulDivRound(frameHeight, kScreenDpi, unitsPerInch);
    if (!FrameSizeAcceptable(width, height)) Invalid();

    WmfApi api;
    if (wmf_mem_open(api.get(), data.data(), static_cast<long>(length)) != wmf_E_None) Invalid();
    wmfD_Rect scanned{};
    if (wmf_scan(api.get(), 0, &scanned) != wmf_E_None) Invalid();

    std::string svg;
    wmfStream stream{&svg, AppendText, ResetText};
    static char description[] = "";
    wmf_svg_t* device = WMF_SVG_GetData(api.get());
    device->out = &stream;
    device->Description = description;
    // The device maps its box (in points, from the window origin) onto the
    // image: use the whole frame rather than the extent of the drawing.
    device->bbox.TL.x = 0;
    device->bbox.TL.y = 0;
    device->bbox.BR.x = static_cast<float>(static_cast<double>(frameWidth) * kPointsPerInch / static_cast<double>(unitsPerInch));
    device->bbox.BR.y = static_cast<float>(static_cast<double>(frameHeight) * kPointsPerInch / static_cast<double>(unitsPerInch));
    device->width = static_cast<unsigned int>(width);
    device->height = static_cast<unsigned int>(height);
    device->flags |= WMF_SVG_INLINE_IMAGES;  // never write image files next to the metafile

    wmfD_Rect played{};
    if (wmf_play(api.get(), 0, &played) != wmf_E_None) Invalid();

    TMetafileSvg result;
    result.Svg = std::move(svg);
    result.Width = static_cast<int32_t>(width);
    result.Height = static_cast<int32_t>(height);
    return result;
}

}  // namespace shapetrace::detail
