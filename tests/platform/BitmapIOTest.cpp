/*
 * Checks loading and saving of bitmap pictures by putting real files in a fresh temporary
 * directory, running the loaders on them and comparing the resulting pixels or the exact error
 * text. Input bytes come from an encoder shared with other tests, from Qt's own writers, or from
 * small builders here that append headers and chunks byte by byte. Damaged input is mostly a sound
 * file that is then cut short or has one field overwritten, so that each case differs from a
 * loadable file in a known way. Refusals are turned into strings by two helpers: one returns just
 * the message, the other adds the reason. Formats that depend on the installed Qt plugins are
 * looked up in the supported list first and skipped when absent.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "BmpWriter.h"
#include "shapetrace/BitmapIO.h"
#include "shapetrace/BitmapImage.h"
#include "shapetrace/Errors.h"

namespace shapetrace {
namespace {

using testing::BmpCompression;
using testing::BmpLayout;
using testing::EncodeBmp;
using testing::PutLe;
using testing::ReadBytes;
using testing::WriteBytes;
namespace off = testing::bmp_offset;
using Bytes = std::vector<uint8_t>;

// Whole message of EInvalidGraphic. ErrorOf results are compared with it in full, while ReasonOf
// results have it only as a prefix, followed by a colon and the reason.
constexpr char kInvalid[] = "Bitmap image is not valid";

// googletest builds a new fixture object for each test, so each test starts with an empty
// directory, and QTemporaryDir deletes it with its contents when the fixture goes away. Tests may
// therefore reuse file names freely, and Entries can be compared with an exact list.
class PictureFiles : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return dir_.filePath(QString::fromStdString(name)).toStdString(); }
    // Returns the full path so that a call can be nested straight into a loader call. Writing the
    // same name again within a test replaces the earlier content, which the loops below rely on.
    std::string Write(const std::string& name, const Bytes& bytes) const {
        const std::string path = Path(name);
        WriteBytes(path, bytes);
        return path;
    }
    // Sorted because directory iteration has no defined order. Folders are listed too, so a
    // leftover temporary file or a folder made by accident would show up in the comparison.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_.path().toStdString()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    QTemporaryDir dir_;
};

// Runs `load` and returns the message of the error it raises ("" if none).
template <typename Error>
std::string ErrorOf(const std::function<void()>& load) {
    // The handler for Error has to come first, since the expected types would also match
    // std::exception. Another exception type gets the prefix "other error: ", so even with the
    // same message text it cannot equal the expected string.
    try {
        load();
    } catch (const Error& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("other error: ") + e.what();
    }
    return "";
}

// 9 x 3 pixels (odd width, so rows need padding in every depth), eight
// colours whose channels are multiples of 8 so 16-bit layouts carry them
// exactly; runs and stretches of single pixels for both RLE modes.
TBitmap ManyColours() {
    // Eight distinct colours fit a 4-bit palette as well as the deeper layouts. At 24 bits a row
    // is 9 x 3 = 27 bytes plus one of padding, which gives the 28 that the cut positions in the
    // damaged cases count with.
    const TColor a = RGBColor(0xF8, 0x10, 0x08), b = RGBColor(0x00, 0x00, 0xF8), c = RGBColor(0x80, 0x80, 0x80),
                 d = RGBColor(0x00, 0xF8, 0x00), e = RGBColor(0x18, 0x28, 0x38), f = clBlack, g = clWhite & 0xF8F8F8,
                 h = RGBColor(0xF8, 0xF8, 0x00);
    const TColor rows[3][9] = {{a, a, a, b, c, d, e, f, f}, {g, h, g, h, g, a, a, a, a}, {f, e, d, c, b, a, h, g, g}};
    TBitmap bmp(9, 3);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 9; ++x) bmp.SetPixel(x, y, rows[y][x]);
    return bmp;
}

TBitmap TwoColours(TColor first, TColor second) {
    // Eleven pixels at one bit each fill one byte and three bits of the next, so a partly used
    // byte and row padding are both exercised.
    TBitmap bmp(11, 2);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 11; ++x) bmp.SetPixel(x, y, (x * 3 + y) % 4 == 0 ? second : first);
    // The pattern alone gives (0 * 3 + 0) % 4 == 0 and would put the second colour here. Since
    // palette entries follow first appearance, that would swap the two entries and defeat callers
    // that pick the order.
    bmp.SetPixel(0, 0, first);  // first colour takes palette entry 0
    return bmp;
}

class BmpVariants : public PictureFiles, public ::testing::WithParamInterface<BmpLayout> {};

TEST_P(BmpVariants, LoadToTheSamePixels) {
    const BmpLayout& layout = GetParam();
    // A 1-bit layout can index just two palette entries, so the eight-colour picture cannot be
    // used for it.
    const TBitmap picture = layout.bits == 1 ? TwoColours(RGBColor(0x20, 0x40, 0x60), clWhite) : ManyColours();
    const std::string path = Write("picture.bmp", EncodeBmp(picture, layout));
    // The original picture is the reference for both entry points: the BMP loader and the loader
    // that picks the format by content have to agree on every layout.
    EXPECT_EQ(LoadBitmapFile(path), picture);
    EXPECT_EQ(LoadPictureFile(path), picture);
}

// The layout's name becomes part of the test name, so names have to be unique and made of letters,
// digits and underscores, as googletest requires.
INSTANTIATE_TEST_SUITE_P(Layouts, BmpVariants, ::testing::ValuesIn(testing::EveryBmpLayout()),
                         [](const ::testing::TestParamInfo<BmpLayout>& info) { return info.param.name; });

TEST_F(PictureFiles, OnePaletteBitmapInEitherPaletteOrder) {
    // Black is palette entry 0 in the first picture and entry 1 in the second. A loader that took
    // a set bit to mean white without reading the palette would pass one and fail the other.
    for (const TBitmap& picture : {TwoColours(clBlack, clWhite), TwoColours(clWhite, clBlack)}) {
        const std::string path = Write("mono.bmp", EncodeBmp(picture, {.bits = 1}));
        EXPECT_EQ(LoadBitmapFile(path), picture);
    }
}

// Hand-made bytes, independent of the writer: blue, green, red on disk.
TEST_F(PictureFiles, ColourValuesHoldRedInTheLowByte) {
    // The file is 58 bytes: 14 of file header, 40 of info header, then one row of three colour
    // bytes padded to four. The pixel offset of 54 is the sum of the two headers.
    Bytes bmp = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header
                 40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0,
                 4,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0, 0,
                 0x10, 0x20, 0x30, 0};  // one pixel: blue 0x10, green 0x20, red 0x30
    const TBitmap loaded = LoadBitmapFile(Write("one.bmp", bmp));
    ASSERT_EQ(loaded.Width(), 1);
    ASSERT_EQ(loaded.Height(), 1);
    // Blue 0x10 lands in bits 16 to 23, green 0x20 in bits 8 to 15 and red 0x30 in the low byte,
    // so the disk order reads from the highest byte down.
    EXPECT_EQ(loaded.Pixel(0, 0), 0x00102030u);
}

// 8-bit palette of three entries: white, red, blue.
Bytes PaletteHeader(int32_t w, int32_t h, BmpCompression compression) {
    // Only headers and palette are produced; callers append the pixel data themselves. Index 0 is
    // white, 1 is red and 2 is blue in the byte streams that follow.
    return testing::EncodeBmpHeaders(w, h, {.bits = 8, .compression = compression}, {clWhite, clRed, clBlue});
}

TEST_F(PictureFiles, RleSkippedPixelsTakePaletteEntryZero) {
    Bytes bmp = PaletteHeader(4, 3, BmpCompression::Rle8);
    // Bottom row: red; jump 1 right and 1 up; blue run of 2; end of bitmap.
    for (uint8_t b : {1, 1, 0, 2, 1, 1, 2, 2, 0, 1}) bmp.push_back(b);
    const TBitmap loaded = LoadBitmapFile(Write("skip.bmp", bmp));
    const TBitmap expected = [] {
        TBitmap e(4, 3);  // white everywhere else (entry 0)
        e.SetPixel(0, 2, clRed);
        e.SetPixel(3, 1, clBlue);
        e.SetPixel(2, 1, clBlue);
        return e;
    }();
    EXPECT_EQ(loaded, expected);
}

TEST_F(PictureFiles, IndexBeyondThePaletteReadsBlack) {
    Bytes bmp = PaletteHeader(4, 1, BmpCompression::Rgb);
    // Four pixels at one byte each make a row of exactly four bytes, so no padding is needed.
    // Index 7 is past the three palette entries and has to give black instead of an error.
    for (uint8_t b : {0, 1, 2, 7}) bmp.push_back(b);
    const TBitmap loaded = LoadBitmapFile(Write("index.bmp", bmp));
    ASSERT_EQ(loaded.Width(), 4);
    EXPECT_EQ(loaded.Pixel(0, 0), clWhite);
    EXPECT_EQ(loaded.Pixel(1, 0), clRed);
    EXPECT_EQ(loaded.Pixel(2, 0), clBlue);
    EXPECT_EQ(loaded.Pixel(3, 0), clBlack);
}

TEST_F(PictureFiles, ZeroWidthOrHeightLoadsAsAPictureWithoutPixels) {
    // Each size is kept as the file states it: 0 x 5 must come back with height 5, not collapsed
    // to 0 x 0.
    for (const auto& [w, h] : {std::pair{0, 0}, std::pair{0, 5}, std::pair{7, 0}}) {
        const TBitmap loaded = LoadBitmapFile(Write("empty.bmp", EncodeBmp(TBitmap(w, h), {})));
        EXPECT_EQ(loaded.Width(), w);
        EXPECT_EQ(loaded.Height(), h);
        EXPECT_TRUE(loaded.Pixels().empty());
    }
}

// ---------------------------------------------------------------------------
// Damaged files: each gives "Bitmap image is not valid" and nothing else.

Bytes Truncated(Bytes b, size_t size) {
    // Takes the bytes by value, so the caller's copy stays whole. A size beyond the end would
    // lengthen the data with zeros instead of cutting it, so callers have to pass a smaller one.
    b.resize(size);
    return b;
}
// Changes a copy and returns it, which lets calls nest when a case needs two fields changed, such
// as width and height together.
Bytes With(Bytes b, size_t at, uint64_t value, int bytes) {
    PutLe(b, at, value, bytes);
    return b;
}

// The bytes are held as a function, so listing the cases builds no files; a case's data is made
// when its own test runs.
struct DamagedCase {
    std::string name;
    std::function<Bytes()> bytes;
};

// This sound file is 138 bytes long: 54 of headers and three rows of 28. Offsets written as plain
// numbers in the damaged cases depend on that size and on the picture's dimensions.
Bytes Good24() { return EncodeBmp(ManyColours(), {}); }
Bytes Good8() { return EncodeBmp(ManyColours(), {.bits = 8}); }
Bytes GoodRle8() { return EncodeBmp(ManyColours(), {.bits = 8, .compression = BmpCompression::Rle8}); }
Bytes GoodRle4() { return EncodeBmp(ManyColours(), {.bits = 4, .compression = BmpCompression::Rle4}); }
Bytes Good565() { return EncodeBmp(ManyColours(), {.bits = 16, .compression = BmpCompression::Bitfields}); }
// Read from the file's own header, so the cases that use it need not know how large the palette
// before the pixel data is.
size_t DataStart(const Bytes& b) { return testing::GetLe32(b, off::kPixelOffset); }

Bytes PngBytes() {
    // A complete, decodable PNG. It serves as a wrong format for the BMP loader and as the
    // template whose header fields are overwritten to claim a huge size.
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return Bytes(data.begin(), data.end());
}

// The picture is 4 wide and 2 high, which sets the bounds for the codes: a run of 5 passes the row
// end, and two jumps up by one from the bottom row leave the picture at the top.
Bytes RleWith(std::initializer_list<uint8_t> codes) {
    Bytes b = PaletteHeader(4, 2, BmpCompression::Rle8);
    b.insert(b.end(), codes);
    return b;
}

// A function-local static, because the suite instantiation below asks for the size and the names
// during static initialisation; the table is built at that first call and the same vector is
// handed out afterwards.
const std::vector<DamagedCase>& DamagedCases() {
    // Some positions worked out: 54 + 28 + 10 ends ten bytes into the second stored row. Width 10
    // needs rows of 30 bytes padded to 32, so 96 bytes where 84 exist, and height 4 needs 112. A
    // size of 100000 squared is 10,000,000,000 pixels, more than 32 bits hold. The nine-bit mask
    // 0xFF80 would overlap the usual green mask, so green is narrowed to 0x0060 and the width of
    // the first mask is the only thing wrong.
    static const std::vector<DamagedCase> cases = {
        {"ZeroBytes", [] { return Bytes{}; }},
        {"Garbage", [] { return Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', 0, 1, 2, 3, 4, 5, 6, 7, 8}; }},
        {"SignatureOnly", [] { return Bytes{'B', 'M'}; }},
        {"PngRenamed", PngBytes},
        {"CutInFileHeader", [] { return Truncated(Good24(), 10); }},
        {"CutBeforeInfoHeader", [] { return Truncated(Good24(), 14); }},
        {"CutInInfoHeader", [] { return Truncated(Good24(), 30); }},
        {"CutAfterHeaders", [] { return Truncated(Good24(), 54); }},
        {"CutAfterOneDataByte", [] { return Truncated(Good24(), 55); }},
        {"CutInMiddleRow", [] { return Truncated(Good24(), 54 + 28 + 10); }},
        {"LastPaddingByteMissing", [] { Bytes b = Good24(); return Truncated(b, b.size() - 1); }},
        {"CutInPalette", [] { return Truncated(Good8(), 60); }},
        {"CutInBitfieldMasks", [] { return Truncated(Good565(), 60); }},
        {"Palette8LastByteMissing", [] { Bytes b = Good8(); return Truncated(b, b.size() - 1); }},
        {"Rle8WithoutEnd", [] { Bytes b = GoodRle8(); return Truncated(b, b.size() - 2); }},
        {"Rle8CutInRun", [] { Bytes b = GoodRle8(); return Truncated(b, b.size() - 3); }},
        {"Rle8CutInAbsoluteRun", [] { Bytes b = GoodRle8(); return Truncated(b, DataStart(b) + 8); }},
        {"Rle4WithoutEnd", [] { Bytes b = GoodRle4(); return Truncated(b, b.size() - 2); }},
        {"Rle4NoData", [] { Bytes b = GoodRle4(); return Truncated(b, DataStart(b)); }},
        {"RleRunPastRowEnd", [] { return RleWith({5, 1, 0, 0, 4, 1, 0, 1}); }},
        {"RleAbsoluteRunPastRowEnd", [] { return RleWith({0, 5, 1, 2, 1, 2, 1, 0, 0, 1}); }},
        {"RleJumpPastTop", [] { return RleWith({0, 2, 0, 2, 1, 1, 0, 1}); }},
        {"RleJumpPastRowEnd", [] { return RleWith({0, 2, 5, 0, 0, 1}); }},
        {"RleJumpCut", [] { return RleWith({0, 2, 1}); }},
        {"Huge100000Squared", [] { return With(With(Good24(), off::kWidth, 100000, 4), off::kHeight, 100000, 4); }},
        {"OverPixelLimit", [] { return With(With(Good24(), off::kWidth, 20000, 4), off::kHeight, 20000, 4); }},
        {"HugeTopDown", [] { return With(With(Good24(), off::kWidth, 100000, 4), off::kHeight, uint32_t(-100000), 4); }},
        {"NegativeWidth", [] { return With(Good24(), off::kWidth, uint32_t(-9), 4); }},
        {"MostNegativeHeight", [] { return With(Good24(), off::kHeight, 0x80000000u, 4); }},
        {"WiderThanData", [] { return With(Good24(), off::kWidth, 10, 4); }},
        {"TallerThanData", [] { return With(Good24(), off::kHeight, 4, 4); }},
        {"PixelOffsetZero", [] { return With(Good24(), off::kPixelOffset, 0, 4); }},
        {"PixelOffsetInHeader", [] { return With(Good24(), off::kPixelOffset, 20, 4); }},
        {"PixelOffsetInPalette", [] { Bytes b = Good8(); return With(b, off::kPixelOffset, DataStart(b) - 4, 4); }},
        {"PixelOffsetPastEnd", [] { Bytes b = Good24(); return With(b, off::kPixelOffset, b.size() + 100, 4); }},
        {"PixelOffsetHuge", [] { return With(Good24(), off::kPixelOffset, 0xFFFFFFF0u, 4); }},
        {"InfoHeaderSize52", [] { return With(Good24(), off::kInfoSize, 52, 4); }},
        {"InfoHeaderSizeHuge", [] { return With(Good24(), off::kInfoSize, 0x7FFFFFFF, 4); }},
        {"BitCount7", [] { return With(Good24(), off::kBitCount, 7, 2); }},
        {"BitCount0", [] { return With(Good24(), off::kBitCount, 0, 2); }},
        {"TwoPlanes", [] { return With(Good24(), off::kPlanes, 2, 2); }},
        {"JpegCompression", [] { return With(Good24(), off::kCompression, 4, 4); }},
        {"PngCompression", [] { return With(Good24(), off::kCompression, 5, 4); }},
        {"Rle8On24Bits", [] { return With(Good24(), off::kCompression, 1, 4); }},
        {"Rle4On8Bits", [] { return With(GoodRle8(), off::kCompression, 2, 4); }},
        {"BitfieldsOn24Bits", [] { return With(Good24(), off::kCompression, 3, 4); }},
        {"ColoursUsed300", [] { return With(Good8(), off::kColoursUsed, 300, 4); }},
        {"ColoursUsedNegative", [] { return With(Good8(), off::kColoursUsed, 0xFFFFFFFFu, 4); }},
        {"MaskWithGap", [] { return With(Good565(), 54, 0xF00F, 4); }},
        {"MasksOverlap", [] { return With(Good565(), 58, 0xF800, 4); }},
        {"MaskOver16Bits", [] { return With(Good565(), 62, 0x1F0000, 4); }},
        {"MaskOf9Bits", [] { return With(With(Good565(), 54, 0xFF80, 4), 58, 0x0060, 4); }},
    };
    return cases;
}

class DamagedBmp : public PictureFiles, public ::testing::WithParamInterface<size_t> {};

TEST_P(DamagedBmp, IsNotAValidBitmap) {
    // The parameter is an index into the table, so the reference stays valid for the whole test.
    const DamagedCase& c = DamagedCases()[GetParam()];
    const std::string path = Write("damaged.bmp", c.bytes());
    EXPECT_EQ(ErrorOf<EInvalidGraphic>([&] { LoadBitmapFile(path); }), kInvalid);
    // The renamed PNG is the one case with different outcomes: the BMP loader refuses it, while
    // the general loader goes by content and succeeds, hence the empty string. The exception is
    // tied to the case's name, so renaming that case means changing it here as well.
    EXPECT_EQ(ErrorOf<EInvalidGraphic>([&] { LoadPictureFile(path); }), c.name == "PngRenamed" ? "" : kInvalid);
}

// The range follows the table's size, so a new case is picked up without a change here. Its name
// goes into the test name and has to be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Files, DamagedBmp, ::testing::Range<size_t>(0, DamagedCases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) { return DamagedCases()[info.param].name; });

TEST_F(PictureFiles, MissingOrUnopenableFileCannotBeOpened) {
    const std::string missing = Path("no such file.bmp");
    EXPECT_EQ(ErrorOf<EFOpenError>([&] { LoadBitmapFile(missing); }), "Cannot open file " + missing);
    EXPECT_EQ(ErrorOf<EFOpenError>([&] { LoadPictureFile(missing); }), "Cannot open file " + missing);
    const std::string folder = Path("folder.bmp");
    // An empty name makes Path return the temporary directory itself. The new folder exists under
    // a .bmp name, which separates "there but not a readable file" from "not there"; both must
    // give the open error, not the invalid picture one.
    QDir(QString::fromStdString(Path(""))).mkdir("folder.bmp");
    EXPECT_EQ(ErrorOf<EFOpenError>([&] { LoadBitmapFile(folder); }), "Cannot open file " + folder);
}

// ---------------------------------------------------------------------------
// Other picture formats, chosen by content.

TEST_F(PictureFiles, PicturesOfOtherFormatsLoadByContent) {
    const TBitmap picture = ManyColours();
    SaveBitmapPng(picture, Path("picture.png"));
    EXPECT_EQ(LoadPictureFile(Path("picture.png")), picture);
    // From here the extension and the content disagree on purpose, once in each direction, and the
    // content has to win.
    std::filesystem::copy_file(Path("picture.png"), Path("png-named.bmp"));
    EXPECT_EQ(LoadPictureFile(Path("png-named.bmp")), picture);
    WriteBytes(Path("bmp-named.png"), EncodeBmp(picture, {}));
    EXPECT_EQ(LoadPictureFile(Path("bmp-named.png")), picture);

    const auto formats = SupportedPictureFormats();
    for (const char* format : {"tiff", "gif"}) {
        // Readers for these two come from optional Qt plugins, so an absent one skips the format
        // instead of failing the test.
        if (std::find(formats.begin(), formats.end(), format) == formats.end()) continue;
        const QImage image = BitmapToImage(picture);
        const std::string path = Path(std::string("picture.") + format);
        // Being able to read a format does not imply being able to write it, so a failed write
        // skips the comparison too. Both formats can keep the pixels exactly: the picture's eight
        // colours fit well within a GIF palette.
        if (!QImageWriter(QString::fromStdString(path), format).write(image)) continue;  // no writer for it
        EXPECT_EQ(LoadPictureFile(path), picture) << format;
    }
}

// The PNG checksum, for a header that claims a huge picture.
uint32_t Crc32(const uint8_t* data, size_t n) {
    // The bitwise, reflected form of CRC-32, starting from all ones and inverted at the end. The
    // term 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the
    // polynomial is applied without a branch. The four bytes "IEND" give 0xAE426082, the checksum
    // that closes PNG files.
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

TEST_F(PictureFiles, DamagedOrHugePicturesAreNotValid) {
    const Bytes png = PngBytes();
    Bytes huge = png;  // IHDR width and height at 16 and 20, big-endian; checksum at 29
    // 100000 is 0x000186A0, so the shifts by 24, 16, 8 and 0 store 00, 01, 86, A0 in each of the
    // two fields.
    for (size_t at : {size_t{16}, size_t{20}})
        for (int i = 0; i < 4; ++i) huge[at + static_cast<size_t>(i)] = static_cast<uint8_t>(100000u >> (24 - 8 * i));
    // The checksum covers the chunk type at 12 and the 13 data bytes after it, 17 in all, and not
    // the length field. Without a matching value the decoder could refuse the file for its
    // checksum and the claimed size would go untested.
    const uint32_t crc = Crc32(huge.data() + 12, 17);
    for (int i = 0; i < 4; ++i) huge[29 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (24 - 8 * i));

    // The causes differ (no content, no known signature, a signature with nothing after it, an
    // excessive size), yet the message must be the same. The SVG is well formed and is refused all
    // the same, in line with the format list test, which expects svg to be absent.
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"empty.png", {}},
        {"garbage.png", Bytes(300, 0x5A)},
        {"header-only.png", Truncated(png, 8)},
        {"huge.png", huge},
        {"svg.png", Bytes{'<', 's', 'v', 'g', ' ', 'x', 'm', 'l', 'n', 's', '=', '"', 'h', 't', 't', 'p', ':',
                          '/', '/', 'w', 'w', 'w', '.', 'w', '3', '.', 'o', 'r', 'g', '/', '2', '0', '0', '0',
                          '/', 's', 'v', 'g', '"', ' ', 'w', 'i', 'd', 't', 'h', '=', '"', '9', '"', ' ', 'h',
                          'e', 'i', 'g', 'h', 't', '=', '"', '9', '"', '/', '>'}},
    };
    for (const auto& [name, bytes] : files) {
        const std::string path = Write(name, bytes);
        EXPECT_EQ(ErrorOf<EInvalidGraphic>([&] { LoadPictureFile(path); }), kInvalid) << name;
    }
}

// ---------------------------------------------------------------------------
// Size bombs: a few bytes claiming a huge picture, and cut streams. Each is
// refused before the picture's pixels are allocated or analysed.

// The reason an EInvalidGraphic gives ("" when none is raised).
std::string ReasonOf(const std::function<void()>& load) {
    // Works like ErrorOf but for one exception type, joining its message and its Reason() with a
    // colon. A result starting with kInvalid therefore proves the type as well, since other
    // exceptions start with "other error: ".
    try {
        load();
    } catch (const EInvalidGraphic& e) {
        return std::string(e.what()) + ": " + e.Reason();
    } catch (const std::exception& e) {
        return std::string("other error: ") + e.what();
    }
    return "";
}

void AppendBe32(Bytes& out, uint32_t v) {
    // Highest byte first, as PNG, MNG and ICNS store their numbers: 13 becomes 00 00 00 0D.
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A PNG chunk with its length and checksum.
void AppendChunk(Bytes& out, const char* type, const Bytes& data) {
    // The length counts the data alone, while the checksum covers type and data. That is why the
    // start position is taken after the length has been written. Exactly four characters are read
    // from the type.
    AppendBe32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    AppendBe32(out, Crc32(out.data() + start, out.size() - start));
}

// A 1-bit grey PNG claiming width x height with one tiny deflate block.
Bytes PngClaiming(uint32_t width, uint32_t height) {
    // The whole file is 66 bytes: 8 of signature, 25 for IHDR, 21 for IDAT and 12 for IEND. Its
    // chunks carry correct lengths and checksums, so the claimed size is what stands out.
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    AppendBe32(ihdr, width);
    AppendBe32(ihdr, height);
    for (uint8_t b : {1, 0, 0, 0, 0}) ihdr.push_back(b);  // 1 bit, grey, deflate, no filter, no interlace
    AppendChunk(png, "IHDR", ihdr);
    AppendChunk(png, "IDAT", {0x78, 0x9C, 0x63, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01});
    AppendChunk(png, "IEND", {});
    return png;
}

// An RLE8 bitmap whose stream ends at once, after a palette of `colours`.
Bytes RleEndingAtOnce(int32_t w, int32_t h, uint32_t colours) {
    // The final argument matches the two data bytes appended below. Asking for 256 colours makes
    // the file larger without adding any pixel data.
    Bytes b = testing::EncodeBmpHeaders(w, h, {.bits = 8, .compression = BmpCompression::Rle8},
                                        std::vector<TColor>(colours, clBlack), 2);
    b.push_back(0);
    b.push_back(1);  // end of bitmap
    return b;
}

// The length comes from the string object, so zero bytes inside the text are kept; the PPM case
// with 3000 of them depends on it.
Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The bytes of a picture Qt writes in the format, optionally changed.
Bytes Encoded(const QImage& image, const char* format) {
    // The result of the write is not checked: when Qt has no writer for the format, the returned
    // bytes are empty.
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return Bytes(data.begin(), data.end());
}

QImage NoiseImage(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    // A fixed seed gives the same pixels on every run, with unsigned arithmetic wrapping at 32
    // bits by definition. Noise compresses poorly, so the encoded files are long enough that
    // cutting them removes real picture data.
    uint32_t state = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The shift drops the lowest eight bits, which repeat after short periods in this kind
            // of generator, and leaves 24 bits for the three colour channels.
            state = state * 1103515245u + 12345u;
            image.setPixel(x, y, state >> 8);
        }
    return image;
}

// A small JPEG whose frame header claims 9000 x 9000 and whose scan stops
// after two bytes.
Bytes JpegWithStubScan() {
    Bytes jpeg = Encoded(NoiseImage(16, 16), "jpeg");
    // The bound keeps i + 8, the last byte touched in the frame header, inside the data. The frame
    // header comes before the scan in the file, so the size is already changed when the loop
    // reaches the scan and stops.
    for (size_t i = 0; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {  // start of frame: length, precision, height, width
            // Counted from the marker: two bytes of marker, two of length and one of precision put
            // the height at i + 5 and the width at i + 7. 9000 is 0x2328, stored as 23 28.
            for (size_t at : {i + 5, i + 7}) {
                jpeg[at] = 9000 >> 8;
                jpeg[at + 1] = 9000 & 0xFF;
            }
        }
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) {  // start of scan: keep its header and two bytes
            // The scan header's length is big-endian and includes its own two bytes, so i + 2 plus
            // the length is where the compressed data starts; two bytes of it are kept.
            jpeg.resize(i + 2 + (jpeg[i + 2] << 8 | jpeg[i + 3]) + 2);
            break;
        }
    }
    return jpeg;
}

TEST_F(PictureFiles, FewBytesClaimingAHugePictureAreRefusedBeforeDecoding) {
    // GIF numbers are little-endian: 10 27 is 0x2710 = 10000 and 40 1F is 0x1F40 = 8000. The frame
    // repeats the screen's size, so both agree on the claim.
    const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 0x10, 0x27, 0x40, 0x1F, 0x80, 0, 0,  // 10000 x 8000
                       0, 0, 0, 0xFF, 0xFF, 0xFF,                                       // two colours
                       0x2C, 0, 0, 0, 0, 0x10, 0x27, 0x40, 0x1F, 0,                     // one frame, all of it
                       2, 2, 0x4C, 0x01, 0, 0x3B};
    const std::vector<std::pair<std::string, Bytes>> bombs = {
        {"rle8.bmp", RleEndingAtOnce(9000, 9000, 1)},
        {"screen.gif", gif},
        {"bits.xbm", Text("#define b_width 9000\n#define b_height 9000\nstatic char b_bits[] = {\n0x00 };\n")},
        {"stub.jpg", JpegWithStubScan()},
        {"one-bit.png", PngClaiming(10000, 10000)},
    };
    const auto formats = SupportedPictureFormats();
    for (const auto& [name, bytes] : bombs) {
        const std::string format = name.substr(name.find('.') + 1);
        // BMP and JPEG are required, so they run even if the list lacks them, and a loader without
        // them fails the test. The others depend on the decoders present.
        if (format != "bmp" && format != "jpg" &&
            std::find(formats.begin(), formats.end(), format) == formats.end())
            continue;  // no decoder for it here
        SCOPED_TRACE(name + " (" + std::to_string(bytes.size()) + " bytes)");
        // Guards the samples themselves: a builder that started to emit more data would no longer
        // test a small file with a large claim.
        EXPECT_LE(bytes.size(), 1024u);
        const std::string reason = ReasonOf([&] { LoadPictureFile(Write(name, bytes)); });
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test.
        EXPECT_EQ(reason.rfind(std::string(kInvalid) + ": ", 0), 0u) << reason;
        EXPECT_NE(reason.find("bytes cannot hold a picture of"), std::string::npos) << reason;
    }
}

TEST_F(PictureFiles, StreamsThatEndBeforeThePictureAreRefused) {
    // Encoded whole first, then cut to two thirds, so the headers are intact and the loss lies in
    // the picture data.
    const Bytes jpeg = Encoded(NoiseImage(200, 150), "jpeg");
    const Bytes png = Encoded(NoiseImage(200, 150), "png");
    const std::vector<std::pair<std::string, Bytes>> cut = {
        // 2,000 x 1,000 leaves more than a megapixel to the end code.
        {"early-end.bmp", RleEndingAtOnce(2000, 1000, 256)},
        {"cut.jpg", Truncated(jpeg, jpeg.size() * 2 / 3)},
        {"cut.png", Truncated(png, png.size() * 2 / 3)},
    };
    for (const auto& [name, bytes] : cut) {
        SCOPED_TRACE(name);
        const std::string reason = ReasonOf([&] { LoadPictureFile(Write(name, bytes)); });
        // Only the general message is fixed here, because the reason differs between the BMP
        // reader and the library decoders.
        EXPECT_EQ(reason.rfind(kInvalid, 0), 0u) << reason;
    }
    // An end code a little before the end is sound: the rest is entry 0.
    const TBitmap small = LoadPictureFile(Write("small.bmp", RleEndingAtOnce(100, 100, 1)));
    // Here the end code leaves 10,000 pixels unset, against 2,000,000 in the refused file above,
    // and the picture loads at its full size.
    EXPECT_EQ(small.Width(), 100);
    EXPECT_TRUE(std::all_of(small.Pixels().begin(), small.Pixels().end(), [](TColor c) { return c == clBlack; }));
}

TEST_F(PictureFiles, PixelLimitNamesTheSizeAndTheLimit) {
    const std::string path = Write("many.bmp", EncodeBmp(ManyColours(), {}));
    // The limit is inclusive: 9 x 3 = 27 pixels pass a limit of 27 and fail one of 26.
    EXPECT_EQ(LoadPictureFile(path, {.MaxPixels = 27}), ManyColours());
    for (const auto& load : std::vector<std::function<void()>>{[&] { LoadBitmapFile(path, {.MaxPixels = 26}); },
                                                             [&] { LoadPictureFile(path, {.MaxPixels = 26}); }})
        EXPECT_EQ(ReasonOf(load), std::string(kInvalid) + ": the picture is 9x3 (27 pixels), over the limit of 26 pixels");
    const std::string png = Write("many.png", Encoded(NoiseImage(9, 3), "png"));
    // The PNG must give word for word the same reason as the BMP, although it goes through another
    // decoder.
    EXPECT_EQ(ReasonOf([&] { LoadPictureFile(png, {.MaxPixels = 26}); }),
              std::string(kInvalid) + ": the picture is 9x3 (27 pixels), over the limit of 26 pixels");
}

void AppendLe16(Bytes& out, uint32_t v) {
    // Only the low 16 bits are written and higher ones are dropped, so 0x12345 would become 45 23.
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void AppendLe32(Bytes& out, uint32_t v) {
    // The low half goes first, which keeps all four bytes in little-endian order.
    AppendLe16(out, v & 0xFFFF);
    AppendLe16(out, v >> 16);
}

// An ICO (type 1) or CUR (type 2) file of one entry: the PNG picture png.
Bytes IconHolding(uint16_t type, const Bytes& png) {
    // The directory entry itself claims only 256 x 256, a zero byte standing for 256. The
    // excessive size is found solely in the header of the PNG inside, so a check has to look into
    // the payload.
    Bytes b;
    for (uint32_t v : {0u, uint32_t{type}, 1u}) AppendLe16(b, v);
    for (uint8_t v : {0, 0, 0, 0}) b.push_back(v);  // 256 x 256, no palette
    AppendLe16(b, 1);
    AppendLe16(b, 32);
    AppendLe32(b, static_cast<uint32_t>(png.size()));
    // The PNG starts right after the 6-byte file header and the single 16-byte entry: 6 + 16 = 22.
    AppendLe32(b, 22);
    b.insert(b.end(), png.begin(), png.end());
    return b;
}

// Headers of every format whose decoder would allocate a canvas before it
// announces its size, claiming more pixels than the limit: refused from the
// header, naming the size and the limit (a limit small enough that a canvas
// made first would fail on its own, without either).
TEST_F(PictureFiles, HeadersClaimingMoreThanTheLimitNameTheSizeAndTheLimit) {
    const TPictureLimits limits{.MaxPixels = 1'000'000};
    const Bytes bigPng = PngClaiming(30000, 30000);
    Bytes mng = {0x8A, 'M', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes mhdr;
    // Seven numbers of four bytes each make the 28 bytes of MHDR, with width and height first.
    for (uint32_t v : {30000u, 30000u, 1u, 0u, 0u, 0u, 1u}) AppendBe32(mhdr, v);
    AppendChunk(mng, "MHDR", mhdr);
    AppendChunk(mng, "MEND", {});
    Bytes icns = Text("icns");
    // The file length covers the 8-byte file header, the 8-byte entry header and the PNG, hence
    // 16; the entry's own length below covers its header and the PNG, hence 8.
    AppendBe32(icns, static_cast<uint32_t>(16 + bigPng.size()));
    icns.insert(icns.end(), {'i', 'c', '1', '0'});
    AppendBe32(icns, static_cast<uint32_t>(8 + bigPng.size()));
    icns.insert(icns.end(), bigPng.begin(), bigPng.end());
    // 35 bytes: a 65535 x 2900 canvas holding a 1 x 1 frame.
    const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0x54, 0x0B, 0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF,
                       0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4C, 0x01, 0, 0x3B};
    // 30000 x 30000 is 900,000,000. The same text is expected from several formats, so the wording
    // may not depend on the decoder.
    const std::string big = "the picture is 30000x30000 (900000000 pixels), over the limit of 1000000 pixels";
    // Two cases expect no pixel count in the message: 8888888888888 squared is about 7.9e25, and
    // 9000000000000000000 x 2 exceeds the signed 64-bit range. The PNM texts also vary their
    // layout, with a comment line in one and a line break between width and height in another, so
    // the header has to be read token by token.
    const struct {
        std::string name;
        Bytes bytes;
        std::string reason;
    } cases[] = {
        {"canvas.gif", gif, "the picture is 65535x2900 (190051500 pixels), over the limit of 1000000 pixels"},
        {"wide.png", PngClaiming(0x7FFFFFFF, 1),
         "the picture is 2147483647x1 (2147483647 pixels), over the limit of 1000000 pixels"},
        {"big.ppm", Text("P6\n# a comment\n30000 30000\n255\n" + std::string(3000, '\0')), big},
        {"big.pgm", Text("P2 30000\n30000 255\n0 0 0\n"), big},
        {"huge.pbm", Text("P4\n8888888888888 8888888888888\n"),
         "the picture is 8888888888888x8888888888888, over the limit of 1000000 pixels"},
        {"huge.xpm", Text("/* XPM */\nstatic char *x[] = {\n\"9000000000000000000 2 1 1\",\n\"a c #000000\"};\n"),
         "the picture is 9000000000000000000x2, over the limit of 1000000 pixels"},
        {"big.xpm", Text("/* XPM */\nstatic char *x[] = {\n\"30000 30000 1 1\",\n\"a c #000000\",\n\"aaaa\"};\n"), big},
        {"big.ico", IconHolding(1, bigPng), big},
        {"big.cur", IconHolding(2, bigPng), big},
        {"big.icns", icns, big},
        {"big.mng", mng, big},
    };
    const auto formats = SupportedPictureFormats();
    for (const auto& c : cases) {
        const std::string format = c.name.substr(c.name.find('.') + 1);
        if (std::find(formats.begin(), formats.end(), format) == formats.end()) continue;  // no decoder for it here
        SCOPED_TRACE(c.name);
        // Compared as a whole string, so a message from the decoder itself or any extra text would
        // fail.
        EXPECT_EQ(ReasonOf([&] { LoadPictureFile(Write(c.name, c.bytes), limits); }),
                  std::string(kInvalid) + ": " + c.reason);
    }
}

