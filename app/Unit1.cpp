/*
 * Drives the main window: loads a picture, analyses it on a worker thread and shows, overlays and
 * saves the result. LoadFile shows the file and calls StartRun, whose thread fills a TRun and
 * posts FinishRun back to the window's thread; StopRun and CancelRun end a run early. The window's
 * state lies in loaded_, result_, overlay_ and the flags completed_, failed_ and cancelled_.
 * UpdateActions derives menus and status tips from that state, so it must be called after a
 * change. The old run has to be stopped before a new one starts.
 */
#include "Unit1.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <map>
#include <mutex>
#include <new>
#include <stop_token>
#include <thread>
#include <utility>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QSaveFile>
#include <QSettings>
#include <QStatusBar>

#include "Application.h"
#include "shapetrace/BitmapIO.h"
#include "shapetrace/BitmapImage.h"
#include "shapetrace/Errors.h"
#include "shapetrace/Export.h"
#include "shapetrace/Picture.h"
#include "shapetrace/Pipeline.h"
#include "shapetrace/ProgressText.h"
#include "shapetrace/ShapeColors.h"

TForm1* Form1 = nullptr;

namespace {

using namespace shapetrace;
using Clock = std::chrono::steady_clock;

constexpr int kFormLeft = 168;
constexpr int kFormTop = 136;
// Client area below the menu bar: the picture view and the status bar.
constexpr int kClientWidth = 619;
constexpr int kViewHeight = 399;
constexpr int kStatusBarHeight = 19;

constexpr const char* kPictureFilter =
    "All (*.bmp;*.ico;*.emf;*.wmf)|*.bmp;*.ico;*.emf;*.wmf|Bitmaps (*.bmp)|*.bmp|Icons (*.ico)|*.ico|"
    "Enhanced Metafiles (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf";

// The save dialog's entries, in the order of kSaveFormats.
constexpr const char* kSaveFilter =
    "SVG drawing (*.svg)|*.svg|DXF drawing (*.dxf)|*.dxf|PNG picture (*.png)|*.png|BMP picture (*.bmp)|*.bmp|"
    "JSON data (*.json)|*.json";
constexpr OutputFormat kSaveFormats[] = {OutputFormat::Svg, OutputFormat::Dxf, OutputFormat::Png, OutputFormat::Bmp,
                                         OutputFormat::Json};

// The analysis thread (and the threads it starts, which inherit it) yields
// to the interface thread: repaints and input come first on a busy machine.
constexpr int kAnalysisNiceness = 10;

void LowerThisThreadsPriority() {
#ifdef __linux__
    // Given a thread id, Linux changes the priority of that thread alone, so the window keeps its
    // own. The result is not checked: if the call fails, the analysis runs at normal priority.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), kAnalysisNiceness);
#endif
}

// How often the status bar shows the progress of a run.
constexpr int kProgressMilliseconds = 250;
// The share of the picture that shows through under the result's shapes.
constexpr double kOverlayPictureOpacity = 0.3;

// Where File > Open Recent keeps its files.
const QString kRecentKey = QStringLiteral("RecentFiles");
const QString kPairWithinBlobsKey = QStringLiteral("PairWithinBlobs");
const QString kCleanShapesKey = QStringLiteral("CleanShapes");
QString SettingsOrganization() { return QStringLiteral("shapetrace"); }
QString SettingsApplication() { return QStringLiteral("shapetrace-gui"); }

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

// Keys of the window's settings.
const QString kGeometryKey = QStringLiteral("Geometry");
const QString kSaveFolderKey = QStringLiteral("SaveFolder");

// These two convert between the byte strings used for paths outside Qt and Qt's own strings, both
// with Qt's file name encoding, so a path must go back through the matching one.
QString LocalPath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }
std::string FromLocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The result's shapes (every pixel that is not white) over the picture,
// faded towards white.
QImage OverlayImage(const TPicture& picture, const TBitmap& result) {
    QImage out(result.Width(), result.Height(), QImage::Format_RGB32);
    if (out.isNull()) return out;
    out.fill(Qt::white);
    {
        // The painter must have ended before the pixels are written directly through scanLine,
        // hence the inner block. At opacity 0.3 over white a black pixel comes out at about 70 %
        // of full brightness.
        QPainter painter(&out);
        painter.setOpacity(kOverlayPictureOpacity);
        picture.Draw(painter, out.rect());
    }
    for (int32_t y = 0; y < result.Height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        const TColor* row = result.Row(y);
        for (int32_t x = 0; x < result.Width(); ++x)
            if (row[x] != clWhite)
                line[x] = ToQRgb(row[x]);
    }
    return out;
}

