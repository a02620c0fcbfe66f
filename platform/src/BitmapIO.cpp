#include "shapetrace/BitmapIO.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <limits>

#include "shapetrace/Errors.h"

namespace shapetrace {

namespace {

[[noreturn]] void Invalid() { throw EInvalidGraphic::Bitmap(); }

QString LocalPath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

// Opens the file for reading or raises EFOpenError.
void OpenForReading(QFile& file, const std::string& path) {
    if (!file.open(QIODevice::ReadOnly)) throw EFOpenError(path);
}

// Qt refuses images above its allocation limit (256 MB by default); the
// pixel limit here is the one that counts, so make room for the largest
// picture it admits, at 8 bytes a pixel.
void RaiseQtAllocationLimit() {
    constexpr long long kNeededMb = kMaxPicturePixels * 8 / (1024 * 1024) + 1;
    const int current = QImageReader::allocationLimit();
    if (current != 0 && current < kNeededMb) QImageReader::setAllocationLimit(static_cast<int>(kNeededMb));
}

uint32_t Le16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8; }
uint32_t Le32(const uint8_t* p) { return Le16(p) | Le16(p + 2) << 16; }

// ---------------------------------------------------------------------------
// BMP structure check. Qt's reader silently accepts short pixel data and
// runs off the end of RLE streams, so the whole layout is checked here
// first; Qt only decodes files that passed.

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kLargestHeaderRead = kFileHeaderSize + 124 + 12 + 256 * 4;

enum : uint32_t { kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3 };

struct BmpLayout {
    int64_t width = 0;
    int64_t height = 0;  // absolute value
    int bits = 0;
    uint32_t compression = kBiRgb;
    uint64_t dataStart = 0;
    uint64_t dataEnd = 0;          // uncompressed: end of the last row
    std::array<int, 3> keepBits{8, 8, 8};  // significant bits of red, green, blue
};

// A colour mask must be one run of at most 8 set bits (or empty).
int MaskBits(uint32_t mask) {
    if (mask == 0) return 0;
    const uint32_t shifted = mask >> std::countr_zero(mask);
    if ((shifted & (shifted + 1)) != 0) Invalid();
    const int n = std::popcount(shifted);
    if (n > 8) Invalid();
    return n;
}

BmpLayout ParseBmpHeader(const QByteArray& head, uint64_t fileSize) {
    const auto* p = reinterpret_cast<const uint8_t*>(head.constData());
    const size_t have = static_cast<size_t>(head.size());
    if (have < kFileHeaderSize + 4 || p[0] != 'B' || p[1] != 'M') Invalid();
    const uint64_t offBits = Le32(p + 10);
    const uint32_t infoSize = Le32(p + 14);
    if (infoSize != 12 && infoSize != 40 && infoSize != 64 && infoSize != 108 && infoSize != 124) Invalid();
    if (have < kFileHeaderSize + infoSize) Invalid();

    BmpLayout bmp;
    int64_t width = 0, height = 0;
    uint32_t planes = 0, clrUsed = 0;
    const uint8_t* info = p + kFileHeaderSize;
    if (infoSize == 12) {
        // Core header: 16-bit sizes, read signed as Qt does.
        width = static_cast<int16_t>(Le16(info + 4));
        height = static_cast<int16_t>(Le16(info + 6));
        planes = Le16(info + 8);
        bmp.bits = static_cast<int>(Le16(info + 10));
    } else {
        width = static_cast<int32_t>(Le32(info + 4));
        height = static_cast<int32_t>(Le32(info + 8));
        planes = Le16(info + 12);
        bmp.bits = static_cast<int>(Le16(info + 14));
        bmp.compression = Le32(info + 16);
        clrUsed = Le32(info + 32);
    }
    const int bits = bmp.bits;
    if (planes != 1) Invalid();
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) Invalid();
    switch (bmp.compression) {
        case kBiRgb: break;
        case kBiRle8: if (bits != 8) Invalid(); break;
        case kBiRle4: if (bits != 4) Invalid(); break;
        case kBiBitfields: if ((bits != 16 && bits != 32) || infoSize == 64) Invalid(); break;
        default: Invalid();
    }
    if (width < 0 || height == std::numeric_limits<int32_t>::min()) Invalid();
    bmp.width = width;
    bmp.height = height < 0 ? -height : height;
    if (bmp.width * bmp.height > kMaxPicturePixels) Invalid();