// A refusal says what the decoder said, on one line.
TEST_F(PictureFiles, DecoderRefusalsGiveTheDecodersReason) {
    const Bytes png = Encoded(NoiseImage(40, 30), "png");
    Bytes flipped = png;
    // Inverts every seventh byte. The first 60 bytes stay as written, which covers the signature
    // and IHDR (33 bytes), and so do the last 20, which cover the 12-byte end chunk.
    for (size_t i = 60; i < flipped.size() - 20; i += 7) flipped[i] ^= 0xFF;  // inside IDAT
    const struct {
        std::string name;
        Bytes bytes;
        std::string reason;  // what it starts with
    } cases[] = {
        {"cut.png", Truncated(png, 100), "libpng error: "},
        {"damaged.png", flipped, "libpng error: "},
        {"cut.tiff", Truncated(Encoded(NoiseImage(40, 30), "tiff"), 100), "TIFF"},
    };
    const auto formats = SupportedPictureFormats();
    for (const auto& c : cases) {
        if (std::find(formats.begin(), formats.end(), c.name.substr(c.name.find('.') + 1)) == formats.end()) continue;
        SCOPED_TRACE(c.name);
        const std::string reason = ReasonOf([&] { LoadPictureFile(Write(c.name, c.bytes)); });
        // Only the start of the reason is compared, because the rest is the decoder library's own
        // wording.
        EXPECT_EQ(reason.rfind(std::string(kInvalid) + ": " + c.reason, 0), 0u) << reason;
        EXPECT_EQ(reason.find('\n'), std::string::npos) << reason;
    }
}