QString Counted(qsizetype n, const char* singular, const char* plural) {
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? singular : plural));
}

// "8 regions, 10 segments, 32 lines, 14 quads, every pair, 0.03 s"
QString Summary(const Analysis& analysis, double seconds) {
    std::map<ShapeKind, qsizetype> counts;
    for (const TDrawnShape& s : analysis.Shapes) ++counts[s.Kind];
    QString text = Counted(static_cast<qsizetype>(analysis.Regions.size()), "region", "regions") + QStringLiteral(", ") +
                   Counted(counts[ShapeKind::Segment], "segment", "segments") + QStringLiteral(", ") +
                   Counted(counts[ShapeKind::Line], "line", "lines") + QStringLiteral(", ") +
                   Counted(counts[ShapeKind::Quad], "quad", "quads");
    // Triangles and circles are named only when there are some; the four counts before them are
    // shown even when they are 0.
    if (counts[ShapeKind::Triangle]) text += QStringLiteral(", ") + Counted(counts[ShapeKind::Triangle], "triangle", "triangles");
    if (counts[ShapeKind::Circle]) text += QStringLiteral(", ") + Counted(counts[ShapeKind::Circle], "circle", "circles");
    if (analysis.Mode == AnalysisMode::Clean)
        text += QStringLiteral(", clean shapes");
    else
        text += analysis.Pairing == PairingMode::Local ? QStringLiteral(", pairs within blobs") : QStringLiteral(", every pair");
    return text + QStringLiteral(", %1 s").arg(seconds, 0, 'f', 2);
}

}  // namespace

// One analysis on its worker thread. The thread writes Result and Error and
// then posts FinishRun; Progress is shared under Mutex.
struct TForm1::TRun {
    // Numbers the run, so that a FinishRun posted by an earlier one can be told apart.
    int Serial = 0;
    std::string FileName;
    Clock::time_point Started = Clock::now();
    // Written by the worker without the lock; the window reads it only after joining the thread.
    Analysis Result;
    // Null after a completed analysis; a cancelled run is known by the ECancelled it holds.
    std::exception_ptr Error;
    std::mutex Mutex;
    TRunProgress Progress;
    std::jthread Thread;  // declared last: stopped and joined first
};

