#pragma once
// TPicture: what the picture view shows. Loads bitmaps, icons, enhanced
// metafiles and metafiles by the file's extension, or holds a copy of a
// TBitmap. Qt Gui and Qt Svg only (no widgets).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QRect>

#include "shapetrace/Bitmap.h"
#include "shapetrace/BitmapImage.h"

class QPainter;
class QSvgRenderer;

namespace shapetrace {

enum class TPictureKind { None, Bitmap, Icon, EnhancedMetafile, Metafile };

class TPicture {
public:
    TPicture() = default;

    // Loads the file, choosing the reader by its extension without regard to
    // case: bmp, ico, emf, wmf, and the extensions of ExtraRasterFormats(),
    // which are read as bitmaps by LoadPictureFile. The extension gives the
    // kind of picture; a raster file's content picks its decoder (a PNG
    // named .bmp is read as the PNG it holds). Raises
    //  - EUnknownExtension "Unknown picture file extension (.%s)" for any
    //    other extension (checked before the file is opened);
    //  - EFOpenError "Cannot open file %s" when the file cannot be opened;
    //  - EInvalidGraphic "Bitmap image is not valid" / "Icon image is not
    //    valid" / "Metafile is not valid" when it is damaged, truncated, of
    //    a format no decoder knows or absurdly large.
    static TPicture LoadFromFile(const std::string& fileName);

    // A bitmap picture holding a copy of the pixels.
    static TPicture FromBitmap(const TBitmap& bitmap);
    // A bitmap picture showing the image.
    static TPicture FromImage(QImage image);

    TPictureKind Kind() const { return kind_; }
    bool Empty() const { return width_ <= 0 || height_ <= 0; }
    // Size in pixels; a metafile's is its frame at 96 dots per inch.
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }

    // Draws the picture scaled into target. An empty picture draws nothing.
    void Draw(QPainter& painter, const QRect& target) const;
    // The picture at its natural size (transparent where a metafile or an
    // icon draws nothing); a null image for an empty picture.
    QImage ToImage() const;

private:
    TPictureKind kind_ = TPictureKind::None;
    int32_t width_ = 0;
    int32_t height_ = 0;
    QImage image_;                        // bitmaps and icons
    std::shared_ptr<QSvgRenderer> svg_;   // metafiles, kept as vectors
};

// The raster formats beyond bitmaps and icons that pictures are read in
// (those the command-line tool reads: Qt's codecs without the vector ones),
// each with its name ("PNG", "JPEG") and its lower-case extensions.
struct TRasterFormat {
    std::string Name;
    std::vector<std::string> Extensions;
};
std::vector<TRasterFormat> ExtraRasterFormats();
// True when the extension (any case, no dot) is one of ExtraRasterFormats().
bool IsExtraRasterExtension(const std::string& ext);

// Size at which a picture is shown in a view with proportional display and
// no stretching: the natural size when it fits, otherwise scaled down keeping
// its aspect ratio, each scaled side truncated to whole pixels.
struct TDisplaySize {
    int32_t Width = 0;
    int32_t Height = 0;
    friend bool operator==(const TDisplaySize&, const TDisplaySize&) = default;
};
TDisplaySize ProportionalDisplaySize(int32_t pictureWidth, int32_t pictureHeight,
                                     int32_t viewWidth, int32_t viewHeight);

// The file name without its directory: the part after the last "/", "\" or
// ":" (the whole path when it has none of them).
std::string ExtractFileName(const std::string& path);
// The extension of the file name without its dot ("" when it has none).
std::string ExtractFileExt(const std::string& path);

}  // namespace shapetrace
