/*
 * Checks how pictures are read from and written to disk, comparing pixels for sound files and the
 * exact refusal text for broken ones. Builders make files as byte vectors, from an encoder, from
 * Qt or by hand, and tests spoil chosen bytes. The fixture puts the bytes in a temporary folder, a
 * loader reads them back, and small helpers turn a raised exception into a string or a comparable
 * struct. Formats beyond BMP, PNG and JPEG depend on the decoders Qt has, so the tests look a
 * format up in the supported list and skip it when it is absent.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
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

// What the error's what() gives. The detail comes separately from Reason(), and ReasonOf joins the
// two with a colon and a space.
constexpr char kInvalid[] = "Bitmap image is not valid";

// Every test gets its own folder, which QTemporaryDir removes with the fixture, so tests can reuse
// file names such as "out.bmp" without meeting each other's files.
class PictureFiles : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return dir_.filePath(QString::fromStdString(name)).toStdString(); }
    std::string Write(const std::string& name, const Bytes& bytes) const {
        const std::string path = Path(name);
        WriteBytes(path, bytes);
        return path;
    }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_.path().toStdString()))
            names.push_back(e.path().filename().string());
        // A directory iterator gives its entries in no set order, so they are sorted to compare
        // with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }
    QTemporaryDir dir_;
};

// Runs `load` and returns the message of the error it raises ("" if none).
template <typename Error>
std::string ErrorOf(const std::function<void()>& load) {
    // The expected type is caught first. Any other standard exception becomes a text starting with
    // "other error: ", so a comparison fails and shows what was raised instead of ending the test
    // at the throw.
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
    // White is masked to 0xF8F8F8 because 0xFF is not a multiple of 8: five bits hold 0xF8 as 31,
    // and 31 * 8 is 248 again, while 0xFF would come back changed. Eight colours also fit the 16
    // palette entries of a 4-bit bitmap.
    const TColor a = RGBColor(0xF8, 0x10, 0x08), b = RGBColor(0x00, 0x00, 0xF8), c = RGBColor(0x80, 0x80, 0x80),
                 d = RGBColor(0x00, 0xF8, 0x00), e = RGBColor(0x18, 0x28, 0x38), f = clBlack, g = clWhite & 0xF8F8F8,
                 h = RGBColor(0xF8, 0xF8, 0x00);
    // The top row has a run of three, then single pixels and a pair; the middle row alternates
    // before a run of four; the bottom row is nearly all single pixels.
    const TColor rows[3][9] = {{a, a, a, b, c, d, e, f, f}, {g, h, g, h, g, a, a, a, a}, {f, e, d, c, b, a, h, g, g}};
    TBitmap bmp(9, 3);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 9; ++x) bmp.SetPixel(x, y, rows[y][x]);
    return bmp;
}

TBitmap TwoColours(TColor first, TColor second) {
    TBitmap bmp(11, 2);
    // The second colour falls on x = 0, 4, 8 in the top row and x = 1, 5, 9 in the lower one, so
    // the rows differ. Eleven pixels at one bit each take two bytes and leave five bits unused.
    // Pixel (0, 0) would get the second colour by this rule, which is why it is set again below.
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 11; ++x) bmp.SetPixel(x, y, (x * 3 + y) % 4 == 0 ? second : first);
    bmp.SetPixel(0, 0, first);  // first colour takes palette entry 0
    return bmp;
}

class BmpVariants : public PictureFiles, public ::testing::WithParamInterface<BmpLayout> {};

TEST_P(BmpVariants, LoadToTheSamePixels) {
    const BmpLayout& layout = GetParam();
    // One bit a pixel tells two colours apart, so those layouts get the two-colour picture and the
    // deeper ones the picture of eight.
    const TBitmap picture = layout.bits == 1 ? TwoColours(RGBColor(0x20, 0x40, 0x60), clWhite) : ManyColours();
    const std::string path = Write("picture.bmp", EncodeBmp(picture, layout));
    // The two loaders must agree on a bitmap: one reads BMP only, the other first finds out the
    // format from the content.
    EXPECT_EQ(LoadBitmapFile(path), picture);
    EXPECT_EQ(LoadPictureFile(path), picture);
}

// The layout's name becomes part of the test's name, so it must be unique in the list and made of
// letters, digits and underscores, as googletest requires.
INSTANTIATE_TEST_SUITE_P(Layouts, BmpVariants, ::testing::ValuesIn(testing::EveryBmpLayout()),
                         [](const ::testing::TestParamInfo<BmpLayout>& info) { return info.param.name; });

// The first colour takes palette entry 0, so the two pictures store black-white and white-black
// palettes. A reader that took index 0 for black without looking at the palette would fail on the
// second.
TEST_F(PictureFiles, OnePaletteBitmapInEitherPaletteOrder) {
    for (const TBitmap& picture : {TwoColours(clBlack, clWhite), TwoColours(clWhite, clBlack)}) {
        const std::string path = Write("mono.bmp", EncodeBmp(picture, {.bits = 1}));
        EXPECT_EQ(LoadBitmapFile(path), picture);
    }
}

// A bitmap of no pixels is a picture like any other: the analysis finds no
// region in it, and the formats that can hold it are written.
TEST_F(PictureFiles, BitmapsWithoutPixelsLoadWithTheirSize) {
    // Width and height are checked one by one, since a bitmap with one side of 0 must keep the
    // other: 0 x 5 may not turn into 0 x 0.
    for (const auto& [w, h] : {std::pair{0, 5}, std::pair{7, 0}, std::pair{0, 0}}) {
        const TBitmap loaded = LoadBitmapFile(Write("empty.bmp", EncodeBmp(TBitmap(w, h), {})));
        EXPECT_EQ(loaded.Width(), w);
        EXPECT_EQ(loaded.Height(), h);
    }
}

// Hand-made bytes, independent of the writer: blue, green, red on disk.
TEST_F(PictureFiles, ColourValuesHoldRedInTheLowByte) {
    // The file is 58 bytes: 14 of file header, 40 of info header, and one row of three colour
    // bytes padded to four. The pixel data therefore starts at 54 and the image size field says 4.
    Bytes bmp = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header
                 40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0,
                 4,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0, 0,
                 0x10, 0x20, 0x30, 0};  // one pixel: blue 0x10, green 0x20, red 0x30
    const TBitmap loaded = LoadBitmapFile(Write("one.bmp", bmp));
    ASSERT_EQ(loaded.Width(), 1);
    ASSERT_EQ(loaded.Height(), 1);
    // The first byte on disk, blue 0x10, ends up in bits 16 to 23 and the last, red 0x30, in bits
    // 0 to 7.
    EXPECT_EQ(loaded.Pixel(0, 0), 0x00102030u);
}

// 8-bit palette of three entries: white, red, blue.
Bytes PaletteHeader(int32_t w, int32_t h, BmpCompression compression) {
    // Entry 0 is white, not black, so a pixel filled from the palette can be told from one that
    // was just left zero.
    return testing::EncodeBmpHeaders(w, h, {.bits = 8, .compression = compression}, {clWhite, clRed, clBlue});
}

TEST_F(PictureFiles, RleSkippedPixelsTakePaletteEntryZero) {
    Bytes bmp = PaletteHeader(4, 3, BmpCompression::Rle8);
    // Bottom row: red; jump 1 right and 1 up; blue run of 2; end of bitmap.
    for (uint8_t b : {1, 1, 0, 2, 1, 1, 2, 2, 0, 1}) bmp.push_back(b);
    const TBitmap loaded = LoadBitmapFile(Write("skip.bmp", bmp));
    // After the one red pixel the position is x = 1 in the bottom row, y = 2. The jump of 1 and 1
    // moves it to x = 2, y = 1, so the blue run covers x = 2 and 3 there. The ten other pixels are
    // never coded and must show entry 0.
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
    // Four 8-bit pixels fill four bytes, so the row needs no padding. Index 7 has no entry in a
    // palette of three; it must read as black, neither refusing the file nor falling back to white
    // entry 0.
    Bytes bmp = PaletteHeader(4, 1, BmpCompression::Rgb);
    for (uint8_t b : {0, 1, 2, 7}) bmp.push_back(b);
    const TBitmap loaded = LoadBitmapFile(Write("index.bmp", bmp));
    ASSERT_EQ(loaded.Width(), 4);
    EXPECT_EQ(loaded.Pixel(0, 0), clWhite);
    EXPECT_EQ(loaded.Pixel(1, 0), clRed);
    EXPECT_EQ(loaded.Pixel(2, 0), clBlue);
    EXPECT_EQ(loaded.Pixel(3, 0), clBlack);
}

// ---------------------------------------------------------------------------
// Damaged files: each gives "Bitmap image is not valid" and the reason, the
// same through either loader.

// The reason an EInvalidGraphic gives ("" when none is raised).
std::string ReasonOf(const std::function<void()>& load) {
    // Unlike ErrorOf this adds the reason, so a test can pin the whole text. A damaged file that
    // loads without complaint gives an empty string and so fails the comparison too.
    try {
        load();
    } catch (const EInvalidGraphic& e) {
        return std::string(e.what()) + ": " + e.Reason();
    } catch (const std::exception& e) {
        return std::string("other error: ") + e.what();
    }
    return "";
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Works on its own copy, so a caller can cut the same bytes several times. The size should not
// exceed the current one: resize would then add zero bytes instead of cutting.
Bytes Truncated(Bytes b, size_t size) {
    b.resize(size);
    return b;
}
// Overwrites a header field in a copy, so calls can be nested to change several fields of one
// file. Negative sizes are passed as their 32-bit pattern: uint32_t(-9) is 0xFFFFFFF7.
Bytes With(Bytes b, size_t at, uint64_t value, int bytes) {
    PutLe(b, at, value, bytes);
    return b;
}

// The bytes are a function rather than a value, so listing the cases builds no file; the test for
// a case calls it. The name also becomes part of the test's name.
struct DamagedCase {
    std::string name;
    std::function<Bytes()> bytes;
    std::string reason;
};

// 54 header bytes, then three rows of 27 colour bytes padded to 28, 138 bytes in all. The cases
// below count on these numbers: a cut at 54 + 28 + 10 leaves the bottom row whole and the next one
// incomplete.
Bytes Good24() { return EncodeBmp(ManyColours(), {}); }
Bytes Good8() { return EncodeBmp(ManyColours(), {.bits = 8}); }
Bytes GoodRle8() { return EncodeBmp(ManyColours(), {.bits = 8, .compression = BmpCompression::Rle8}); }
Bytes GoodRle4() { return EncodeBmp(ManyColours(), {.bits = 4, .compression = BmpCompression::Rle4}); }
// The masks for red, green and blue stand at 54, 58 and 62, right after the 40-byte header. Cases
// overwrite them one by one: 0xD800 is 11011 in its top five bits and so has a gap. For the
// nine-bit red mask 0xFF80 green is narrowed to 0x0060, which keeps the three apart, so that the
// width of the red mask is the one rule broken.
Bytes Good565() { return EncodeBmp(ManyColours(), {.bits = 16, .compression = BmpCompression::Bitfields}); }
// Read from the file's own header, since the palette in front of the data moves it.
size_t DataStart(const Bytes& b) { return testing::GetLe32(b, off::kPixelOffset); }

Bytes PngBytes() {
    // A small sound PNG of 3 x 2 pixels. Tests patch its header, cut it, or put it beside a
    // picture with an absurd size to show that one good entry does not hide a bad one.
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return Bytes(data.begin(), data.end());
}

// The codes follow the palette of a bitmap 4 wide and 2 high, so small numbers already leave it: a
// run of 5 passes the row's end, as does a jump of 5 to the right, and a jump of 2 up from the
// bottom row passes the top.
Bytes RleWith(std::initializer_list<uint8_t> codes) {
    Bytes b = PaletteHeader(4, 2, BmpCompression::Rle8);
    b.insert(b.end(), codes);
    return b;
}

// Reasons several damaged files share.
const std::string kDataCut = "the data ends before the picture does";
const std::string kRleBroken = "the compressed data ends before the picture does, or runs outside it";
// The product needs more than 32 bits; cut to 32 it would read 1410065408. The limit is the
// default one, as the damaged files are loaded without limits of their own.
const std::string kHuge = "the picture is 100000x100000 (10000000000 pixels), over the limit of 100000000 pixels";

// One list serves both the tests and their names. It is built on the first call and stays the same
// afterwards, so an index into it always means the same case and references to its elements stay
// valid.
const std::vector<DamagedCase>& DamagedCases() {
    // Most entries change one thing in a file that otherwise loads, so the reason has to name that
    // thing. Some reasons follow from the arithmetic: a width of 10 needs rows of 32 bytes, 96 in
    // all, and a height of 4 needs 112, but the data has 84. A palette cut short is reported
    // through the pixel offset, which then lies past the end. The height -2147483648 has no
    // positive counterpart in 32 bits, whereas -100000 is just a picture stored from the top down.
    static const std::vector<DamagedCase> cases = {
        {"SignatureOnly", [] { return Bytes{'B', 'M'}; }, "the file ends inside the bitmap's file header"},
        {"CutInFileHeader", [] { return Truncated(Good24(), 10); }, "the file ends inside the bitmap's file header"},
        {"CutBeforeInfoHeader", [] { return Truncated(Good24(), 14); }, "the file ends before the info header"},
        {"CutInInfoHeader", [] { return Truncated(Good24(), 30); }, "the file ends inside the 40-byte info header"},
        {"CutAfterHeaders", [] { return Truncated(Good24(), 54); }, kDataCut},
        {"CutAfterOneDataByte", [] { return Truncated(Good24(), 55); }, kDataCut},
        {"CutInMiddleRow", [] { return Truncated(Good24(), 54 + 28 + 10); }, kDataCut},
        {"LastPaddingByteMissing", [] { Bytes b = Good24(); return Truncated(b, b.size() - 1); }, kDataCut},
        {"CutInPalette", [] { return Truncated(Good8(), 60); }, "the pixel data starts past the end of the file"},
        {"CutInBitfieldMasks", [] { return Truncated(Good565(), 60); }, "the file ends inside the colour masks"},
        {"Palette8LastByteMissing", [] { Bytes b = Good8(); return Truncated(b, b.size() - 1); }, kDataCut},
        {"Rle8WithoutEnd", [] { Bytes b = GoodRle8(); return Truncated(b, b.size() - 2); }, kRleBroken},
        {"Rle8CutInRun", [] { Bytes b = GoodRle8(); return Truncated(b, b.size() - 3); }, kRleBroken},
        {"Rle8CutInAbsoluteRun", [] { Bytes b = GoodRle8(); return Truncated(b, DataStart(b) + 8); }, kRleBroken},
        {"Rle4WithoutEnd", [] { Bytes b = GoodRle4(); return Truncated(b, b.size() - 2); }, kRleBroken},
        {"Rle4NoData", [] { Bytes b = GoodRle4(); return Truncated(b, DataStart(b)); }, kRleBroken},
        {"RleRunPastRowEnd", [] { return RleWith({5, 1, 0, 0, 4, 1, 0, 1}); }, kRleBroken},
        {"RleAbsoluteRunPastRowEnd", [] { return RleWith({0, 5, 1, 2, 1, 2, 1, 0, 0, 1}); }, kRleBroken},
        {"RleJumpPastTop", [] { return RleWith({0, 2, 0, 2, 1, 1, 0, 1}); }, kRleBroken},
        {"RleJumpPastRowEnd", [] { return RleWith({0, 2, 5, 0, 0, 1}); }, kRleBroken},
        {"RleJumpCut", [] { return RleWith({0, 2, 1}); }, kRleBroken},
        {"Huge100000Squared", [] { return With(With(Good24(), off::kWidth, 100000, 4), off::kHeight, 100000, 4); },
         kHuge},
        {"OverPixelLimit", [] { return With(With(Good24(), off::kWidth, 20000, 4), off::kHeight, 20000, 4); },
         "the picture is 20000x20000 (400000000 pixels), over the limit of 100000000 pixels"},
        {"HugeTopDown", [] { return With(With(Good24(), off::kWidth, 100000, 4), off::kHeight, uint32_t(-100000), 4); },
         kHuge},
        {"NegativeWidth", [] { return With(Good24(), off::kWidth, uint32_t(-9), 4); }, "the width is negative (-9)"},
        {"MostNegativeHeight", [] { return With(Good24(), off::kHeight, 0x80000000u, 4); },
         "the height -2147483648 gives no number of rows"},
        {"WiderThanData", [] { return With(Good24(), off::kWidth, 10, 4); }, kDataCut},
        {"TallerThanData", [] { return With(Good24(), off::kHeight, 4, 4); }, kDataCut},
        {"PixelOffsetZero", [] { return With(Good24(), off::kPixelOffset, 0, 4); },
         "the pixel data starts inside the headers or the palette"},
        {"PixelOffsetInHeader", [] { return With(Good24(), off::kPixelOffset, 20, 4); },
         "the pixel data starts inside the headers or the palette"},
        {"PixelOffsetInPalette", [] { Bytes b = Good8(); return With(b, off::kPixelOffset, DataStart(b) - 4, 4); },
         "the pixel data starts inside the headers or the palette"},
        {"PixelOffsetPastEnd", [] { Bytes b = Good24(); return With(b, off::kPixelOffset, b.size() + 100, 4); },
         "the pixel data starts past the end of the file"},
        {"PixelOffsetHuge", [] { return With(Good24(), off::kPixelOffset, 0xFFFFFFF0u, 4); },
         "the pixel data starts past the end of the file"},
        {"InfoHeaderSize52", [] { return With(Good24(), off::kInfoSize, 52, 4); },
         "the info header's size is 52 bytes, not 12, 40, 64, 108 or 124"},
        {"InfoHeaderSizeHuge", [] { return With(Good24(), off::kInfoSize, 0x7FFFFFFF, 4); },
         "the info header's size is 2147483647 bytes, not 12, 40, 64, 108 or 124"},
        {"InfoHeaderSize0", [] { return With(Good24(), off::kInfoSize, 0, 4); },
         "the info header's size is 0 bytes, not 12, 40, 64, 108 or 124"},
        {"BitCount7", [] { return With(Good24(), off::kBitCount, 7, 2); },
         "the header gives 7 bits a pixel, not 1, 4, 8, 16, 24 or 32"},
        {"BitCount0", [] { return With(Good24(), off::kBitCount, 0, 2); },
         "the header gives 0 bits a pixel, not 1, 4, 8, 16, 24 or 32"},
        {"BitCount15", [] { return With(Good24(), off::kBitCount, 15, 2); },
         "the header gives 15 bits a pixel, not 1, 4, 8, 16, 24 or 32"},
        {"TwoPlanes", [] { return With(Good24(), off::kPlanes, 2, 2); }, "the header gives 2 colour planes, not 1"},
        {"ZeroPlanes", [] { return With(Good24(), off::kPlanes, 0, 2); }, "the header gives 0 colour planes, not 1"},
        {"JpegCompression", [] { return With(Good24(), off::kCompression, 4, 4); },
         "the compression method 4 is none of 0 (none), 1 (RLE8), 2 (RLE4) and 3 (bit fields)"},
        {"PngCompression", [] { return With(Good24(), off::kCompression, 5, 4); },
         "the compression method 5 is none of 0 (none), 1 (RLE8), 2 (RLE4) and 3 (bit fields)"},
        {"Compression7", [] { return With(Good24(), off::kCompression, 7, 4); },
         "the compression method 7 is none of 0 (none), 1 (RLE8), 2 (RLE4) and 3 (bit fields)"},
        {"Rle8On24Bits", [] { return With(Good24(), off::kCompression, 1, 4); },
         "RLE8 compression needs 8 bits a pixel, not 24"},
        {"Rle4On8Bits", [] { return With(GoodRle8(), off::kCompression, 2, 4); },
         "RLE4 compression needs 4 bits a pixel, not 8"},
        {"BitfieldsOn24Bits", [] { return With(Good24(), off::kCompression, 3, 4); },
         "bit-field compression needs 16 or 32 bits a pixel, not 24"},
        {"ColoursUsed300", [] { return With(Good8(), off::kColoursUsed, 300, 4); },
         "the header gives 300 palette colours, more than 256"},
        {"ColoursUsedNegative", [] { return With(Good8(), off::kColoursUsed, 0xFFFFFFFFu, 4); },
         "the header gives 4294967295 palette colours, more than 256"},
        {"MaskWithGap", [] { return With(Good565(), 54, 0xD800, 4); },
         "the red mask 0x0000D800 is not one run of bits"},
        {"MasksOverlap", [] { return With(Good565(), 58, 0xF800, 4); },
         "the colour masks overlap (red 0x0000F800, green 0x0000F800, blue 0x0000001F)"},
        {"MaskOver16Bits", [] { return With(Good565(), 62, 0x1F0000, 4); },
         "a colour mask reaches past the 16 bits of a pixel"},
        {"MaskOf9Bits", [] { return With(With(Good565(), 54, 0xFF80, 4), 58, 0x0060, 4); },
         "the red mask 0x0000FF80 has more than 8 bits"},
        {"V5HeaderCutShort", [] { return Truncated(EncodeBmp(ManyColours(), {.infoHeaderSize = 124}), 14 + 100); },
         "the file ends inside the 124-byte info header"},
    };
    return cases;
}

// The parameter is an index into DamagedCases(), not the case itself.
class DamagedBmp : public PictureFiles, public ::testing::WithParamInterface<size_t> {};

TEST_P(DamagedBmp, IsNotAValidBitmapAndSaysWhy) {
    const DamagedCase& c = DamagedCases()[GetParam()];
    const std::string path = Write("damaged.bmp", c.bytes());
    const std::string expected = std::string(kInvalid) + ": " + c.reason;
    EXPECT_EQ(ReasonOf([&] { LoadBitmapFile(path); }), expected);
    EXPECT_EQ(ReasonOf([&] { LoadPictureFile(path); }), expected);
}

// The range stops before its upper bound, which is the size of the list, so a case added to the
// list is run without a change here.
INSTANTIATE_TEST_SUITE_P(Files, DamagedBmp, ::testing::Range<size_t>(0, DamagedCases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) { return DamagedCases()[info.param].name; });

// The system's error number behind an EFOpenError, its text, and the
// message ("Cannot open file PATH"); -1 and "" when none is raised.
struct TOpenFailure {
    // -1 means that no open error came, because 0 is a real outcome: an open error raised without
    // a failed system call carries code 0.
    int Code = -1;
    std::string Reason, Message;
    // EXPECT_EQ needs the comparison, which covers code, reason and message together, and prints
    // both sides with the operator below when they differ.
    friend bool operator==(const TOpenFailure&, const TOpenFailure&) = default;
    friend std::ostream& operator<<(std::ostream& os, const TOpenFailure& f) {
        return os << f.Code << " \"" << f.Reason << "\" \"" << f.Message << '"';
    }
};
// An exception of another type keeps code -1 and puts its text in the message, so it equals
// neither an expected failure nor the value for no failure.
TOpenFailure OpenFailureOf(const std::function<void()>& work) {
    try {
        work();
    } catch (const EFOpenError& e) {
        return {e.ErrorCode(), e.Reason(), e.what()};
    } catch (const std::exception& e) {
        return {-1, "", std::string("other error: ") + e.what()};
    }
    return {};
}

TEST_F(PictureFiles, MissingOrUnopenableFileCannotBeOpened) {
    const std::string missing = Path("no such file.bmp");
    const TOpenFailure noFile{ENOENT, "No such file or directory", "Cannot open file " + missing};
    EXPECT_EQ(OpenFailureOf([&] { LoadBitmapFile(missing); }), noFile);
    EXPECT_EQ(OpenFailureOf([&] { LoadPictureFile(missing); }), noFile);
    // A folder with a bitmap's name. On Linux a folder can be opened for reading and fails at the
    // first read, yet the loaders must report it as a file that cannot be opened.
    const std::string folder = Path("folder.bmp");
    QDir(QString::fromStdString(Path(""))).mkdir("folder.bmp");
    const TOpenFailure isFolder{EISDIR, "Is a directory", "Cannot open file " + folder};
    EXPECT_EQ(OpenFailureOf([&] { LoadBitmapFile(folder); }), isFolder);
    EXPECT_EQ(OpenFailureOf([&] { LoadPictureFile(folder); }), isFolder);
}

// ---------------------------------------------------------------------------
// Other picture formats, chosen by content.

TEST_F(PictureFiles, PicturesOfOtherFormatsLoadByContent) {
    const TBitmap picture = ManyColours();
    SaveBitmapPng(picture, Path("picture.png"));
    EXPECT_EQ(LoadPictureFile(Path("picture.png")), picture);
    // The names lie in both directions, a PNG called .bmp and a bitmap called .png, and both must
    // still load.
    std::filesystem::copy_file(Path("picture.png"), Path("png-named.bmp"));
    EXPECT_EQ(LoadPictureFile(Path("png-named.bmp")), picture);
    WriteBytes(Path("bmp-named.png"), EncodeBmp(picture, {}));
    EXPECT_EQ(LoadPictureFile(Path("bmp-named.png")), picture);
    // Content that is no picture is refused for what it is, whatever its name.
    const std::string notAPicture = std::string(kInvalid) + ": not a picture format this program reads";
    for (const Bytes& bytes : {Bytes{}, Text("hello world, not a picture\n")}) {
        EXPECT_EQ(ReasonOf([&] { LoadPictureFile(Write("text.bmp", bytes)); }), notAPicture);
        EXPECT_EQ(ReasonOf([&] { LoadPictureFile(Write("text.png", bytes)); }), notAPicture);
    }
    // The bitmap reader alone reads bitmaps only.
    EXPECT_EQ(ReasonOf([&] { LoadBitmapFile(Path("png-named.bmp")); }),
              std::string(kInvalid) + ": the file does not start with the bitmap mark BM");

    const auto formats = SupportedPictureFormats();
    for (const char* format : {"tiff", "gif"}) {
        if (std::find(formats.begin(), formats.end(), format) == formats.end()) continue;
        // Eight colours fit a GIF's palette and both formats keep pixels without loss, so the
        // picture can be compared exactly.
        const QImage image = BitmapToImage(picture);
        const std::string path = Path(std::string("picture.") + format);
        // Qt may read a format it cannot write, in which case write returns false and there is no
        // file to test.
        if (!QImageWriter(QString::fromStdString(path), format).write(image)) continue;  // no writer for it
        EXPECT_EQ(LoadPictureFile(path), picture) << format;
    }
}

// The PNG checksum, for a header that claims a huge picture.
uint32_t Crc32(const uint8_t* data, size_t n) {
    // The CRC-32 that PNG uses, one bit at a time with the reflected polynomial. The register
    // starts as all ones and is inverted at the end. 0u - (crc & 1) is all ones when the lowest
    // bit is set and zero otherwise, so the polynomial is applied without a branch.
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
    // 100000 is 0x000186A0, written as 00 01 86 A0 with the highest byte first.
    for (size_t at : {size_t{16}, size_t{20}})
        for (int i = 0; i < 4; ++i) huge[at + static_cast<size_t>(i)] = static_cast<uint8_t>(100000u >> (24 - 8 * i));
    // A chunk's checksum covers its type and data but not its length: 4 + 13 bytes from offset 12
    // on. It is renewed so that the header is sound and the size it claims is what the loader has
    // to judge.
    const uint32_t crc = Crc32(huge.data() + 12, 17);
    for (int i = 0; i < 4; ++i) huge[29 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (24 - 8 * i));

    // Just the message is compared here, not the reason. The SVG is a well-formed drawing of 9 x
    // 9, refused because vector pictures are not among the supported formats.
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

void AppendBe32(Bytes& out, uint32_t v) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A PNG chunk with its length and checksum.
void AppendChunk(Bytes& out, const char* type, const Bytes& data) {
    AppendBe32(out, static_cast<uint32_t>(data.size()));
    // Taken after the length has been written, because the checksum covers the type and the data
    // only.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    AppendBe32(out, Crc32(out.data() + start, out.size() - start));
}

// A 1-bit grey PNG claiming width x height with one tiny deflate block.
Bytes PngClaiming(uint32_t width, uint32_t height) {
    // The file comes to 66 bytes whatever size it claims: 8 of signature, 25 for IHDR, 21 for IDAT
    // and 12 for IEND. The checksums are right, so the claimed size is what stands out.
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
    // The final 2 matches the two stream bytes added below. Since the palette is all black, the
    // pixels the stream leaves out must read as black. One colour makes a file of 60 bytes, 256
    // make one of 1080.
    Bytes b = testing::EncodeBmpHeaders(w, h, {.bits = 8, .compression = BmpCompression::Rle8},
                                        std::vector<TColor>(colours, clBlack), 2);
    b.push_back(0);
    b.push_back(1);  // end of bitmap
    return b;
}

// The bytes of a picture Qt writes in the format, optionally changed.
Bytes Encoded(const QImage& image, const char* format) {
    // The result is empty when Qt has no writer for the format.
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return Bytes(data.begin(), data.end());
}

QImage NoiseImage(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    // The seed is fixed and unsigned arithmetic wraps in a defined way, so each run makes the same
    // pixels. Noise compresses badly, which keeps the encoded files long enough that a cut falls
    // among the pixel data. The shift by 8 drops the low bits, the least random ones of such a
    // generator.
    uint32_t state = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            state = state * 1103515245u + 12345u;
            image.setPixel(x, y, state >> 8);
        }
    return image;
}

// A small JPEG whose frame header claims 9000 x 9000 and whose scan stops
// after two bytes.
Bytes JpegWithStubScan() {
    Bytes jpeg = Encoded(NoiseImage(16, 16), "jpeg");
    // The bound of i + 9 keeps the furthest byte touched, i + 8, inside the file. After the two
    // marker bytes come two of length and one of precision, so the height is at i + 5 and the
    // width at i + 7. 9000 is 0x2328 and is stored as 23 28.
    for (size_t i = 0; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {  // start of frame: length, precision, height, width
            for (size_t at : {i + 5, i + 7}) {
                jpeg[at] = 9000 >> 8;
                jpeg[at + 1] = 9000 & 0xFF;
            }
        }
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) {  // start of scan: keep its header and two bytes
            // The length counts its own two bytes but not the marker, so the header ends at i + 2
            // + length. For three colour components the length is 12, and the file is cut at i +
            // 16.
            jpeg.resize(i + 2 + (jpeg[i + 2] << 8 | jpeg[i + 3]) + 2);
            break;
        }
    }
    return jpeg;
}

TEST_F(PictureFiles, FewBytesClaimingAHugePictureAreRefusedBeforeDecoding) {
    const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 0x10, 0x27, 0x40, 0x1F, 0x80, 0, 0,  // 10000 x 8000
                       0, 0, 0, 0xFF, 0xFF, 0xFF,                                       // two colours
                       0x2C, 0, 0, 0, 0, 0x10, 0x27, 0x40, 0x1F, 0,                     // one frame, all of it
                       2, 2, 0x4C, 0x01, 0, 0x3B};
    // The claimed sizes run from 80 to 100 million pixels, none above the default limit of
    // 100000000. The refusal thus has to come from comparing the size with the few bytes there
    // are, not from the limit.
    const std::vector<std::pair<std::string, Bytes>> bombs = {
        {"rle8.bmp", RleEndingAtOnce(9000, 9000, 1)},
        {"screen.gif", gif},
        {"bits.xbm", Text("#define b_width 9000\n#define b_height 9000\nstatic char b_bits[] = {\n0x00 };\n")},
        {"stub.jpg", JpegWithStubScan()},
        {"one-bit.png", PngClaiming(10000, 10000)},
    };
    const auto formats = SupportedPictureFormats();
    for (const auto& [name, bytes] : bombs) {
        // The suffix doubles as the name looked up in the list of formats. BMP and JPEG are tested
        // without the lookup.
        const std::string format = name.substr(name.find('.') + 1);
        if (format != "bmp" && format != "jpg" &&
            std::find(formats.begin(), formats.end(), format) == formats.end())
            continue;  // no decoder for it here
        SCOPED_TRACE(name + " (" + std::to_string(bytes.size()) + " bytes)");
        EXPECT_LE(bytes.size(), 1024u);
        const std::string reason = ReasonOf([&] { LoadPictureFile(Write(name, bytes)); });
        // rfind with position 0 looks at the start of the string alone, so this is a test for the
        // prefix.
        EXPECT_EQ(reason.rfind(std::string(kInvalid) + ": ", 0), 0u) << reason;
        EXPECT_NE(reason.find("bytes cannot hold a picture of"), std::string::npos) << reason;
    }
}

TEST_F(PictureFiles, StreamsThatEndBeforeThePictureAreRefused) {
    // Both noise pictures are cut at two thirds of their length, behind sound headers, so the loss
    // shows up while the pixels are decoded.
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
        // Any reason will do, as long as the file is refused as an invalid picture.
        EXPECT_EQ(reason.rfind(kInvalid, 0), 0u) << reason;
    }
    // An end code a little before the end is sound: the rest is entry 0.
    const TBitmap small = LoadPictureFile(Write("small.bmp", RleEndingAtOnce(100, 100, 1)));
    // 10000 pixels without a code are accepted, while the two million of early-end.bmp are not.
    // The width shows that the size still comes from the header.
    EXPECT_EQ(small.Width(), 100);
    EXPECT_TRUE(std::all_of(small.Pixels().begin(), small.Pixels().end(), [](TColor c) { return c == clBlack; }));
}

TEST_F(PictureFiles, PixelLimitNamesTheSizeAndTheLimit) {
    const std::string path = Write("many.bmp", EncodeBmp(ManyColours(), {}));
    // 9 x 3 is 27 pixels, so a limit of 27 lets the picture through and 26 does not: the limit
    // itself is still allowed.
    EXPECT_EQ(LoadPictureFile(path, {.MaxPixels = 27}), ManyColours());
    for (const auto& load : std::vector<std::function<void()>>{[&] { LoadBitmapFile(path, {.MaxPixels = 26}); },
                                                             [&] { LoadPictureFile(path, {.MaxPixels = 26}); }})
        EXPECT_EQ(ReasonOf(load), std::string(kInvalid) + ": the picture is 9x3 (27 pixels), over the limit of 26 pixels");
    // The PNG takes another decoder, but the size and the limit must be reported in the same words
    // as for a bitmap.
    const std::string png = Write("many.png", Encoded(NoiseImage(9, 3), "png"));
    EXPECT_EQ(ReasonOf([&] { LoadPictureFile(png, {.MaxPixels = 26}); }),
              std::string(kInvalid) + ": the picture is 9x3 (27 pixels), over the limit of 26 pixels");
}

void AppendLe16(Bytes& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
// Low half first: 30000 is 0x7530 and is written as 30 75 00 00.
void AppendLe32(Bytes& out, uint32_t v) {
    AppendLe16(out, v & 0xFFFF);
    AppendLe16(out, v >> 16);
}

// An ICO (type 1) or CUR (type 2) file whose entries hold these pictures
// (PNG files, or bitmaps without their file header), each listed in the
// directory as 256 x 256.
Bytes IconHolding(uint16_t type, const std::vector<Bytes>& pictures) {
    Bytes b;
    for (uint32_t v : {0u, uint32_t{type}, static_cast<uint32_t>(pictures.size())}) AppendLe16(b, v);
    // The pictures follow the 6-byte header and one 16-byte entry for each, so with two pictures
    // the first starts at 38. The offset then grows by the size of every picture listed.
    size_t offset = 6 + 16 * pictures.size();
    for (const Bytes& picture : pictures) {
        for (uint8_t v : {0, 0, 0, 0}) b.push_back(v);  // 256 x 256, no palette
        // In an icon these two fields are the colour planes and the bits a pixel; a cursor keeps
        // its hotspot there, which makes it 1, 32 in the files of type 2.
        AppendLe16(b, 1);
        AppendLe16(b, 32);
        AppendLe32(b, static_cast<uint32_t>(picture.size()));
        AppendLe32(b, static_cast<uint32_t>(offset));
        offset += picture.size();
    }
    for (const Bytes& picture : pictures) b.insert(b.end(), picture.begin(), picture.end());
    return b;
}

// An ICNS file of one element of each type holding its PNG picture.
Bytes IcnsHolding(const std::vector<std::pair<std::string, Bytes>>& elements) {
    // The elements are put together first because the file's header needs their total size. Both
    // lengths, the element's and the file's, include their own 8 bytes of type and length, hence
    // the 8 added each time.
    Bytes elementBytes;
    for (const auto& [type, png] : elements) {
        elementBytes.insert(elementBytes.end(), type.begin(), type.end());
        AppendBe32(elementBytes, static_cast<uint32_t>(8 + png.size()));
        elementBytes.insert(elementBytes.end(), png.begin(), png.end());
    }
    Bytes icns = Text("icns");
    AppendBe32(icns, static_cast<uint32_t>(8 + elementBytes.size()));
    icns.insert(icns.end(), elementBytes.begin(), elementBytes.end());
    return icns;
}

// An MNG stream of an 8 x 8 frame holding these chunks (a PNG picture's
// chunks, or MNG's own).
Bytes MngHolding(const std::vector<std::pair<std::string, Bytes>>& chunks) {
    Bytes mng = {0x8A, 'M', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes mhdr;
    // Frame, ticks a second, layers, frames, play time, profile.
    for (uint32_t v : {8u, 8u, 1u, 0u, 0u, 0u, 1u}) AppendBe32(mhdr, v);
    AppendChunk(mng, "MHDR", mhdr);
    // AppendChunk copies exactly four characters of the type and computes the checksum anew, so
    // chunks can be moved here without the one they had.
    for (const auto& [type, data] : chunks) AppendChunk(mng, type.c_str(), data);
    AppendChunk(mng, "MEND", {});
    return mng;
}

// The chunks of a PNG file, without its signature.
std::vector<std::pair<std::string, Bytes>> PngChunks(const Bytes& png) {
    std::vector<std::pair<std::string, Bytes>> chunks;
    // 12 bytes are the smallest chunk: length, type and checksum without data. The input has to be
    // a well-formed PNG, as the lengths are followed without a check against the end. A file from
    // PngClaiming gives three chunks: IHDR, IDAT and IEND.
    for (auto at = png.begin() + 8; png.end() - at >= 12;) {
        // The leading bytes are widened before the shift, so a length with its highest bit set
        // does not overflow an int.
        const size_t length = size_t{at[0]} << 24 | size_t{at[1]} << 16 | size_t{at[2]} << 8 | at[3];
        const auto data = at + 8, end = data + static_cast<std::ptrdiff_t>(length);
        chunks.emplace_back(std::string(at + 4, data), Bytes(data, end));
        at = end + 4;
    }
    return chunks;
}

// A bitmap info header (for an icon entry) claiming width x height, the
// height counting the colour and the mask rows.
Bytes DibHeaderClaiming(uint32_t width, uint32_t height) {
    Bytes b;
    for (uint32_t v : {40u, width, height}) AppendLe32(b, v);
    AppendLe16(b, 1);
    AppendLe16(b, 32);
    // 16 bytes are written so far; the rest of the 40 is zero, which includes the compression
    // field and so means uncompressed. A claim of 30000 x 60000 stands for a picture of 30000 x
    // 30000, as half of the rows belong to the mask.
    b.resize(40, 0);
    return b;
}

// Headers of every format whose decoder would allocate a canvas before it
// announces its size, claiming more pixels than the limit, for the file's
// own picture or for one it holds (an icon's entry, a picture inside an MNG
// stream under an 8 x 8 frame): refused from the header, naming the size
// and the limit (a limit small enough that a canvas made first would fail
// on its own, without either). Sizes no integer product holds, or negative
// ones, are called what they are.
TEST_F(PictureFiles, HeadersClaimingMoreThanTheLimitNameTheSizeAndTheLimit) {
    const TPictureLimits limits{.MaxPixels = 1'000'000};
    const Bytes bigPng = PngClaiming(30000, 30000);
    Bytes mng = {0x8A, 'M', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes mhdr;
    for (uint32_t v : {30000u, 30000u, 1u, 0u, 0u, 0u, 1u}) AppendBe32(mhdr, v);
    AppendChunk(mng, "MHDR", mhdr);
    AppendChunk(mng, "MEND", {});
    // Sides whose product wraps a signed 64-bit integer to below zero.
    const Bytes widestPng = PngClaiming(0xFFFFFFFFu, 0xFFFFFFFFu);
    Bytes jhdr;  // a JNG picture: width, height, then its colour and compression fields
    AppendBe32(jhdr, 30000);
    AppendBe32(jhdr, 30000);
    for (uint8_t v : {10, 8, 8, 0, 0, 0, 0, 0}) jhdr.push_back(v);
    Bytes magn = {0, 0, 0, 0, 1};  // objects 0 to 0, replicated 5000 times each way
    // Two 16-bit factors written as one 32-bit number, the first in the high half. Enlarged 5000
    // times, the 8 x 8 picture becomes 40000 x 40000, the size the refusal must name.
    AppendBe32(magn, 5000u << 16 | 5000u);
    // 35 bytes: a 65535 x 2900 canvas holding a 1 x 1 frame.
    const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0x54, 0x0B, 0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF,
                       0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4C, 0x01, 0, 0x3B};
    const std::string big = "the picture is 30000x30000 (900000000 pixels), over the limit of 1000000 pixels";
    // For sizes whose product cannot be given. 0xFFFFFFFF squared is 2^64 - 2^33 + 1, which a
    // signed 64-bit integer shows as -8589934591; a plain comparison with the limit would let that
    // pass.
    const std::string absurd = "the header's size is over the limit of 1000000 pixels";
    // The icon with one sound and one absurd picture comes in both orders, so looking at the first
    // or the last entry alone is not enough. The two negative XPM sides multiply to a positive
    // 2^62, so the sign has to be looked at before the product. The PPM and PGM headers spread
    // their numbers over lines and a comment, as the format allows.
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
        {"huge.pbm", Text("P4\n9999999999999 9999999999999\n"), absurd},
        {"huge.xpm", Text("/* XPM */\nstatic char *x[] = {\n\"9000000000000000000 2 1 1\",\n\"a c #000000\"};\n"),
         absurd},
        {"negative.xpm", Text("/* XPM */\nstatic char *x[] = {\n\"-2147483648 -2147483648 1 1\",\n\"a c #000000\"};\n"),
         "the header's size -2147483648x-2147483648 is negative"},
        {"big.xpm", Text("/* XPM */\nstatic char *x[] = {\n\"30000 30000 1 1\",\n\"a c #000000\",\n\"aaaa\"};\n"), big},
        {"big.ico", IconHolding(1, {bigPng}), big},
        {"big.cur", IconHolding(2, {bigPng}), big},
        {"bitmap.ico", IconHolding(1, {DibHeaderClaiming(30000, 60000)}), big},
        {"widest.ico", IconHolding(1, {PngBytes(), widestPng}), absurd},
        {"widest-first.ico", IconHolding(1, {widestPng, PngBytes()}), absurd},
        {"big.icns", IcnsHolding({{"ic10", bigPng}}), big},
        {"widest.icns", IcnsHolding({{"ic07", PngBytes()}, {"ic10", widestPng}}), absurd},
        {"big.mng", mng, big},
        {"embedded-png.mng", MngHolding(PngChunks(bigPng)), big},
        {"embedded-jng.mng", MngHolding({{"JHDR", jhdr}, {"IEND", {}}}), big},
        {"magnified.mng", MngHolding([&] {
             auto chunks = PngChunks(PngClaiming(8, 8));
             // The magnification goes in front of the chunks of the picture it enlarges.
             chunks.insert(chunks.begin(), {"MAGN", magn});
             return chunks;
         }()),
         "the picture is 40000x40000 (1600000000 pixels), over the limit of 1000000 pixels"},
    };
    const auto formats = SupportedPictureFormats();
    for (const auto& c : cases) {
        const std::string format = c.name.substr(c.name.find('.') + 1);
        if (std::find(formats.begin(), formats.end(), format) == formats.end()) continue;  // no decoder for it here
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReasonOf([&] { LoadPictureFile(Write(c.name, c.bytes), limits); }),
                  std::string(kInvalid) + ": " + c.reason);
    }
}