// setupUi comes first because it creates the actions and widgets that the rest connects or fills.
// The window's size is set last, when the menu bar has its content.
TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
    setupUi(this);
    OpenDialog.Filter = LoadFilter();
    SavePictureDialog1.Filter = QString::fromLatin1(kSaveFilter);
    // Wraps a command in RunHandler, so that an exception it throws is shown in the error box and
    // does not escape into Qt's event loop.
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
    // UpdateActions uses CancelButton and ZoomLabel, which are made further down, so nothing may
    // change the picture or its zoom before then.
    connect(Image1, &TImage::ZoomChanged, this, [this] { UpdateActions(); });
    FillLegendMenu();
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
        QSettings(SettingsOrganization(), SettingsApplication()).value(kPairWithinBlobsKey, false).toBool());
    // Connected only after the stored value is set, so that restoring it neither writes the
    // setting again nor reaches AnalysisChoiceChanged.
    connect(PairWithinBlobs1, &QAction::toggled, this, [this](bool on) {
        QSettings(SettingsOrganization(), SettingsApplication()).setValue(kPairWithinBlobsKey, on);
        AnalysisChoiceChanged(on);
    });
    // Analysis > Clean shapes: remembered the same way.
    CleanShapes1->setChecked(
        QSettings(SettingsOrganization(), SettingsApplication()).value(kCleanShapesKey, false).toBool());
    connect(CleanShapes1, &QAction::toggled, this, [this](bool on) {
        QSettings(SettingsOrganization(), SettingsApplication()).setValue(kCleanShapesKey, on);
        AnalysisChoiceChanged(on);
    });

    setAcceptDrops(true);
    FillRecentMenu();
    UpdateActions();

    // Qt sizes the window without its frame and puts the menu bar inside it:
    // size it so that the view and the status bar get their designed sizes.
    // Once the window has been closed, it opens where and as large as it was.
    move(kFormLeft, kFormTop);
    resize(kClientWidth, MainMenu1->sizeHint().height() + kViewHeight + kStatusBarHeight);
    const QByteArray geometry =
        QSettings(SettingsOrganization(), SettingsApplication()).value(kGeometryKey).toByteArray();
    if (!geometry.isEmpty()) restoreGeometry(geometry);
}

// The worker posts to this window and writes into the run, so it must have ended before the
// members go.
TForm1::~TForm1() { StopRun(); }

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
    // Loading comes first because it may throw: the old picture, its run and its result then stay
    // as they were.
    Image1->LoadFromFile(fileName);
    StopRun();
    (Form1 ? Form1 : this)->setWindowTitle(QString::fromStdString(ExtractFileName(fileName)));
    // Kept apart from Image1, which later shows the result or the overlay; StartRun reads it, so
    // it must be set before that call.
    loaded_ = Image1->Picture();
    Image1->SetZoom(0);  // a new picture opens fitted
    shownFile_ = fileName;
    NoteRecentFile(fileName);
    StartRun(fileName);
}

// Callers stop the previous run first. The settings and the picture's size are copied here on the
// window's thread, so the worker need not touch widgets or loaded_.
void TForm1::StartRun(const std::string& fileName) {
    // Whatever result there was belongs to no picture on screen any more.
    result_ = overlay_ = TPicture();
    completed_ = failed_ = cancelled_ = false;
    view_ = TView::Picture;
    Image1->SetPicture(loaded_);
    auto run = std::make_unique<TRun>();
    run->Serial = ++runSerial_;
    run->FileName = fileName;
    const int32_t width = loaded_.Width(), height = loaded_.Height();
    // Pictures are read as the command-line tool reads them: bitmaps by the
    // BMP reader, icons and other raster formats by their codecs.
    // Metafiles are shown but not analysed.
    const bool metafile = loaded_.Kind() == TPictureKind::EnhancedMetafile || loaded_.Kind() == TPictureKind::Metafile;
    const PairingMode pairing = PairWithinBlobs1->isChecked() ? PairingMode::Local : PairingMode::All;
    const AnalysisMode mode = CleanShapes1->isChecked() ? AnalysisMode::Clean : AnalysisMode::Standard;
    TRun* r = run.get();
    run->Thread = std::jthread([this, r, width, height, metafile, pairing, mode](std::stop_token stop) {
        LowerThisThreadsPriority();
        Params params;
        params.Pairing = pairing;
        params.Mode = mode;
        Progress progress{[r](const TRunProgress& p) {
            // The callback runs while Analyse works, and ShowProgress reads the same field from
            // the window's thread.
            std::lock_guard lock(r->Mutex);
            r->Progress = p;
        }};
        // An exception that left the thread function would end the program, so whatever is thrown
        // is stored in Error for FinishRun.
        try {
            if (metafile)
                throw EInvalidGraphic::Bitmap("a metafile is shown but not analysed: only raster pictures are");
            TBitmap picture = LoadPicture(r->FileName);
            // The file is read a second time here, so it may no longer be the picture on screen; a
            // different size is taken as a change.
            if (picture.Width() != width || picture.Height() != height)
                throw EInvalidGraphic::Bitmap("the file changed since it was shown");
            r->Result = Analyse(std::move(picture), params, &progress, std::move(stop));
        } catch (const std::bad_alloc&) {
            r->Error = std::make_exception_ptr(EOutOfMemory());
        } catch (...) {
            r->Error = std::current_exception();
        }
        if (r->Error) {
            // A failed run leaves an empty analysis of the picture's size.
            r->Result = Analysis{};
            r->Result.Width = width;
            r->Result.Height = height;
            r->Result.Pairing = pairing;
            r->Result.Mode = mode;
            try {
                r->Result.Drawing = TBitmap(width, height);
            } catch (const std::bad_alloc&) {
            }
        }
        // The queued call runs later on the window's thread, where widgets may be used. It carries
        // the serial and not r, since the run may have been destroyed by then.
        QMetaObject::invokeMethod(this, [this, serial = r->Serial] { FinishRun(serial); }, Qt::QueuedConnection);
    });
    // Even if the worker has already posted FinishRun, the call waits until the event loop runs
    // again, so it finds run_ set.
    run_ = std::move(run);
    progressTimer_.start();
    ShowProgress();
    UpdateActions();
}

