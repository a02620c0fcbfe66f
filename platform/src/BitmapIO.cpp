#include "shapetrace/BitmapIO.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <limits>

#include "shapetrace/BitmapImage.h"
#include "shapetrace/Errors.h"
#include "shapetrace/MessageCapture.h"
#include "shapetrace/ReadFile.h"
#include "shapetrace/TemporaryFile.h"
#include "DeclaredSize.h"
#include "ImagePlugins.h"

namespace shapetrace {

namespace {

[[noreturn]] void Invalid(std::string reason) { throw EInvalidGraphic::Bitmap(std::move(reason)); }

std::string SizeText(long long width, long long height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

// Refuses a declared size before any pixel memory is allocated: negative,
// beyond the caller's budget, or more than the file's bytes could hold in
// any sound encoding (a few bytes claiming a huge picture).
void CheckDeclaredSize(long long width, long long height, uint64_t fileSize, const TPictureLimits& limits) {
    if (width < 0 || height < 0)
        Invalid("the header's size " + SizeText(width, height) + " is negative");
    const std::string limit = std::to_string(limits.MaxPixels) + " pixels";
    long long pixels = 0;
    // A side beyond any decoder's reach, or sides whose product no integer
    // holds, is not worth echoing: such numbers say only that the header
    // is wrong.
    if (std::max(width, height) > std::numeric_limits<int32_t>::max() ||
        __builtin_mul_overflow(width, height, &pixels))
        Invalid("the header's size is over the limit of " + limit);
    if (pixels > limits.MaxPixels)
        Invalid("the picture is " + SizeText(width, height) + " (" + std::to_string(pixels) +
                " pixels), over the limit of " + limit);
    if (pixels > kFreePixels && static_cast<uint64_t>(pixels) / kPixelsPerByte > fileSize)
        Invalid(std::to_string(fileSize) + " bytes cannot hold a picture of " + SizeText(width, height) + " pixels");
}

// Qt's decoders refuse images above its allocation limit; make it the
// largest picture the limits admit, at 8 bytes a pixel, for the decoders
// that do not announce their size before they allocate.
void SetQtAllocationLimit(const TPictureLimits& limits) {
    const long long pixels = std::clamp<long long>(limits.MaxPixels, 1, kMaxPicturePixels * 16);
    QImageReader::setAllocationLimit(static_cast<int>(pixels * 8 / (1024 * 1024) + 1));
}

// A decoder said its data ended before the picture did.
bool SaidEarlyEnd(const std::vector<std::string>& messages) {
    for (const std::string& m : messages) {
        const QString text = QString::fromStdString(m).toLower();
        for (const char* sign : {"premature end", "not enough image data", "unexpected end", "read error",
                                 "truncated", "ran out of data", "incomplete"})
            if (text.contains(QLatin1String(sign))) return true;
    }
    return false;
}

// The format of a file by its content; a .tga file, whose content has no
// mark of its own (its first bytes may pass for a cursor's), by its name
// when the content names no other format or only a cursor or icon.
QByteArray PictureFormat(QIODevice& file, const std::string& path) {
    QByteArray format = QImageReader::imageFormat(&file).toLower();
    const size_t dot = path.rfind('.');
    const bool tgaName = dot != std::string::npos && QByteArray::fromStdString(path.substr(dot + 1)).toLower() == "tga";
    if (tgaName && (format.isEmpty() || format == "cur" || format == "ico") &&
        QImageReader::supportedImageFormats().contains("tga"))
        format = "tga";
    return format;
}

// Why a decoder gave no picture, in one line: its last message (an error
// comes after the warnings before it), else the reader's own reason.
std::string DecoderReason(const std::vector<std::string>& messages, const std::string& readerReason,
                          const TPictureLimits& limits) {
    for (const std::string& m : messages)
        if (m.find("exceeds the current allocation limit") != std::string::npos)
            return "the picture is over the limit of " + std::to_string(limits.MaxPixels) + " pixels";
    if (!messages.empty()) return messages.back();
    if (readerReason == "Unknown error") return {};
    return readerReason;
}

uint32_t Le16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8; }
uint32_t Le32(const uint8_t* p) { return Le16(p) | Le16(p + 2) << 16; }

// ---------------------------------------------------------------------------
// BMP structure check. Qt's reader silently accepts short pixel data and
// runs off the end of RLE streams, so the whole layout is checked here
// first; Qt only decodes files that passed.

constexpr size_t kFileHeaderSize = 14;

enum : uint32_t { kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3 };

std::string Hex(uint32_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text = "0x";
    for (int shift = 28; shift >= 0; shift -= 4) text += kDigits[(value >> shift) & 0xF];
    return text;
}

// A colour mask must be one run of at most 8 set bits (or empty).
int MaskBits(uint32_t mask, const char* colour) {
    if (mask == 0) return 0;
    const uint32_t shifted = mask >> std::countr_zero(mask);
    if ((shifted & (shifted + 1)) != 0)
        Invalid(std::string("the ") + colour + " mask " + Hex(mask) + " is not one run of bits");
    const int n = std::popcount(shifted);
    if (n > 8) Invalid(std::string("the ") + colour + " mask " + Hex(mask) + " has more than 8 bits");
    return n;
}

const char* CompressionName(uint32_t compression) {
    switch (compression) {
        case kBiRle8: return "RLE8";
        case kBiRle4: return "RLE4";
        default: return "bit-field";
    }
}

}  // namespace

TBmpLayout ParseBmpHeader(std::string_view head, uint64_t fileSize, const TPictureLimits& limits) {
    const auto* p = reinterpret_cast<const uint8_t*>(head.data());
    const size_t have = static_cast<size_t>(head.size());
    if (have < 2 || p[0] != 'B' || p[1] != 'M') Invalid("the file does not start with the bitmap mark BM");
    if (have < kFileHeaderSize + 4)
        Invalid(have < kFileHeaderSize ? "the file ends inside the bitmap's file header"
                                       : "the file ends before the info header");
    const uint64_t offBits = Le32(p + 10);
    const uint32_t infoSize = Le32(p + 14);
    if (infoSize != 12 && infoSize != 40 && infoSize != 64 && infoSize != 108 && infoSize != 124)
        Invalid("the info header's size is " + std::to_string(infoSize) + " bytes, not 12, 40, 64, 108 or 124");
    if (have < kFileHeaderSize + infoSize)
        Invalid("the file ends inside the " + std::to_string(infoSize) + "-byte info header");

    TBmpLayout bmp;
    int64_t width = 0, height = 0;
    uint32_t planes = 0, clrUsed = 0;
    const uint8_t* info = p + kFileHeaderSize;
    if (infoSize == 12) {
        // Core header: 16-bit sizes, read signed as Qt does.
        width = static_cast<int16_t>(Le16(info + 4));
        height = static_cast<int16_t>(Le16(info + 6));
        planes = Le16(info + 8);
        bmp.Bits = static_cast<int>(Le16(info + 10));
    } else {
        width = static_cast<int32_t>(Le32(info + 4));
        height = static_cast<int32_t>(Le32(info + 8));
        planes = Le16(info + 12);
        bmp.Bits = static_cast<int>(Le16(info + 14));
        bmp.Compression = Le32(info + 16);
        clrUsed = Le32(info + 32);
    }
    const int bits = bmp.Bits;
    if (planes != 1) Invalid("the header gives " + std::to_string(planes) + " colour planes, not 1");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        Invalid("the header gives " + std::to_string(bits) + " bits a pixel, not 1, 4, 8, 16, 24 or 32");
    const auto badDepth = [&](const char* needs) {
        Invalid(std::string(CompressionName(bmp.Compression)) + " compression needs " + needs +
                " bits a pixel, not " + std::to_string(bits));
    };
    switch (bmp.Compression) {
        case kBiRgb: break;
        case kBiRle8: if (bits != 8) badDepth("8"); break;
        case kBiRle4: if (bits != 4) badDepth("4"); break;
        case kBiBitfields:
            if (bits != 16 && bits != 32) badDepth("16 or 32");
            if (infoSize == 64) Invalid("compression 3 of a 64-byte info header is Huffman coding, not read here");
            break;
        default:
            Invalid("the compression method " + std::to_string(bmp.Compression) +
                    " is none of 0 (none), 1 (RLE8), 2 (RLE4) and 3 (bit fields)");
    }
    if (width < 0) Invalid("the width is negative (" + std::to_string(width) + ")");
    if (height == std::numeric_limits<int32_t>::min()) Invalid("the height -2147483648 gives no number of rows");
    bmp.Width = width;
    bmp.Height = height < 0 ? -height : height;
    CheckDeclaredSize(bmp.Width, bmp.Height, fileSize, limits);

    uint64_t headerEnd = kFileHeaderSize + infoSize;
    if (bmp.Compression == kBiBitfields) {
        const uint8_t* masks = info + 40;
        if (infoSize < 108) {
            headerEnd += 12;
            if (have < headerEnd) Invalid("the file ends inside the colour masks");
            masks = p + kFileHeaderSize + infoSize;
        }
        const uint32_t r = Le32(masks), g = Le32(masks + 4), b = Le32(masks + 8);
        if ((r & g) || (r & b) || (g & b))
            Invalid("the colour masks overlap (red " + Hex(r) + ", green " + Hex(g) + ", blue " + Hex(b) + ")");
        if (bits == 16 && ((r | g | b) >> 16) != 0) Invalid("a colour mask reaches past the 16 bits of a pixel");
        bmp.KeepBits = {MaskBits(r, "red"), MaskBits(g, "green"), MaskBits(b, "blue")};
    } else if (bits == 16) {
        bmp.KeepBits = {5, 5, 5};
    }

    uint64_t dataMin = headerEnd;
    if (bits <= 8) {
        const uint64_t colours = clrUsed != 0 ? clrUsed : (uint64_t{1} << bits);
        if (colours > 256)
            Invalid("the header gives " + std::to_string(colours) + " palette colours, more than 256");
        dataMin += colours * (infoSize == 12 ? 3 : 4);
    }
    // The pixel data may not overlap the headers or the palette.
    if (offBits < dataMin) Invalid("the pixel data starts inside the headers or the palette");
    if (offBits > fileSize) Invalid("the pixel data starts past the end of the file");
    bmp.DataStart = offBits;
    if (bmp.Compression == kBiRgb || bmp.Compression == kBiBitfields) {
        const uint64_t rowBytes = (static_cast<uint64_t>(bmp.Width) * static_cast<uint64_t>(bits) + 31) / 32 * 4;
        bmp.DataEnd = offBits + rowBytes * static_cast<uint64_t>(bmp.Height);
        if (bmp.DataEnd > fileSize) Invalid("the data ends before the picture does");
    }
    return bmp;
}

namespace {

// Walks an RLE8/RLE4 stream the way the decoder will. The stream is sound
// when it ends (end-of-bitmap code, or end of line after the last row)
// before the data runs out, with every run inside its row and every jump
// inside the picture. An end-of-bitmap code may leave the rest of the
// picture to palette entry 0, but not more than kFreePixels of it: a
// stream that stops at once cannot stand for a huge picture.
bool RleStreamIsSound(const uint8_t* data, size_t size, size_t pos, int64_t w, int64_t h, bool rle4) {
    int64_t x = 0, y = 0;
    const auto endsEarly = [&] { return (h - y) * w - x > kFreePixels; };
    while (y < h) {
        if (size - pos < 2) return false;
        const uint8_t count = data[pos], code = data[pos + 1];
        pos += 2;
        if (count != 0) {  // encoded run
            x += count;
            if (x > w) return false;
            continue;
        }
        switch (code) {
            case 0:  // end of line
                x = 0;
                ++y;
                break;
            case 1:  // end of bitmap
                return !endsEarly();
            case 2:  // jump right and up
                if (size - pos < 2) return false;
                x += data[pos];
                y += data[pos + 1];
                pos += 2;
                if (x > w || y >= h) return false;
                break;
            default: {  // absolute run of `code` pixels, padded to 16 bits
                x += code;
                if (x > w) return false;
                size_t bytes = rle4 ? (code + 1u) / 2 : code;
                bytes += bytes & 1;
                if (size - pos < bytes) return false;
                pos += bytes;
            }
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Writing.

// Written pictures claim 100 dots per inch whatever the process: Qt's
// default follows the screen once a window system is connected.
constexpr int kDotsPerMeter = 3937;

uint64_t Bmp24FileSize(uint64_t w, uint64_t h) { return 54 + (w * 3 + 3) / 4 * 4 * h; }

// Encodes and writes through a temporary file; a picture the format cannot
// hold raises EFOpenError naming the file and why.
void SaveEncoded(const TBitmap& bitmap, const std::string& path, TBitmapFileFormat format) {
    const std::string problem = BitmapWriteProblem(bitmap.Width(), bitmap.Height(), format);
    if (!problem.empty()) throw EFOpenError(path, problem);
    const std::string bytes = format == TBitmapFileFormat::Png ? EncodeBitmapPng(bitmap) : EncodeBitmapBmp24(bitmap);
    TTemporaryFile file(path);
    file.Write(bytes);
    file.Commit();
}

}  // namespace

TBitmap LoadBitmapFile(const std::string& path, const TPictureLimits& limits) {
    PrepareImagePlugins();
    QFile file;
    OpenFileForReading(file, path);
    const uint64_t fileSize = static_cast<uint64_t>(std::max<qint64>(file.size(), 0));
    const TBmpLayout bmp = ParseBmpHeader(file.read(kBmpHeadBytes).toStdString(), fileSize, limits);
    if (bmp.Width == 0 || bmp.Height == 0)
        return TBitmap(static_cast<int32_t>(bmp.Width), static_cast<int32_t>(bmp.Height));

    const bool rle = bmp.Compression == kBiRle8 || bmp.Compression == kBiRle4;
    // Read what the decoder needs: the rows, or an RLE stream of sane length
    // (no sound stream needs more than 4 bytes a pixel plus a jump a row).
    const uint64_t rleBudget = 4 * static_cast<uint64_t>(bmp.Width * bmp.Height) + 4 * static_cast<uint64_t>(bmp.Height) + 64;
    const uint64_t wanted = rle ? std::min(fileSize, bmp.DataStart + rleBudget) : bmp.DataEnd;
    if (!file.seek(0)) Invalid("the file cannot be read again from its start");
    QByteArray bytes = file.read(static_cast<qint64>(wanted));
    if (static_cast<uint64_t>(bytes.size()) != wanted) Invalid("the data ends before the picture does");
    file.close();
    if (rle && !RleStreamIsSound(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()),
                                 static_cast<size_t>(bmp.DataStart), bmp.Width, bmp.Height,
                                 bmp.Compression == kBiRle4))
        Invalid("the compressed data ends before the picture does, or runs outside it");

    SetQtAllocationLimit(limits);
    const QSize size(static_cast<int>(bmp.Width), static_cast<int>(bmp.Height));
    QImage image;
    if (rle) {
        // Pixels the stream skips read as palette entry 0; the decoder
        // reuses an image of the right size and format as it stands.
        image = QImage(size, QImage::Format_Indexed8);
        if (image.isNull()) throw EOutOfMemory();
        image.fill(0);
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    TMessageCapture capture(TMessageCapture::Sources::QtAndStandardError);
    if (!reader.read(&image)) {
        const std::string reason = DecoderReason(capture.Take(), reader.errorString().toStdString(), limits);
        Invalid(reason.empty() ? "the bitmap decoder gave no picture" : reason);
    }
    if (image.size() != size)
        Invalid("the bitmap decoder gave a picture of " + SizeText(image.width(), image.height()) + ", not " +
                SizeText(bmp.Width, bmp.Height));
    return ImageToBitmap(image, bmp.KeepBits);
}

TBitmap LoadPictureFile(const std::string& path, const TPictureLimits& limits,
                        std::vector<std::string>* decoderMessages) {
    PrepareImagePlugins();
    QFile file;
    OpenFileForReading(file, path);
    if (file.peek(2) == "BM") {
        file.close();
        return LoadBitmapFile(path, limits);
    }
    const uint64_t fileSize = static_cast<uint64_t>(std::max<qint64>(file.size(), 0));
    SetQtAllocationLimit(limits);
    TMessageCapture capture(TMessageCapture::Sources::QtAndStandardError);
    const auto refuse = [&](std::string reason) {
        if (decoderMessages) *decoderMessages = capture.Take();
        Invalid(std::move(reason));
    };
    const QByteArray format = PictureFormat(file, path);
    // Vector formats have no pixel size of their own.
    if (format.isEmpty()) refuse("not a picture format this program reads");
    if (format == "svg" || format == "svgz") refuse("a vector picture has no pixel size");
    const auto checkSize = [&](long long width, long long height) {
        try {
            CheckDeclaredSize(width, height, fileSize, limits);
        } catch (const EInvalidGraphic& e) {
            refuse(e.Reason());
        }
    };
    if (const auto declared = DeclaredSize(file, format)) checkSize(declared->Width, declared->Height);
    QImageReader reader(&file, format);
    const QSize announced = reader.size();
    if (announced.isValid()) checkSize(announced.width(), announced.height());
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        const std::vector<std::string> said = capture.Take();
        if (decoderMessages) *decoderMessages = said;
        Invalid(DecoderReason(said, reader.errorString().toStdString(), limits));
    }
    checkSize(image.width(), image.height());
    // Decoders fill what a cut stream leaves out and only say so.
    std::vector<std::string> messages = capture.Take();
    if (decoderMessages) *decoderMessages = messages;
    if (SaidEarlyEnd(messages)) Invalid("the compressed data ends before the picture does");
    return ImageToBitmap(image);
}

std::vector<std::string> SupportedPictureFormats() {
    PrepareImagePlugins();
    std::vector<std::string> formats;
    for (const QByteArray& name : QImageReader::supportedImageFormats()) {
        const std::string lower = name.toLower().toStdString();
        if (lower == "svg" || lower == "svgz") continue;
        if (std::find(formats.begin(), formats.end(), lower) == formats.end()) formats.push_back(lower);
    }
    return formats;
}

std::string BitmapWriteProblem(int32_t width, int32_t height, TBitmapFileFormat format) {
    if (format == TBitmapFileFormat::Png) {
        if (width <= 0 || height <= 0) return "a picture with no pixels cannot be written as PNG";
        if (width > kMaxPngSide || height > kMaxPngSide)
            return "a picture of " + SizeText(width, height) + " pixels cannot be written as PNG (at most " +
                   std::to_string(kMaxPngSide) + " pixels a side)";
        return {};
    }
    if (Bmp24FileSize(static_cast<uint64_t>(std::max(width, 0)), static_cast<uint64_t>(std::max(height, 0))) >
        std::numeric_limits<uint32_t>::max())
        return "a picture of " + SizeText(width, height) + " pixels is too large for a BMP file";
    return {};
}

std::string EncodeBitmapBmp24(const TBitmap& bitmap) {
    const uint64_t w = static_cast<uint64_t>(bitmap.Width()), h = static_cast<uint64_t>(bitmap.Height());
    const uint64_t rowBytes = (w * 3 + 3) / 4 * 4;
    const uint64_t fileSize = Bmp24FileSize(w, h);
    const std::string problem = BitmapWriteProblem(bitmap.Width(), bitmap.Height(), TBitmapFileFormat::Bmp);
    if (!problem.empty()) throw Exception(problem);

    std::string bytes(static_cast<size_t>(fileSize), '\0');
    auto* out = reinterpret_cast<uint8_t*>(bytes.data());
    auto put = [out](size_t at, uint64_t value, int n) {
        for (int i = 0; i < n; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    put(2, fileSize, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, w, 4);
    put(22, h, 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, fileSize - 54, 4);
    for (uint64_t i = 0; i < h; ++i) {
        const TColor* row = bitmap.Row(static_cast<int32_t>(h - 1 - i));  // bottom row first
        uint8_t* line = out + 54 + i * rowBytes;
        for (uint64_t x = 0; x < w; ++x) {
            line[3 * x] = static_cast<uint8_t>(row[x] >> 16);     // blue
            line[3 * x + 1] = static_cast<uint8_t>(row[x] >> 8);  // green
            line[3 * x + 2] = static_cast<uint8_t>(row[x]);       // red
        }
    }
    return bytes;
}

std::string EncodeBitmapPng(const TBitmap& bitmap) {
    PrepareImagePlugins();
    const std::string problem = BitmapWriteProblem(bitmap.Width(), bitmap.Height(), TBitmapFileFormat::Png);
    if (!problem.empty()) throw Exception(problem);
    QImage image = BitmapToImage(bitmap);
    image.setDotsPerMeterX(kDotsPerMeter);
    image.setDotsPerMeterY(kDotsPerMeter);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    TMessageCapture capture(TMessageCapture::Sources::QtAndStandardError);
    if (!writer.write(image)) throw Exception("the PNG encoder failed: " + writer.errorString().toStdString());
    buffer.close();
    return bytes.toStdString();
}

void SaveBitmapBmp24(const TBitmap& bitmap, const std::string& path) {
    SaveEncoded(bitmap, path, TBitmapFileFormat::Bmp);
}

void SaveBitmapPng(const TBitmap& bitmap, const std::string& path) {
    SaveEncoded(bitmap, path, TBitmapFileFormat::Png);
}

}  // namespace shapetrace