// A TGA file has no mark of its own: its first bytes pass for a cursor's.
// Named .tga it is read as TGA; otherwise by content, as a broken cursor.
TEST_F(PictureFiles, TgaFilesAreTakenByTheirName) {
    const auto formats = SupportedPictureFormats();
    if (std::find(formats.begin(), formats.end(), "tga") == formats.end()) GTEST_SKIP() << "no TGA decoder";
    const TBitmap picture = ManyColours();
    // Read as a cursor file, the first bytes 0, 0, 2, 0 are a zero word followed by type 2, the
    // same start that IconHolding writes for a CUR. Content alone therefore points to the wrong
    // format.
    Bytes tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // true colour, no palette, origin 0, 0
    AppendLe16(tga, static_cast<uint32_t>(picture.Width()));
    AppendLe16(tga, static_cast<uint32_t>(picture.Height()));
    tga.push_back(24);
    tga.push_back(0x20);  // rows top to bottom
    for (int32_t y = 0; y < picture.Height(); ++y)
        for (int32_t x = 0; x < picture.Width(); ++x) {
            // A colour value holds red in its low byte, so shifting by 16, 8 and 0 gives the blue,
            // green, red order of the file.
            const TColor c = picture.Pixel(x, y);
            for (int shift : {16, 8, 0}) tga.push_back(static_cast<uint8_t>(c >> shift));  // blue, green, red
        }
    // The footer is 26 bytes: two 4-byte offsets left at zero, the 17 characters of the signature
    // with its full stop, and a closing zero.
    for (int i = 0; i < 8; ++i) tga.push_back(0);
    const Bytes footer = Text("TRUEVISION-XFILE.");
    tga.insert(tga.end(), footer.begin(), footer.end());
    tga.push_back(0);
    EXPECT_EQ(LoadPictureFile(Write("picture.tga", tga)), picture);
    // The extension has to be matched without regard to case.
    EXPECT_EQ(LoadPictureFile(Write("PICTURE.TGA", tga)), picture);
    EXPECT_NE(ReasonOf([&] { LoadPictureFile(Write("picture.dat", tga)); }), "");
}

