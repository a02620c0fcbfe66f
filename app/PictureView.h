#pragma once
// TImage: the picture view. Shows its picture anchored at the top-left corner,
// at natural size when it fits, otherwise scaled down proportionally.
#include <string>

#include <QWidget>

#include "shapetrace/Bitmap.h"
#include "shapetrace/Picture.h"

namespace shapetrace {

class TImage : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool Proportional READ proportional WRITE setProportional)

public:
    explicit TImage(QWidget* parent = nullptr);

    const TPicture& Picture() const { return picture_; }
    // Loads the file into the picture (see TPicture::LoadFromFile). On an
    // error the picture stays as it was.
    void LoadFromFile(const std::string& fileName);
    // The view now holds a copy of the bitmap and shows it.
    void Assign(const TBitmap& bitmap);
    void SetPicture(TPicture picture);

    bool proportional() const { return proportional_; }
    void setProportional(bool on);

    // Where the picture is painted: top-left corner at (0, 0), this size.
    TDisplaySize DisplaySize() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TPicture picture_;
    bool proportional_ = false;
};

}  // namespace shapetrace