// A refusal says what the decoder said, on one line.
TEST_F(PictureFiles, DecoderRefusalsGiveTheDecodersReason) {
    const Bytes png = Encoded(NoiseImage(40, 30), "png");
    Bytes flipped = png;
    // The first 60 and the last 20 bytes stay as encoded, so the header still reads well and the
    // fault appears during decoding.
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
        // Only the beginning is compared, because the rest is the decoding library's own wording.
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
    // The first four bytes, 00 00 02 00, are also how a cursor file of type 2 begins. These 12
    // bytes, the two sizes, the depth and the row order make up the 18-byte header.
    Bytes tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // true colour, no palette, origin 0, 0
    AppendLe16(tga, static_cast<uint32_t>(picture.Width()));
    AppendLe16(tga, static_cast<uint32_t>(picture.Height()));
    tga.push_back(24);
    tga.push_back(0x20);  // rows top to bottom
    for (int32_t y = 0; y < picture.Height(); ++y)
        for (int32_t x = 0; x < picture.Width(); ++x) {
            const TColor c = picture.Pixel(x, y);
            // TColor keeps blue in bits 16 to 23 and red lowest, so shifting by 16, 8 and 0 gives
            // the order TGA stores.
            for (int shift : {16, 8, 0}) tga.push_back(static_cast<uint8_t>(c >> shift));  // blue, green, red
        }
    // The optional footer of 26 bytes: two empty 32-bit offsets, the 17 characters of the mark and
    // a closing zero.
    for (int i = 0; i < 8; ++i) tga.push_back(0);
    const Bytes footer = Text("TRUEVISION-XFILE.");
    tga.insert(tga.end(), footer.begin(), footer.end());
    tga.push_back(0);
    EXPECT_EQ(LoadPictureFile(Write("picture.tga", tga)), picture);
    // The suffix must be recognised in capitals as well.
    EXPECT_EQ(LoadPictureFile(Write("PICTURE.TGA", tga)), picture);
    EXPECT_NE(ReasonOf([&] { LoadPictureFile(Write("picture.dat", tga)); }), "");
}