TEST(PictureFormats, ListIsLowerCaseAndHoldsTheCommonRasterFormats) {
    const auto formats = SupportedPictureFormats();
    // The other tests look formats up by these lower-case spellings, so a change of case in the
    // list would make them skip silently instead of failing.
    for (const char* expected : {"bmp", "png", "jpg"})
        EXPECT_NE(std::find(formats.begin(), formats.end(), expected), formats.end()) << expected;
    EXPECT_EQ(std::find(formats.begin(), formats.end(), "svg"), formats.end());
    for (const std::string& f : formats) {
        // The parameter is an unsigned char because std::isupper is undefined for negative values
        // other than EOF.
        EXPECT_TRUE(std::none_of(f.begin(), f.end(), [](unsigned char ch) { return std::isupper(ch); })) << f;
        EXPECT_EQ(std::count(formats.begin(), formats.end(), f), 1) << f;
    }
}

// ---------------------------------------------------------------------------
// Writing.

TEST_F(PictureFiles, SavedBitmapsLoadBack) {
    const TBitmap picture = ManyColours();
    SaveBitmapBmp24(picture, Path("out.bmp"));
    EXPECT_EQ(LoadBitmapFile(Path("out.bmp")), picture);
    SaveBitmapPng(picture, Path("out.png"));
    EXPECT_EQ(LoadPictureFile(Path("out.png")), picture);

    TBitmap full(3, 2);  // every channel value, not just multiples of 8
    // The three channels differ within each colour, so a swap of red and blue would show, and
    // values such as 0x01 and 0xFD would reveal any lost low bits.
    full.SetPixel(0, 0, 0x00010203);
    full.SetPixel(2, 1, 0x00FEFDFC);
    SaveBitmapPng(full, Path("full.png"));
    EXPECT_EQ(LoadPictureFile(Path("full.png")), full);
    SaveBitmapBmp24(full, Path("full.bmp"));
    EXPECT_EQ(LoadBitmapFile(Path("full.bmp")), full);
    // The exact list also shows that saving leaves no helper files beside the four results.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"full.bmp", "full.png", "out.bmp", "out.png"}));
}