void TForm1::CancelRun() {
    // This only asks the worker to stop and returns at once; the end still comes through
    // FinishRun, which sees ECancelled, or a finished result if the analysis was done before it
    // noticed.
    if (run_) run_->Thread.request_stop();
}

void TForm1::StopRun() {
    // Without a run nothing happens, so callers need not check. With one, the window stands still
    // until the worker has reacted to the stop request and ended. A FinishRun already posted by
    // this run finds run_ empty or holding another serial and returns.
    if (!run_) return;
    run_->Thread.request_stop();
    run_->Thread.join();
    run_.reset();
    progressTimer_.stop();
    cancelled_ = true;
    SetStatus(QStringLiteral("Cancelled"));
    UpdateActions();
    emit RunFinished();
}

void TForm1::FinishRun(int serial) {
    if (!run_ || run_->Serial != serial) return;  // a run stopped since
    // Held locally, the run keeps its Error and FileName until the error box below is closed,
    // whatever happens to run_ meanwhile, and ShowProgress finds run_ empty.
    const std::unique_ptr<TRun> run = std::move(run_);
    run->Thread.join();
    progressTimer_.stop();
    const std::chrono::duration<double> seconds = Clock::now() - run->Started;

    bool cancelled = false;
    if (run->Error) {
        // Rethrowing is the way to learn the type held in an exception_ptr. Other errors are
        // dropped here and shown further down.
        try {
            std::rethrow_exception(run->Error);
        } catch (const ECancelled&) {
            cancelled = true;
        } catch (...) {
        }
    }
    if (cancelled) {
        // The earlier analysis stays in Result, but it is not this picture's.
        cancelled_ = true;
        SetStatus(QStringLiteral("Cancelled"));
    } else {
        // A failed run also replaces Result, with the empty analysis the worker prepared, so no
        // earlier picture's data stays in it.
        Result = std::move(run->Result);
        completed_ = !run->Error;
        failed_ = !completed_;
        if (completed_) {
            // result_ and overlay_ must be filled before ShowView, which falls back to the picture
            // while result_ is empty.
            result_ = TPicture::FromBitmap(Result.Drawing);
            overlay_ = TPicture::FromImage(OverlayImage(loaded_, Result.Drawing));
            ShowView(TView::Result);
            SetStatus(Summary(Result, seconds.count()));
        } else {
            SetStatus(QString());
        }
    }
    // The menus are brought up to date before the error box, which can stay open for long;
    // RunFinished is sent after it has closed.
    UpdateActions();
    if (run->Error && !cancelled) RunHandler([&] { std::rethrow_exception(run->Error); }, run->FileName);
    emit RunFinished();
}

void TForm1::SetStatus(const QString& text) { StatusLabel->setText(text); }

