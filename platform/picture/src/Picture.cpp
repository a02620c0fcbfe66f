#include "shapetrace/Picture.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cctype>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "Metafiles.h"
#include "shapetrace/BitmapIO.h"
#include "shapetrace/Errors.h"
#include "shapetrace/Numeric.h"

namespace shapetrace {

namespace {

// Metafiles are read into memory whole; anything bigger is not a picture
// this program can show.
constexpr qint64 kMaxMetafileBytes = 256LL * 1024 * 1024;

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Opens the file for reading or raises "Cannot open file %s".
void OpenForReading(QFile& file, const std::string& fileName) {
    if (!file.open(QIODevice::ReadOnly)) throw EFOpenError(fileName);
}

// Reads one raster image with the named Qt reader, refusing absurd sizes
// before any pixel memory is allocated.
QImage ReadRaster(QIODevice& device, const char* format, const EInvalidGraphic& invalid) {
    QImageReader reader(&device, format);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (!size.isValid() || static_cast<long long>(size.width()) * size.height() > kMaxPicturePixels)
        throw invalid;
    reader.setAllocationLimit(static_cast<int>(kMaxPicturePixels * 4 / (1024 * 1024)) + 1);
    QImage image;
    try {
        image = reader.read();
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) throw invalid;
    return image;
}

// An icon file starts with a directory: reserved 0, type 1, at least one entry.
bool LooksLikeIcon(QIODevice& device) {
    const QByteArray head = device.peek(6);
    if (head.size() < 6) return false;
    const auto word = [&](int at) {
        return static_cast<unsigned>(static_cast<unsigned char>(head[at])) |
               (static_cast<unsigned>(static_cast<unsigned char>(head[at + 1])) << 8);
    };
    return word(0) == 0 && word(2) == 1 && word(4) >= 1;
}

// Qt decodes a bitmap whose pixel rows are cut short and leaves the rest
// blank; an uncompressed bitmap must hold all the rows its header promises.
bool BitmapRowsComplete(QIODevice& device) {
    const QByteArray head = device.peek(34);
    if (head.size() < 26) return true;  // too short for a header: Qt refuses it
    const auto byte = [&](int at) { return static_cast<uint64_t>(static_cast<unsigned char>(head[at])); };
    const auto u16 = [&](int at) { return byte(at) | (byte(at + 1) << 8); };
    const auto u32 = [&](int at) { return u16(at) | (u16(at + 2) << 16); };
    const uint64_t pixelsAt = u32(10);
    const uint64_t headerSize = u32(14);
    uint64_t width = 0, height = 0, bitCount = 0, compression = 0;
    if (headerSize == 12) {
        width = u16(18);
        height = u16(20);
        bitCount = u16(24);
    } else {
        if (head.size() < 34) return true;
        const auto w = static_cast<int32_t>(u32(18));
        const auto h = static_cast<int32_t>(u32(22));
        width = static_cast<uint64_t>(w < 0 ? -int64_t{w} : int64_t{w});
        height = static_cast<uint64_t>(h < 0 ? -int64_t{h} : int64_t{h});
        bitCount = u16(28);
        compression = u32(30);
    }
    constexpr uint64_t kRgb = 0, kBitFields = 3, kAlphaBitFields = 6;
    if (compression != kRgb && compression != kBitFields && compression != kAlphaBitFields) return true;
    const auto limit = static_cast<uint64_t>(kMaxPicturePixels);
    if (width > limit || height > limit) return false;
    const uint64_t stride = (width * bitCount + 31) / 32 * 4;
    return pixelsAt + stride * height <= static_cast<uint64_t>(device.size());
}

std::vector<unsigned char> ReadMetafileBytes(QFile& file) {
    if (file.size() > kMaxMetafileBytes) throw EInvalidGraphic::Metafile();
    const QByteArray bytes = file.readAll();
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

}  // namespace

TPicture TPicture::LoadFromFile(const std::string& fileName) {
    const std::string ext = ExtractFileExt(fileName);
    const std::string kind = Lower(ext);
    if (IsExtraRasterExtension(kind)) return FromBitmap(LoadPictureFile(fileName));
    if (kind != "bmp" && kind != "ico" && kind != "emf" && kind != "wmf") throw EUnknownExtension(ext);

    QFile file(QString::fromStdString(fileName));
    OpenForReading(file, fileName);

    TPicture picture;
    if (kind == "bmp" || kind == "ico") {
        if (kind == "bmp") {
            picture.kind_ = TPictureKind::Bitmap;
            if (!BitmapRowsComplete(file)) throw EInvalidGraphic::Bitmap();
            picture.image_ = ReadRaster(file, "bmp", EInvalidGraphic::Bitmap());
        } else {
            if (!LooksLikeIcon(file)) throw EInvalidGraphic::Icon();
            picture.kind_ = TPictureKind::Icon;
            picture.image_ = ReadRaster(file, "ico", EInvalidGraphic::Icon());
        }
        picture.width_ = picture.image_.width();
        picture.height_ = picture.image_.height();
        return picture;
    }

    std::vector<unsigned char> bytes = ReadMetafileBytes(file);
    const detail::TMetafileSvg svg = kind == "emf" ? detail::EnhancedMetafileToSvg(bytes)
                                                   : detail::WindowsMetafileToSvg(bytes);
    auto renderer = std::make_shared<QSvgRenderer>(QByteArray::fromStdString(svg.Svg));
    if (!renderer->isValid()) throw EInvalidGraphic::Metafile();
    picture.kind_ = kind == "emf" ? TPictureKind::EnhancedMetafile : TPictureKind::Metafile;
    picture.svg_ = std::move(renderer);
    picture.width_ = svg.Width;
    picture.height_ = svg.Height;
    return picture;
}

TPicture TPicture::FromBitmap(const TBitmap& bitmap) {
    TPicture picture;
    picture.kind_ = TPictureKind::Bitmap;
    picture.image_ = BitmapToImage(bitmap);
    picture.width_ = bitmap.Width();
    picture.height_ = bitmap.Height();
    return picture;
}

TPicture TPicture::FromImage(QImage image) {
    TPicture picture;
    if (image.isNull()) return picture;
    picture.kind_ = TPictureKind::Bitmap;
    picture.width_ = image.width();
    picture.height_ = image.height();
    picture.image_ = std::move(image);
    return picture;
}

std::vector<TRasterFormat> ExtraRasterFormats() {
    // Two spellings of one format share an entry.
    const auto mainName = [](const std::string& ext) -> std::string {
        if (ext == "jpg") return "jpeg";
        if (ext == "tif") return "tiff";
        return ext;
    };
    std::vector<TRasterFormat> formats;
    for (const std::string& ext : SupportedPictureFormats()) {
        if (ext == "bmp" || ext == "ico") continue;
        std::string name = mainName(ext);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        auto same = std::find_if(formats.begin(), formats.end(), [&](const TRasterFormat& f) { return f.Name == name; });
        if (same == formats.end()) same = formats.insert(formats.end(), TRasterFormat{name, {}});
        if (ext == mainName(ext))
            same->Extensions.insert(same->Extensions.begin(), ext);
        else
            same->Extensions.push_back(ext);
    }
    return formats;
}

bool IsExtraRasterExtension(const std::string& ext) {
    const std::string lower = Lower(ext);
    for (const TRasterFormat& format : ExtraRasterFormats())
        if (std::find(format.Extensions.begin(), format.Extensions.end(), lower) != format.Extensions.end())
            return true;
    return false;
}

void TPicture::Draw(QPainter& painter, const QRect& target) const {
    if (Empty() || target.isEmpty()) return;
    if (svg_) {
        svg_->render(&painter, QRectF(target));
    } else {
        painter.drawImage(target, image_);
    }
}

QImage TPicture::ToImage() const {
    if (Empty()) return {};
    if (!svg_) return image_;
    QImage image(width_, height_, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) throw EOutOfMemory();
    image.fill(Qt::transparent);
    QPainter painter(&image);
    Draw(painter, QRect(0, 0, width_, height_));
    return image;
}

QImage BitmapToImage(const TBitmap& bitmap) {
    if (bitmap.Empty()) return {};
    QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_RGB32);
    if (image.isNull()) throw EOutOfMemory();
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        const TColor* src = bitmap.Row(y);
        auto* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int32_t x = 0; x < bitmap.Width(); ++x) {
            const TColor c = src[x];
            dst[x] = qRgb(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                          static_cast<int>((c >> 16) & 0xFF));
        }
    }
    return image;
}