TEST_F(PictureFiles, Bmp24LayoutIsBottomUpWithPaddedRows) {
    // One pixel per row is 3 bytes padded to 4, so two rows take 8 bytes and the file 54 + 8 = 62.
    TBitmap picture(1, 2);
    picture.SetPixel(0, 0, RGBColor(0x30, 0x20, 0x10));  // top
    picture.SetPixel(0, 1, RGBColor(0x03, 0x02, 0x01));  // bottom, stored first
    SaveBitmapBmp24(picture, Path("tiny.bmp"));
    const Bytes bytes = ReadBytes(Path("tiny.bmp"));
    ASSERT_EQ(bytes.size(), 54u + 8u);
    EXPECT_EQ(testing::GetLe32(bytes, off::kFileSize), 62u);
    EXPECT_EQ(testing::GetLe32(bytes, off::kPixelOffset), 54u);
    EXPECT_EQ(testing::GetLe32(bytes, off::kInfoSize), 40u);
    EXPECT_EQ(testing::GetLe32(bytes, off::kWidth), 1u);
    EXPECT_EQ(testing::GetLe32(bytes, off::kHeight), 2u);
    EXPECT_EQ(bytes[off::kBitCount], 24);
    // The bottom pixel comes first, each as blue, green, red, followed by a zero padding byte.
    EXPECT_EQ(Bytes(bytes.begin() + 54, bytes.end()), (Bytes{0x01, 0x02, 0x03, 0, 0x10, 0x20, 0x30, 0}));
}

