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
#include "BmpLayout.h"
#include "DeclaredSize.h"
#include "ImagePlugins.h"

namespace shapetrace {

namespace {

using namespace detail;
[[noreturn]] void Invalid(std::string reason) { InvalidBitmap(std::move(reason)); }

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

}  // namespace


namespace {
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
    if (!problem.empty()) throw EFormatCannotHold(path, problem);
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