void TForm1::ShowProgress() {
    if (!run_) return;
    TRunProgress p;
    {
        // Only the copy is made under the lock, so the worker is not held up while the text is
        // built.
        std::lock_guard lock(run_->Mutex);
        p = run_->Progress;
    }
    const std::chrono::duration<double> seconds = Clock::now() - run_->Started;
    // The elapsed time first: a narrow window cuts the end of the text.
    SetStatus(QStringLiteral("Analysing (%1 s): %2")
                  .arg(seconds.count(), 0, 'f', 1)
                  .arg(QString::fromStdString(ProgressText(p))));
}

void TForm1::AnalysisChoiceChanged(bool) {
    // Nothing on screen, or a picture that cannot be analysed: nothing to redo.
    if (loaded_.Empty() || failed_) return;
    // StartRun reads both check marks itself, so the same path serves either choice; the view
    // returns to the picture until the new result is there.
    StopRun();
    StartRun(shownFile_);
}

void TForm1::ShowView(TView view) {
    // Asking for a result that is not there shows the picture; UpdateActions then moves the tick
    // back to the view really shown.
    if ((view == TView::Result || view == TView::Overlay) && result_.Empty()) view = TView::Picture;
    view_ = view;
    switch (view) {
        case TView::Picture: Image1->SetPicture(loaded_); break;
        case TView::Result: Image1->SetPicture(result_); break;
        case TView::Overlay: Image1->SetPicture(overlay_); break;
    }
    UpdateActions();
}

void TForm1::UpdateActions() {
    const bool running = Running();
    Cancel1->setEnabled(running);
    CancelButton->setVisible(running);
    SaveResultAs1->setEnabled(completed_ && !running);
    // The order of the cases matters: a picture being analysed has completed_ unset as well, and
    // cancelled_ is looked at only when no run is going.
    QString why;
    if (completed_ && !running)
        why = QStringLiteral("Saves the result of the picture on screen as SVG, DXF, PNG, BMP or JSON");
    else if (loaded_.Empty())
        why = QStringLiteral("Nothing to save yet: load a picture and let its analysis complete");
    else if (running)
        why = QStringLiteral("Can be saved once the analysis of the picture on screen completes");
    else if (cancelled_)
        why = QStringLiteral("Nothing to save: the analysis of the picture on screen was cancelled (load it again)");
    else
        why = QStringLiteral("Nothing to save: the picture on screen could not be analysed");
    SaveResultAs1->setStatusTip(why);
    ViewResult1->setEnabled(!result_.Empty());
    ViewOverlay1->setEnabled(!result_.Empty());
    // setChecked sends toggled but not triggered; the view and zoom commands are connected to
    // triggered, so moving the ticks here does not call them again.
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

void TForm1::SaveResultAs1Click() {
    if (!completed_ || Running()) return;
    QSettings settings(SettingsOrganization(), SettingsApplication());
    const QFileInfo picture(LocalPath(shownFile_));
    // The folder last saved to, else the picture's.
    QDir folder = picture.dir();
    if (const QString last = settings.value(kSaveFolderKey).toString(); !last.isEmpty() && QDir(last).exists())
        folder = QDir(last);
    SavePictureDialog1.FileName = FromLocalPath(folder.filePath(picture.completeBaseName() + QStringLiteral(".svg")));
    if (!SavePictureDialog1.Execute()) return;
    std::string path = SavePictureDialog1.FileName;
    // The extension in the chosen name decides; without a known one the selected filter entry
    // does, so a FilterIndex of 1 means Dxf. The clamp keeps the index within kSaveFormats.
    std::optional<OutputFormat> format = FormatFromPath(path);
    if (!format) {
        const int index = std::clamp(SavePictureDialog1.FilterIndex, 0, static_cast<int>(std::size(kSaveFormats)) - 1);
        format = kSaveFormats[index];
        path += std::string(".") + FormatName(*format);
    }
    // The bytes are complete before the file is opened, so an export that throws leaves the target
    // file alone.
    const std::string bytes = ExportResult(*format, Result);
    // QSaveFile writes to a temporary file and puts it in place at commit, so a failed save leaves
    // an existing file as it was. The EFOpenError thrown for each failure carries path and reason
    // to the error box.
    QSaveFile file(LocalPath(path));
    if (!file.open(QIODevice::WriteOnly)) throw EFOpenError(path, file.errorString().toStdString());
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
        const std::string reason = file.errorString().toStdString();
        file.cancelWriting();
        throw EFOpenError(path, reason);
    }
    if (!file.commit()) throw EFOpenError(path, file.errorString().toStdString());
    // Reached only after a successful commit, so a folder that could not be written is not
    // remembered.
    settings.setValue(kSaveFolderKey, QFileInfo(LocalPath(path)).absolutePath());
    SetStatus(QStringLiteral("Saved %1").arg(QDir::toNativeSeparators(LocalPath(path))));
}