TDisplaySize ProportionalDisplaySize(int32_t pictureWidth, int32_t pictureHeight, int32_t viewWidth,
                                     int32_t viewHeight) {
    if (pictureWidth <= 0 || pictureHeight <= 0) return {};
    if (pictureWidth <= viewWidth && pictureHeight <= viewHeight) return {pictureWidth, pictureHeight};
    viewWidth = std::max(viewWidth, 0);
    viewHeight = std::max(viewHeight, 0);
    const extended w = pictureWidth;
    const extended h = pictureHeight;
    int32_t width = 0;
    int32_t height = 0;
    if (pictureWidth > pictureHeight) {
        const extended aspect = w / h;
        width = viewWidth;
        height = static_cast<int32_t>(static_cast<extended>(viewWidth) / aspect);
        if (height > viewHeight) {
            height = viewHeight;
            width = static_cast<int32_t>(static_cast<extended>(viewHeight) * aspect);
        }
    } else {
        const extended aspect = h / w;
        height = viewHeight;
        width = static_cast<int32_t>(static_cast<extended>(viewHeight) / aspect);
        if (width > viewWidth) {
            width = viewWidth;
            height = static_cast<int32_t>(static_cast<extended>(viewWidth) * aspect);
        }
    }
    return {width, height};
}

namespace {
bool IsPathDelimiter(char c) { return c == '/' || c == '\\' || c == ':'; }
}  // namespace

std::string ExtractFileName(const std::string& path) {
    const auto it = std::find_if(path.rbegin(), path.rend(), IsPathDelimiter);
    return std::string(it.base(), path.end());
}

std::string ExtractFileExt(const std::string& path) {
    const std::string name = ExtractFileName(path);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

}  // namespace shapetrace