    uint64_t headerEnd = kFileHeaderSize + infoSize;
    if (bmp.compression == kBiBitfields) {
        const uint8_t* masks = info + 40;
        if (infoSize < 108) {
            headerEnd += 12;
            if (have < headerEnd) Invalid();
            masks = p + kFileHeaderSize + infoSize;
        }
        const uint32_t r = Le32(masks), g = Le32(masks + 4), b = Le32(masks + 8);
        if ((r & g) || (r & b) || (g & b)) Invalid();
        if (bits == 16 && ((r | g | b) >> 16) != 0) Invalid();
        bmp.keepBits = {MaskBits(r), MaskBits(g), MaskBits(b)};
    } else if (bits == 16) {
        bmp.keepBits = {5, 5, 5};
    }

    uint64_t dataMin = headerEnd;
    if (bits <= 8) {
        const uint64_t colours = clrUsed != 0 ? clrUsed : (uint64_t{1} << bits);
        if (colours > 256) Invalid();
        dataMin += colours * (infoSize == 12 ? 3 : 4);
    }
    // The pixel data may not overlap the headers or the palette.
    if (offBits < dataMin || offBits > fileSize) Invalid();
    bmp.dataStart = offBits;
    if (bmp.compression == kBiRgb || bmp.compression == kBiBitfields) {
        const uint64_t rowBytes = (static_cast<uint64_t>(bmp.width) * static_cast<uint64_t>(bits) + 31) / 32 * 4;
        bmp.dataEnd = offBits + rowBytes * static_cast<uint64_t>(bmp.height);
        if (bmp.dataEnd > fileSize) Invalid();  // truncated pixel data
    }
    return bmp;
}

// Walks an RLE8/RLE4 stream the way the decoder will. The stream is sound
// when it ends (end-of-bitmap code, or end of line after the last row)
// before the data runs out, with every run inside its row and every jump
// inside the picture.
bool RleStreamIsSound(const uint8_t* data, size_t size, size_t pos, int64_t w, int64_t h, bool rle4) {
    int64_t x = 0, y = 0;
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
                return true;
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
// QImage to TBitmap.

TColor FromQRgb(QRgb q) { return RGBColor(qRed(q), qGreen(q), qBlue(q)); }

TBitmap ToBitmap(const QImage& source, const std::array<int, 3>& keepBits = {8, 8, 8}) {
    const int w = source.width(), h = source.height();
    TBitmap out(w, h);
    switch (source.format()) {
        case QImage::Format_Indexed8:
        case QImage::Format_Mono:
        case QImage::Format_MonoLSB: {
            // Indices beyond the colour table read as black.
            const QList<QRgb> table = source.colorTable();
            const auto colourOf = [&](uint32_t index) {
                return index < static_cast<uint32_t>(table.size()) ? FromQRgb(table[index]) : clBlack;
            };
            for (int y = 0; y < h; ++y) {
                const uchar* line = source.constScanLine(y);
                TColor* row = out.Row(y);
                for (int x = 0; x < w; ++x) {
                    uint32_t index;
                    if (source.format() == QImage::Format_Indexed8)
                        index = line[x];
                    else if (source.format() == QImage::Format_Mono)
                        index = (line[x >> 3] >> (7 - (x & 7))) & 1;
                    else
                        index = (line[x >> 3] >> (x & 7)) & 1;
                    row[x] = colourOf(index);
                }
            }
            break;
        }
        default: {
            QImage rgb = source;
            if (rgb.format() != QImage::Format_RGB32 && rgb.format() != QImage::Format_ARGB32)
                rgb = source.convertToFormat(QImage::Format_ARGB32);
            if (rgb.isNull()) throw EOutOfMemory();
            // A channel with n significant bits keeps its top n bits, so the
            // result does not depend on how the decoder widens them.
            const TColor keep = RGBColor(0xFFu << (8 - keepBits[0]), 0xFFu << (8 - keepBits[1]),
                                         0xFFu << (8 - keepBits[2]));
            for (int y = 0; y < h; ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
                TColor* row = out.Row(y);
                for (int x = 0; x < w; ++x) row[x] = FromQRgb(line[x]) & keep;
            }
        }
    }
    return out;
}

bool WithinPixelLimit(const QSize& size) {
    return static_cast<long long>(size.width()) * size.height() <= kMaxPicturePixels;
}

// ---------------------------------------------------------------------------
// Writing.

void WriteThroughTemporary(const QByteArray& bytes, const std::string& path) {
    QSaveFile file(LocalPath(path));
    if (!file.open(QIODevice::WriteOnly)) throw EFOpenError(path);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        throw EFOpenError(path);
    }
    if (!file.commit()) throw EFOpenError(path);
}

// Written pictures claim 100 dots per inch whatever the process: Qt's
// default follows the screen once a window system is connected.
constexpr int kDotsPerMeter = 3937;