TEST(PictureFormats, ListIsLowerCaseAndHoldsTheCommonRasterFormats) {
    const auto formats = SupportedPictureFormats();
    for (const char* expected : {"bmp", "png", "jpg"})
        EXPECT_NE(std::find(formats.begin(), formats.end(), expected), formats.end()) << expected;
    // SVG must stay out of the list even where Qt has a decoder for it.
    EXPECT_EQ(std::find(formats.begin(), formats.end(), "svg"), formats.end());
    for (const std::string& f : formats) {
        // The other tests look formats up by a lower-case suffix, so a name in capitals would make
        // them skip it silently. The character is taken as unsigned because isupper is not defined
        // for negative values.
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
    full.SetPixel(0, 0, 0x00010203);
    full.SetPixel(2, 1, 0x00FEFDFC);
    SaveBitmapPng(full, Path("full.png"));
    EXPECT_EQ(LoadPictureFile(Path("full.png")), full);
    SaveBitmapBmp24(full, Path("full.bmp"));
    EXPECT_EQ(LoadBitmapFile(Path("full.bmp")), full);
    // Exactly the four saved files may be there, so a helper file left behind by a save would fail
    // the test.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"full.bmp", "full.png", "out.bmp", "out.png"}));
}

TEST_F(PictureFiles, Bmp24LayoutIsBottomUpWithPaddedRows) {
    TBitmap picture(1, 2);
    picture.SetPixel(0, 0, RGBColor(0x30, 0x20, 0x10));  // top
    picture.SetPixel(0, 1, RGBColor(0x03, 0x02, 0x01));  // bottom, stored first
    SaveBitmapBmp24(picture, Path("tiny.bmp"));
    const Bytes bytes = ReadBytes(Path("tiny.bmp"));
    // One pixel takes three bytes, padded to four; two rows make 8 bytes after the 54 of the
    // headers, 62 in all.
    ASSERT_EQ(bytes.size(), 54u + 8u);
    EXPECT_EQ(testing::GetLe32(bytes, off::kFileSize), 62u);
    EXPECT_EQ(testing::GetLe32(bytes, off::kPixelOffset), 54u);
    EXPECT_EQ(testing::GetLe32(bytes, off::kInfoSize), 40u);
    EXPECT_EQ(testing::GetLe32(bytes, off::kWidth), 1u);
    EXPECT_EQ(testing::GetLe32(bytes, off::kHeight), 2u);
    EXPECT_EQ(bytes[off::kBitCount], 24);
    // The bottom row comes first, and within a pixel the order is blue, green, red: RGBColor(0x03,
    // 0x02, 0x01) is stored as 01 02 03 and one zero of padding.
    EXPECT_EQ(Bytes(bytes.begin() + 54, bytes.end()), (Bytes{0x01, 0x02, 0x03, 0, 0x10, 0x20, 0x30, 0}));
}

TEST_F(PictureFiles, SavingReplacesAnExistingFile) {
    // The old content is far longer than the 70 bytes of a 2 x 2 bitmap, and none of it may show
    // in the loaded picture.
    WriteBytes(Path("out.bmp"), Bytes(5000, 0x11));
    SaveBitmapBmp24(TBitmap(2, 2), Path("out.bmp"));
    EXPECT_EQ(LoadBitmapFile(Path("out.bmp")), TBitmap(2, 2));
    EXPECT_EQ(Entries(), std::vector<std::string>{"out.bmp"});
}

TEST_F(PictureFiles, FailedSaveRaisesOpenErrorAndLeavesNoFile) {
    // Saving does not create the missing folder; the final list of entries confirms that too.
    const std::string inMissingFolder = Path("missing/out.bmp");
    EXPECT_EQ(OpenFailureOf([&] { SaveBitmapBmp24(TBitmap(2, 2), inMissingFolder); }),
              (TOpenFailure{ENOENT, "No such file or directory", "Cannot open file " + inMissingFolder}));
    EXPECT_EQ(OpenFailureOf([&] { SaveBitmapPng(TBitmap(2, 2), Path("missing/out.png")); }),
              (TOpenFailure{ENOENT, "No such file or directory", "Cannot open file " + Path("missing/out.png")}));

    QDir(QString::fromStdString(Path(""))).mkdir("folder");
    EXPECT_EQ(OpenFailureOf([&] { SaveBitmapBmp24(TBitmap(2, 2), Path("folder")); }),
              (TOpenFailure{EISDIR, "Is a directory", "Cannot open file " + Path("folder")}));

    // A picture without pixels cannot be a PNG (no system call failed);
    // the old file stays as it was.
    WriteBytes(Path("old.png"), Bytes{1, 2, 3});
    // The refusal has to come before the target is touched, since the three old bytes are read
    // back below. Code 0 tells it apart from a failure reported by the system.
    EXPECT_EQ(OpenFailureOf([&] { SaveBitmapPng(TBitmap(0, 3), Path("old.png")); }),
              (TOpenFailure{0, "a picture with no pixels cannot be written as PNG", "Cannot open file " + Path("old.png")}));
    EXPECT_EQ(ReadBytes(Path("old.png")), (Bytes{1, 2, 3}));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"folder", "old.png"}));
}

}  // namespace
}  // namespace shapetrace
