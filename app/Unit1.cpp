#include "Unit1.h"

#include <string>

#include <QActionGroup>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QStatusBar>

#include "Application.h"
#include "Settings.h"
#include "WindowRun.h"
#include "shapetrace/BitmapIO.h"
#include "shapetrace/Export.h"
#include "shapetrace/Picture.h"

TForm1* Form1 = nullptr;

namespace {

using namespace shapetrace;

constexpr int kFormLeft = 168;
constexpr int kFormTop = 136;
// Client area below the menu bar: the picture view and the status bar.
constexpr int kClientWidth = 619;
constexpr int kViewHeight = 399;
constexpr int kStatusBarHeight = 19;

constexpr const char* kPictureFilter =
    "All (*.bmp;*.ico;*.emf;*.wmf)|*.bmp;*.ico;*.emf;*.wmf|Bitmaps (*.bmp)|*.bmp|Icons (*.ico)|*.ico|"
    "Enhanced Metafiles (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf";

// How often the status bar shows the progress of a run.
constexpr int kProgressMilliseconds = 250;

// The open dialog's filter: first (and selected) every picture the window
// loads, then the four kinds of picture the view was made for, one entry
// per further raster format read as a bitmap, and every file.
QString LoadFilter() {
    QString extra;
    // The first entry of kPictureFilter must stay the one that lists all four patterns, since the
    // patterns of "All pictures" start from it.
    QStringList all = ParseFilter(QString::fromLatin1(kPictureFilter)).front().Patterns;
    for (const TRasterFormat& format : ExtraRasterFormats()) {
        QStringList patterns;
        for (const std::string& ext : format.Extensions) patterns << QStringLiteral("*.") + QString::fromStdString(ext);
        all << patterns;
        const QString list = patterns.join(QLatin1Char(';'));
        // Each format adds one entry: a name X with the extensions a and b becomes "|X
        // (*.a;*.b)|*.a;*.b".
        extra += QStringLiteral("|%1 (%2)|%2").arg(QString::fromStdString(format.Name), list);
    }
    return QStringLiteral("All pictures|") + all.join(QLatin1Char(';')) + QLatin1Char('|') +
           QString::fromLatin1(kPictureFilter) + extra + QStringLiteral("|All files (*)|*");
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
    setupUi(this);
    OpenDialog.Filter = LoadFilter();
    SetUpSaveDialog();
    const auto handler = [this](void (TForm1::*command)()) {
        return [this, command] { RunHandler([this, command] { (this->*command)(); }); };
    };
    connect(Load1, &QAction::triggered, this, handler(&TForm1::Load1Click));
    connect(SaveResultAs1, &QAction::triggered, this, handler(&TForm1::SaveResultAs1Click));
    connect(Quit1, &QAction::triggered, this, &QWidget::close);
    connect(Cancel1, &QAction::triggered, this, [this] { CancelRun(); });
    addAction(Cancel1);  // Esc works wherever the focus is in the window

    auto* views = new QActionGroup(this);
    for (QAction* a : {ViewPicture1, ViewResult1, ViewOverlay1}) views->addAction(a);
    ViewPicture1->setChecked(true);
    connect(ViewPicture1, &QAction::triggered, this, [this] { ShowView(TView::Picture); });
    connect(ViewResult1, &QAction::triggered, this, [this] { ShowView(TView::Result); });
    connect(ViewOverlay1, &QAction::triggered, this, [this] { ShowView(TView::Overlay); });
    ZoomIn1->setShortcuts({QKeySequence::ZoomIn, QKeySequence(QStringLiteral("Ctrl+="))});
    ZoomOut1->setShortcuts(QKeySequence::ZoomOut);
    connect(ZoomFit1, &QAction::triggered, this, [this] { Image1->SetZoom(0); });
    connect(ZoomActual1, &QAction::triggered, this, [this] { Image1->SetZoom(1); });
    connect(ZoomIn1, &QAction::triggered, this, [this] { Image1->ZoomBy(1.25); });
    connect(ZoomOut1, &QAction::triggered, this, [this] { Image1->ZoomBy(1 / 1.25); });
    connect(Image1, &TImage::ZoomChanged, this, [this] { UpdateActions(); });
    connect(AnalyseAgain1, &QAction::triggered, this, handler(&TForm1::AnalyseAgain1Click));
    MakeLegendPanel();
    MakeCleanPanel();
    MakeAnalysisBar();
    for (QMenu* menu : {file1, view1, analysis1}) menu->installEventFilter(this);

    StatusLabel = new QLabel(StatusBar1);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    StatusLabel->setTextFormat(Qt::PlainText);
    StatusLabel->setMinimumWidth(1);  // a long text is cut, not widening the window
    StatusBar1->addWidget(StatusLabel, 1);
    CancelButton = new QToolButton(StatusBar1);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setDefaultAction(Cancel1);
    CancelButton->setAutoRaise(false);  // framed: it looks like the button it is
    CancelButton->setMaximumHeight(kStatusBarHeight);
    CancelButton->setToolTip(QStringLiteral("Stop the analysis (Esc)"));
    StatusBar1->addPermanentWidget(CancelButton);
    CancelButton->hide();
    // At the right end, as wide as its widest text: it stays in place.
    ZoomLabel = new QLabel(StatusBar1);
    ZoomLabel->setObjectName(QStringLiteral("ZoomLabel"));
    ZoomLabel->setToolTip(QStringLiteral("The shown size of the picture (View > Zoom)"));
    ZoomLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ZoomLabel->setMinimumWidth(ZoomLabel->fontMetrics().horizontalAdvance(QStringLiteral("Fit 100.0 %")) + 4);
    StatusBar1->addPermanentWidget(ZoomLabel);

    progressTimer_.setInterval(kProgressMilliseconds);
    connect(&progressTimer_, &QTimer::timeout, this, [this] { ShowProgress(); });

    // Analysis > Pair within blobs only: remembered between runs of the window.
    PairWithinBlobs1->setChecked(
        WindowSettings().value(kPairWithinBlobsKey, false).toBool());
    connect(PairWithinBlobs1, &QAction::toggled, this, [this](bool on) {
        WindowSettings().setValue(kPairWithinBlobsKey, on);
        // The clean analysis does not pair points: nothing changes for it.
        if (!CleanShapes1->isChecked()) AnalysisChoiceChanged(on);
    });
    // Analysis > Standard or Clean shapes, one of the two: remembered the same way.
    auto* modes = new QActionGroup(this);
    for (QAction* a : {StandardShapes1, CleanShapes1}) modes->addAction(a);
    CleanShapes1->setChecked(
        WindowSettings().value(kCleanShapesKey, false).toBool());
    StandardShapes1->setChecked(!CleanShapes1->isChecked());
    if (CleanShapes1->isChecked()) CleanPanel->show();
    connect(CleanShapes1, &QAction::toggled, this, [this](bool on) {
        StandardShapes1->setChecked(!on);
        WindowSettings().setValue(kCleanShapesKey, on);
        if (on) CleanPanel->show();
        UpdateActions();
        AnalysisChoiceChanged(on);
    });

    // View > Picture Colours: the shapes in their classes' colours or their
    // kinds', on screen and in what is saved.
    PictureColours1->setChecked(WindowSettings().value(kPictureColoursKey, false).toBool());
    connect(PictureColours1, &QAction::toggled, this, [this](bool on) {
        WindowSettings().setValue(kPictureColoursKey, on);
        Result.Colours = on ? TColourScheme::Picture : TColourScheme::Kind;
        ShowView(view_);
    });

    setAcceptDrops(true);
    FillRecentMenu();
    UpdateActions();

    // Qt sizes the window without its frame and puts the menu bar inside it:
    // size it so that the view and the status bar get their designed sizes.
    // Once the window has been closed, it opens where and as large as it was.
    move(kFormLeft, kFormTop);
    resize(kClientWidth,
           MainMenu1->sizeHint().height() + AnalysisBar->sizeHint().height() + kViewHeight + kStatusBarHeight);
    const QByteArray geometry =
        WindowSettings().value(kGeometryKey).toByteArray();
    if (!geometry.isEmpty()) restoreGeometry(geometry);
}

TForm1::~TForm1() {
    CancelRun();
    stopping_.clear();  // waits for the threads, while the window is whole
}

void TForm1::MakeAnalysisBar() {
    AnalysisBar = new QToolBar(QStringLiteral("Analysis"), this);
    AnalysisBar->setObjectName(QStringLiteral("AnalysisBar"));
    AnalysisBar->setMovable(false);
    AnalysisBar->setFloatable(false);
    AnalysisBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    AnalysisBar->addWidget(new QLabel(QStringLiteral(" Analysis: "), AnalysisBar));
    AnalysisBar->addAction(StandardShapes1);
    AnalysisBar->addAction(CleanShapes1);
    AnalysisBar->addSeparator();
    AnalysisBar->addAction(AnalyseAgain1);
    AnalysisBar->addAction(Legend1);
    AnalysisBar->addAction(CleanParameters1);
    AnalysisBar->addSeparator();
    SuggestionLabel = new QLabel(AnalysisBar);
    SuggestionLabel->setObjectName(QStringLiteral("SuggestionLabel"));
    SuggestionLabel->setTextFormat(Qt::RichText);
    SuggestionLabel->setMinimumWidth(1);
    connect(SuggestionLabel, &QLabel::linkActivated, this, [this] { CleanShapes1->setChecked(true); });
    AnalysisBar->addWidget(SuggestionLabel)->setVisible(false);
    addToolBar(Qt::TopToolBarArea, AnalysisBar);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // Qt shows no status tip for a disabled menu item: the window does, so
    // that a greyed Save says why.
    auto* menu = qobject_cast<QMenu*>(watched);
    if (menu && event->type() == QEvent::MouseMove) {
        const QAction* item = menu->actionAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        if (item && !item->isEnabled() && !item->statusTip().isEmpty()) StatusBar1->showMessage(item->statusTip());
    } else if (menu && event->type() == QEvent::Hide) {
        StatusBar1->clearMessage();
    }
    return QMainWindow::eventFilter(watched, event);
}

bool TForm1::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) FormActivate();
    return QMainWindow::event(event);
}

