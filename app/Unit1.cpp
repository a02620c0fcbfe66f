#include "Unit1.h"

#include <QApplication>
#include <QEvent>

#include "Application.h"
#include "shapetrace/Picture.h"
#include "shapetrace/Pipeline.h"

TForm1* Form1 = nullptr;

namespace {

constexpr int kFormLeft = 168;
constexpr int kFormTop = 136;
// Client area below the menu bar: the picture view and the status bar.
constexpr int kClientWidth = 619;
constexpr int kViewHeight = 399;
constexpr int kStatusBarHeight = 19;

constexpr const char* kPictureFilter =
    "All (*.bmp;*.ico;*.emf;*.wmf)|*.bmp;*.ico;*.emf;*.wmf|Bitmaps (*.bmp)|*.bmp|Icons (*.ico)|*.ico|"
    "Enhanced Metafiles (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf";

}  // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
    setupUi(this);
    OpenDialog.Filter = QString::fromLatin1(kPictureFilter);
    connect(Load1, &QAction::triggered, this, [this] { shapetrace::RunHandler([this] { Load1Click(); }); });

    // Qt sizes the window without its frame and puts the menu bar inside it:
    // size it so that the view and the status bar get their designed sizes.
    move(kFormLeft, kFormTop);
    resize(kClientWidth, MainMenu1->sizeHint().height() + kViewHeight + kStatusBarHeight);
}

bool TForm1::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) FormActivate();
    return QMainWindow::event(event);
}

void TForm1::FormActivate() {}

void TForm1::Load1Click() {
    if (!OpenDialog.Execute()) return;
    const std::string fileName = OpenDialog.FileName;

    Image1->LoadFromFile(fileName);
    Form1->setWindowTitle(QString::fromStdString(shapetrace::ExtractFileName(fileName)));

    // Steps that need no window: context reset from the picture's size, the
    // region loop and the extractor's release call.
    shapetrace::RunPicture(Context, fileName, Image1->Picture().Width(), Image1->Picture().Height());

    Image1->repaint();
    QApplication::processEvents();
    Image1->Assign(Context.ResultBitmap);
    Image1->repaint();
    QApplication::processEvents();
}