QImage ToQImage(const TBitmap& bitmap) {
    QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_RGB32);
    if (image.isNull()) return image;
    image.setDotsPerMeterX(kDotsPerMeter);
    image.setDotsPerMeterY(kDotsPerMeter);
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const TColor* row = bitmap.Row(y);
        for (int32_t x = 0; x < bitmap.Width(); ++x)
            line[x] = qRgb(static_cast<int>(row[x] & 0xFF), static_cast<int>((row[x] >> 8) & 0xFF),
                           static_cast<int>((row[x] >> 16) & 0xFF));
    }
    return image;
}

}  // namespace

TBitmap LoadBitmapFile(const std::string& path) {
    QFile file(LocalPath(path));
    OpenForReading(file, path);
    const uint64_t fileSize = static_cast<uint64_t>(std::max<qint64>(file.size(), 0));
    const BmpLayout bmp = ParseBmpHeader(file.read(kLargestHeaderRead), fileSize);
    if (bmp.width == 0 || bmp.height == 0)
        return TBitmap(static_cast<int32_t>(bmp.width), static_cast<int32_t>(bmp.height));

    const bool rle = bmp.compression == kBiRle8 || bmp.compression == kBiRle4;
    // Read what the decoder needs: the rows, or an RLE stream of sane length
    // (no sound stream needs more than 4 bytes a pixel plus a jump a row).
    const uint64_t rleBudget = 4 * static_cast<uint64_t>(bmp.width * bmp.height) + 4 * static_cast<uint64_t>(bmp.height) + 64;
    const uint64_t wanted = rle ? std::min(fileSize, bmp.dataStart + rleBudget) : bmp.dataEnd;
    if (!file.seek(0)) Invalid();
    QByteArray bytes = file.read(static_cast<qint64>(wanted));
    if (static_cast<uint64_t>(bytes.size()) != wanted) Invalid();
    file.close();
    if (rle && !RleStreamIsSound(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()),
                                 static_cast<size_t>(bmp.dataStart), bmp.width, bmp.height,
                                 bmp.compression == kBiRle4))
        Invalid();

    RaiseQtAllocationLimit();
    const QSize size(static_cast<int>(bmp.width), static_cast<int>(bmp.height));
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
    if (!reader.read(&image) || image.size() != size) Invalid();
    return ToBitmap(image, bmp.keepBits);
}

TBitmap LoadPictureFile(const std::string& path) {
    QFile file(LocalPath(path));
    OpenForReading(file, path);
    if (file.peek(2) == "BM") {
        file.close();
        return LoadBitmapFile(path);
    }
    RaiseQtAllocationLimit();
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format().toLower();
    // Vector formats have no pixel size of their own.
    if (format.isEmpty() || format == "svg" || format == "svgz") Invalid();
    const QSize announced = reader.size();
    if (announced.isValid() && !WithinPixelLimit(announced)) Invalid();
    QImage image;
    if (!reader.read(&image) || image.isNull() || !WithinPixelLimit(image.size())) Invalid();
    return ToBitmap(image);
}

std::vector<std::string> SupportedPictureFormats() {
    std::vector<std::string> formats;
    for (const QByteArray& name : QImageReader::supportedImageFormats()) {
        const std::string lower = name.toLower().toStdString();
        if (lower == "svg" || lower == "svgz") continue;
        if (std::find(formats.begin(), formats.end(), lower) == formats.end()) formats.push_back(lower);
    }
    return formats;
}

std::string EncodeBitmapBmp24(const TBitmap& bitmap) {
    const uint64_t w = static_cast<uint64_t>(bitmap.Width()), h = static_cast<uint64_t>(bitmap.Height());
    const uint64_t rowBytes = (w * 3 + 3) / 4 * 4;
    const uint64_t dataSize = rowBytes * h;
    const uint64_t fileSize = 54 + dataSize;
    if (fileSize > std::numeric_limits<uint32_t>::max()) return {};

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
    put(34, dataSize, 4);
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
    const QImage image = ToQImage(bitmap);
    if (image.isNull()) return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image)) return {};
    buffer.close();
    return bytes.toStdString();
}

void SaveBitmapBmp24(const TBitmap& bitmap, const std::string& path) {
    const std::string bytes = EncodeBitmapBmp24(bitmap);
    if (bytes.empty()) throw EFOpenError(path);
    WriteThroughTemporary(QByteArray::fromStdString(bytes), path);
}

void SaveBitmapPng(const TBitmap& bitmap, const std::string& path) {
    const std::string bytes = EncodeBitmapPng(bitmap);
    if (bytes.empty()) throw EFOpenError(path);
    WriteThroughTemporary(QByteArray::fromStdString(bytes), path);
}

}  // namespace shapetrace