void TForm1::FormActivate() {}

void TForm1::Load1Click() {
    if (!OpenDialog.Execute()) return;
    const std::string fileName = OpenDialog.FileName;
    // This inner RunHandler knows the file, so its error box can name it and give a reason; the
    // one set up in the constructor knows none.
    RunHandler([&] { LoadFile(fileName); }, fileName);
}

void TForm1::LoadFile(const std::string& fileName) {
    Image1->LoadFromFile(fileName);
    CancelRun();
    (Form1 ? Form1 : this)->setWindowTitle(QString::fromStdString(ExtractFileName(fileName)));
    loaded_ = Image1->Picture();
    Image1->SetZoom(0);  // a new picture opens fitted
    shownFile_ = fileName;
    NoteRecentFile(fileName);
    StartRun(fileName);
}


void TForm1::SetStatus(const QString& text) { StatusLabel->setText(text); }

void TForm1::ShowView(TView view) {
    if ((view == TView::Result || view == TView::Overlay) && result_.Empty()) view = TView::Picture;
    view_ = view;
    // The result's records are drawn as vectors, sharp at every zoom; the
    // view still holds the result drawing itself.
    switch (view) {
        case TView::Picture: Image1->SetPicture(loaded_); break;
        case TView::Result: Image1->SetShapes(result_, TPicture(), shapes_, ShapePens()); break;
        case TView::Overlay: Image1->SetShapes(overlay_, faded_, shapes_, ShapePens()); break;
    }
    UpdateActions();
}

