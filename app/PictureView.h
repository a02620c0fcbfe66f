#pragma once
// TImage: the picture view. Shows its picture fitted (the default): at
// natural size when it fits, otherwise scaled down proportionally; or at a
// zoom factor, with scroll bars when it is larger than the view. A picture
// narrower or lower than the view is centred in that direction. Shrunk
// pictures are smoothed, enlarged ones keep their pixels square.
#include <string>
#include <vector>

#include <QAbstractScrollArea>
#include <QImage>

#include "shapetrace/Bitmap.h"
#include "shapetrace/Picture.h"
#include "shapetrace/Records.h"

namespace shapetrace {

class TImage : public QAbstractScrollArea {
    Q_OBJECT
    Q_PROPERTY(bool Proportional READ proportional WRITE setProportional)

public:
    // Zoom factors that ZoomBy stops at.
    static constexpr double kMinZoom = 1.0 / 16;
    static constexpr double kMaxZoom = 32.0;

    explicit TImage(QWidget* parent = nullptr);

    const TPicture& Picture() const { return picture_; }
    // Loads the file into the picture (see TPicture::LoadFromFile). On an
    // error the picture stays as it was.
    void LoadFromFile(const std::string& fileName);
    // The view now holds a copy of the bitmap and shows it.
    void Assign(const TBitmap& bitmap);
    void SetPicture(TPicture picture);
    // Shows shapes as vectors, sharp at every zoom: picture stays what
    // Picture() holds (the result drawing, say), while the view paints
    // `under` (or white, when it is empty) at the picture's place and size
    // and the records over it, each in pens[i] where given, else in its
    // kind's colour.
    void SetShapes(TPicture picture, TPicture under, std::vector<TDrawnShape> shapes, std::vector<TColor> pens = {});
    // True while the view paints records rather than its picture.
    bool ShowsShapes() const { return vector_; }
    const std::vector<TDrawnShape>& Shapes() const { return shapes_; }
    const std::vector<TColor>& Pens() const { return pens_; }

    bool proportional() const { return proportional_; }
    void setProportional(bool on);

    // 0 = fitted (see above); otherwise the scale of the shown picture.
    double Zoom() const { return zoom_; }
    void SetZoom(double factor);
    // Multiplies the shown scale (of a fitted picture too) by step.
    void ZoomBy(double step);

    // The size the picture is painted at.
    TDisplaySize DisplaySize() const;
    // Where it is painted in the viewport: centred where it is smaller than
    // the view, else from the scrolled distance.
    QRect PictureRect() const;
    // The shown size in terms of the natural size (1 = 100 %); 0 without a
    // picture.
    double ShownScale() const;

signals:
    // The zoom factor or the shown scale changed (a new picture, a resize).
    void ZoomChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void Show(TPicture picture, TPicture under, std::vector<TDrawnShape> shapes, std::vector<TColor> pens,
              bool vector);
    void UpdateScrollBars();
    void PaintPicture(QPainter& painter, const TPicture& picture, QImage& shrunk);

    TPicture picture_;
    bool vector_ = false;
    TPicture under_;
    std::vector<TDrawnShape> shapes_;
    std::vector<TColor> pens_;
    bool proportional_ = false;
    double zoom_ = 0.0;
    QImage shrunk_;  // the picture smoothly scaled to its last shrunk size
};

}  // namespace shapetrace