TEST_F(PictureFiles, SavingReplacesAnExistingFile) {
    // The old content is far longer than the new file, which takes 54 + 2 x 8 = 70 bytes, so this
    // also covers saving over a larger file.
    WriteBytes(Path("out.bmp"), Bytes(5000, 0x11));
    SaveBitmapBmp24(TBitmap(2, 2), Path("out.bmp"));
    EXPECT_EQ(LoadBitmapFile(Path("out.bmp")), TBitmap(2, 2));
    EXPECT_EQ(Entries(), std::vector<std::string>{"out.bmp"});
}

TEST_F(PictureFiles, FailedSaveRaisesOpenErrorAndLeavesNoFile) {
    // The parent folder does not exist, and saving must not create it; the directory listing at
    // the end would show it.
    const std::string inMissingFolder = Path("missing/out.bmp");
    EXPECT_EQ(ErrorOf<EFOpenError>([&] { SaveBitmapBmp24(TBitmap(2, 2), inMissingFolder); }),
              "Cannot open file " + inMissingFolder);
    EXPECT_EQ(ErrorOf<EFOpenError>([&] { SaveBitmapPng(TBitmap(2, 2), Path("missing/out.png")); }),
              "Cannot open file " + Path("missing/out.png"));

    // Here the target name is taken by a folder, so the save cannot put a file in its place, and
    // the folder has to survive.
    QDir(QString::fromStdString(Path(""))).mkdir("folder");
    EXPECT_EQ(ErrorOf<EFOpenError>([&] { SaveBitmapBmp24(TBitmap(2, 2), Path("folder")); }),
              "Cannot open file " + Path("folder"));

    // A picture without pixels cannot be a PNG; the old file stays as it was.
    WriteBytes(Path("old.png"), Bytes{1, 2, 3});
    EXPECT_EQ(ErrorOf<EFOpenError>([&] { SaveBitmapPng(TBitmap(0, 3), Path("old.png")); }),
              "Cannot open file " + Path("old.png"));
    // Checked byte for byte, so a save that emptied or replaced the target before finding out that
    // it cannot encode the picture would fail here.
    EXPECT_EQ(ReadBytes(Path("old.png")), (Bytes{1, 2, 3}));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"folder", "old.png"}));
}

}  // namespace
}  // namespace shapetrace