std::vector<shapetrace::TColor> TForm1::ShapePens() const {
    std::vector<TColor> pens;
    if (Result.Colours == TColourScheme::Picture)
        for (const TDrawnShape& shape : shapes_) pens.push_back(shapetrace::ShapePen(Result, shape));
    return pens;
}

void TForm1::UpdateActions() {
    const bool running = Running();
    Cancel1->setEnabled(running);
    CancelButton->setVisible(running);
    SaveResultAs1->setEnabled(completed_ && !running);
    QString why;
    if (completed_ && !running)
        why = QStringLiteral("Saves the result of the picture on screen as SVG, DXF, PNG, BMP or JSON");
    else if (loaded_.Empty())
        why = QStringLiteral("Nothing to save yet: load a picture and let its analysis complete");
    else if (running)
        why = QStringLiteral("Can be saved once the analysis of the picture on screen completes");
    else if (cancelled_)
        why = QStringLiteral("Nothing to save: the analysis of the picture on screen was cancelled (Analyse Again)");
    else
        why = QStringLiteral("Nothing to save: the picture on screen could not be analysed");
    SaveResultAs1->setStatusTip(why);
    const bool clean = CleanShapes1->isChecked();
    PairWithinBlobs1->setEnabled(!clean);
    CleanPanel->widget()->setEnabled(clean);
    PairWithinBlobs1->setStatusTip(
        clean ? QStringLiteral("Clean shapes pair no points: the choice is for the standard analysis")
              : QStringLiteral("Pairs stroke ends and corners only within their blob: much faster on large pictures"));
    const bool raster = loaded_.Kind() == TPictureKind::Bitmap || loaded_.Kind() == TPictureKind::Icon;
    AnalyseAgain1->setEnabled(!loaded_.Empty() && raster && !running);
    ViewResult1->setEnabled(!result_.Empty());
    ViewOverlay1->setEnabled(!result_.Empty());
    ViewPicture1->setChecked(view_ == TView::Picture);
    ViewResult1->setChecked(view_ == TView::Result);
    ViewOverlay1->setChecked(view_ == TView::Overlay);
    ZoomFit1->setChecked(Image1->Zoom() == 0);
    ZoomActual1->setChecked(Image1->Zoom() == 1);
    UpdateZoomLabel();
}

void TForm1::UpdateZoomLabel() {
    const double scale = Image1->ShownScale();
    if (scale <= 0) {
        ZoomLabel->clear();
        return;
    }
    // Below 10 % one decimal is shown: 0.05 gives "5.0 %", 0.5 gives "50 %".
    const QString percent = QStringLiteral("%1 %").arg(scale * 100, 0, 'f', scale < 0.1 ? 1 : 0);
    ZoomLabel->setText(Image1->Zoom() == 0 ? QStringLiteral("Fit ") + percent : percent);
}




void TForm1::closeEvent(QCloseEvent* event) {
    CancelRun();
    WindowSettings().setValue(kGeometryKey, saveGeometry());
    QMainWindow::closeEvent(event);
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    // Only the first item of a drag counts, here and in dropEvent; others dropped with it are
    // ignored.
    if (!urls.isEmpty() && urls.first().isLocalFile()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile()) return;
    event->acceptProposedAction();
    const std::string path = FromLocalPath(urls.first().toLocalFile());
    // Qt calls dropEvent directly and not through the constructor's wrapper, so the error handling
    // is set up here.
    RunHandler([&] { LoadFile(path); }, path);
}
