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
#include "shapetrace/ReadFile.h"

namespace shapetrace {

namespace {

// Metafiles are read into memory whole; anything bigger is not a picture
// this program can show.
constexpr qint64 kMaxMetafileBytes = 256LL * 1024 * 1024;

std::string Lower(std::string s) {
    // The unsigned char parameter matters: std::tolower is undefined for the negative values a
    // plain char can hold, as in UTF-8 names.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Reads one raster image with the named Qt reader, refusing absurd sizes
// before any pixel memory is allocated.
QImage ReadRaster(QIODevice& device, const char* format, const EInvalidGraphic& invalid) {
    QImageReader reader(&device, format);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    // One side is widened before multiplying, so the product cannot overflow int. A size the
    // reader cannot tell from the header is invalid and refused too.
    if (!size.isValid() || static_cast<long long>(size.width()) * size.height() > kMaxPicturePixels)
        throw invalid;
    // The limit is in megabytes: 400,000,000 bytes divide to 381, and the added 1 makes up for the
    // truncation, so a 32-bit picture of exactly kMaxPicturePixels still fits.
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
    // Peeking leaves the position at the start, where the decoder must begin reading.
    const QByteArray head = device.peek(6);
    if (head.size() < 6) return false;
    // Little-endian 16-bit value; the unsigned char casts stop bytes from 0x80 up from being
    // sign-extended.
    const auto word = [&](int at) {
        return static_cast<unsigned>(static_cast<unsigned char>(head[at])) |
               (static_cast<unsigned>(static_cast<unsigned char>(head[at + 1])) << 8);
    };
    return word(0) == 0 && word(2) == 1 && word(4) >= 1;
}

// Qt decodes a bitmap whose pixel rows are cut short and leaves the rest
// blank: a bitmap is shown only when its headers pass the checks the
// analysis makes (the reason is left out of the message).
void CheckBitmapHeaders(QIODevice& device) {
    try {
        (void)ParseBmpHeader(device.peek(kBmpHeadBytes).toStdString(), static_cast<uint64_t>(device.size()));
    } catch (const EInvalidGraphic&) {
        throw EInvalidGraphic::Bitmap();
    }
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

    QFile file;
    OpenFileForReading(file, fileName);

    TPicture picture;
    if (kind == "bmp" || kind == "ico") {
        // The name gives the kind of picture; the content, how its pixels
        // are read: a PNG named .bmp, or a bitmap named .ico, goes to the
        // decoder its content names. Content no decoder knows is read as
        // the name says, and refused with that kind's message.
        const bool asNamed = kind == "bmp" ? file.peek(2) == QByteArrayLiteral("BM") : LooksLikeIcon(file);
        if (!asNamed && !QImageReader::imageFormat(&file).isEmpty()) {
            file.close();
            picture = FromBitmap(LoadPictureFile(fileName));
            picture.kind_ = kind == "bmp" ? TPictureKind::Bitmap : TPictureKind::Icon;
            return picture;
        }
        if (kind == "bmp") {
            picture.kind_ = TPictureKind::Bitmap;
            CheckBitmapHeaders(file);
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
    // Taken from the bitmap, since an empty one gives a null image; a 5 x 0 bitmap keeps its width
    // yet counts as Empty().
    picture.width_ = bitmap.Width();
    picture.height_ = bitmap.Height();
    return picture;
}

TPicture TPicture::FromImage(QImage image) {
    TPicture picture;
    if (image.isNull()) return picture;
    picture.kind_ = TPictureKind::Bitmap;
    // The sizes are read before the move below empties image.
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
        // The insertion may reallocate the vector, so same is replaced by the iterator that insert
        // returns.
        if (same == formats.end()) same = formats.insert(formats.end(), TRasterFormat{name, {}});
        // The main spelling goes to the front whatever order Qt lists them in: "jpg" then "jpeg"
        // still gives JPEG with jpeg, jpg.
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
    // Vectors are rendered afresh at the target's size, so an enlarged metafile stays sharp.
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
    // A new QImage holds uninitialised pixels, and the renderer paints just what the metafile
    // draws.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    Draw(painter, QRect(0, 0, width_, height_));
    return image;
}

namespace {

// The shown sides of a picture whose long side is longSide (the other
// shortSide): the view's long side, unless the short side then overflows.
std::pair<int32_t, int32_t> FitLongSide(extended longSide, extended shortSide, int32_t viewLong, int32_t viewShort) {
    // Needs both sides above 0 and longSide >= shortSide, so aspect is at least 1. For 300 x 200
    // in a 100 x 50 view, aspect is 1.5 and the short side would be 66; that exceeds 50, so it
    // becomes 50 and the long side 50 * 1.5 = 75. The second result cannot exceed viewLong,
    // because the branch runs when viewLong / aspect is above viewShort. A very thin picture can
    // truncate to a short side of 0.
    const extended aspect = longSide / shortSide;
    int32_t shownLong = viewLong;
    int32_t shownShort = static_cast<int32_t>(static_cast<extended>(viewLong) / aspect);
    if (shownShort > viewShort) {
        shownShort = viewShort;
        shownLong = static_cast<int32_t>(static_cast<extended>(viewShort) * aspect);
    }
    return {shownLong, shownShort};
}

}  // namespace

TDisplaySize ProportionalDisplaySize(int32_t pictureWidth, int32_t pictureHeight, int32_t viewWidth,
                                     int32_t viewHeight) {
    if (pictureWidth <= 0 || pictureHeight <= 0) return {};
    if (pictureWidth <= viewWidth && pictureHeight <= viewHeight) return {pictureWidth, pictureHeight};
    // A negative view side counts as 0, which keeps the scaled sides from going negative.
    viewWidth = std::max(viewWidth, 0);
    viewHeight = std::max(viewHeight, 0);
    if (pictureWidth > pictureHeight) {
        const auto [width, height] = FitLongSide(pictureWidth, pictureHeight, viewWidth, viewHeight);
        return {width, height};
    }
    // Square pictures come here too, with aspect 1. The long side is now the height, so arguments
    // and results are both swapped.
    const auto [height, width] = FitLongSide(pictureHeight, pictureWidth, viewHeight, viewWidth);
    return {width, height};
}

namespace {
bool IsPathDelimiter(char c) { return c == '/' || c == '\\' || c == ':'; }
}  // namespace

std::string ExtractFileName(const std::string& path) {
    // The base of a reverse iterator is the position after the delimiter found, or the start of
    // the path when there is none.
    const auto it = std::find_if(path.rbegin(), path.rend(), IsPathDelimiter);
    return std::string(it.base(), path.end());
}

std::string ExtractFileExt(const std::string& path) {
    // Searching the bare name keeps a dot in a folder from counting: "a.b/c" has no extension,
    // while "x.tar.bmp" gives "bmp".
    const std::string name = ExtractFileName(path);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

}  // namespace shapetrace