QStringList TForm1::RecentFiles() const {
    return QSettings(SettingsOrganization(), SettingsApplication()).value(kRecentKey).toStringList();
}

void TForm1::NoteRecentFile(const std::string& fileName) {
    const QString path = QFileInfo(LocalPath(fileName)).absoluteFilePath();
    QStringList files = RecentFiles();
    // Moves a known file to the front instead of listing it twice: A, B, C becomes B, A, C when B
    // is opened.
    files.removeAll(path);
    files.prepend(path);
    while (files.size() > kRecentFiles) files.removeLast();
    QSettings(SettingsOrganization(), SettingsApplication()).setValue(kRecentKey, files);
    FillRecentMenu();
}

void TForm1::ForgetRecentFile(const QString& path) {
    QStringList files = RecentFiles();
    files.removeAll(path);
    QSettings(SettingsOrganization(), SettingsApplication()).setValue(kRecentKey, files);
    FillRecentMenu();
}

void TForm1::FillRecentMenu() {
    // The menu may be refilled from one of its own items: they go later.
    for (QAction* item : OpenRecent1->actions()) {
        OpenRecent1->removeAction(item);
        item->deleteLater();
    }
    const QStringList files = RecentFiles();
    for (const QString& path : files) {
        QAction* item = OpenRecent1->addAction(QDir::toNativeSeparators(path));
        connect(item, &QAction::triggered, this, [this, path] {
            RunHandler([&] { LoadFile(FromLocalPath(path)); }, FromLocalPath(path));
            // A file that is gone leaves the list once it has failed.
            if (!QFileInfo::exists(path)) ForgetRecentFile(path);
        });
    }
    OpenRecent1->setEnabled(!files.isEmpty());
}

void TForm1::FillLegendMenu() {
    const std::pair<ShapeKind, const char*> entries[] = {
        {ShapeKind::Segment, "Black: strokes (traced segments)"},
        {ShapeKind::Line, "Blue: straight lines"},
        {ShapeKind::Quad, "Red: quadrilaterals"},
        {ShapeKind::Triangle, "Green: triangles (clean shapes only)"},
        {ShapeKind::Circle, "Yellow: circles (clean shapes only)"},
    };
    for (const auto& [kind, text] : entries) {
        QPixmap swatch(12, 12);
        // The swatch takes its colour from ShapeColors, but the colour words in the labels above
        // are plain text and must be changed along with it.
        swatch.fill(QColor(ToQRgb(ShapeColors(kind).Pen)));
        {
            QPainter frame(&swatch);
            frame.setPen(Qt::gray);
            // drawRect with a one-pixel pen covers one pixel more than the rectangle's width, so
            // 11 by 11 frames the 12 by 12 swatch.
            frame.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
        }
        Legend1->addAction(QIcon(swatch), QString::fromLatin1(text));
    }
}

void TForm1::closeEvent(QCloseEvent* event) {
    // Waits for the worker to end before the window closes.
    StopRun();
    QSettings(SettingsOrganization(), SettingsApplication()).setValue(kGeometryKey, saveGeometry());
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
