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
#include <QMimeData>
#include <QPainter>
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

// The open dialog's filter: the four kinds of picture the view was made
// for, then one entry per further raster format read as a bitmap.
QString LoadFilter() {
    QString filter = QString::fromLatin1(kPictureFilter);
    for (const TRasterFormat& format : ExtraRasterFormats()) {
        QStringList patterns;
        for (const std::string& ext : format.Extensions) patterns << QStringLiteral("*.") + QString::fromStdString(ext);
        const QString list = patterns.join(QLatin1Char(';'));
        filter += QStringLiteral("|%1 (%2)|%2").arg(QString::fromStdString(format.Name), list);
    }
    return filter;
}

QString LocalPath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }
std::string FromLocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The result's shapes (every pixel that is not white) over the picture,
// faded towards white.
QImage OverlayImage(const TPicture& picture, const TBitmap& result) {
    QImage out(result.Width(), result.Height(), QImage::Format_RGB32);
    if (out.isNull()) return out;
    out.fill(Qt::white);
    {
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
    int Serial = 0;
    std::string FileName;
    Clock::time_point Started = Clock::now();
    Analysis Result;
    std::exception_ptr Error;
    std::mutex Mutex;
    TRunProgress Progress;
    std::jthread Thread;  // declared last: stopped and joined first
};

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
    setupUi(this);
    OpenDialog.Filter = LoadFilter();
    SavePictureDialog1.Filter = QString::fromLatin1(kSaveFilter);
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

    CancelButton = new QToolButton(StatusBar1);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setDefaultAction(Cancel1);
    CancelButton->setAutoRaise(true);
    CancelButton->setMaximumHeight(kStatusBarHeight - 2);
    CancelButton->setToolTip(QStringLiteral("Stop the analysis (Esc)"));
    StatusBar1->addPermanentWidget(CancelButton);
    CancelButton->hide();

    progressTimer_.setInterval(kProgressMilliseconds);
    connect(&progressTimer_, &QTimer::timeout, this, [this] { ShowProgress(); });

    // Analysis > Pair within blobs only: remembered between runs of the window.
    PairWithinBlobs1->setChecked(
        QSettings(SettingsOrganization(), SettingsApplication()).value(kPairWithinBlobsKey, false).toBool());
    connect(PairWithinBlobs1, &QAction::toggled, this, [](bool on) {
        QSettings(SettingsOrganization(), SettingsApplication()).setValue(kPairWithinBlobsKey, on);
    });
    // Analysis > Clean shapes: remembered the same way.
    CleanShapes1->setChecked(
        QSettings(SettingsOrganization(), SettingsApplication()).value(kCleanShapesKey, false).toBool());
    connect(CleanShapes1, &QAction::toggled, this, [](bool on) {
        QSettings(SettingsOrganization(), SettingsApplication()).setValue(kCleanShapesKey, on);
    });

    setAcceptDrops(true);
    FillRecentMenu();
    UpdateActions();

    // Qt sizes the window without its frame and puts the menu bar inside it:
    // size it so that the view and the status bar get their designed sizes.
    move(kFormLeft, kFormTop);
    resize(kClientWidth, MainMenu1->sizeHint().height() + kViewHeight + kStatusBarHeight);
}

TForm1::~TForm1() { StopRun(); }

bool TForm1::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) FormActivate();
    return QMainWindow::event(event);
}

void TForm1::FormActivate() {}

void TForm1::Load1Click() {
    if (!OpenDialog.Execute()) return;
    LoadFile(OpenDialog.FileName);
}

void TForm1::LoadFile(const std::string& fileName) {
    Image1->LoadFromFile(fileName);
    StopRun();
    (Form1 ? Form1 : this)->setWindowTitle(QString::fromStdString(ExtractFileName(fileName)));
    loaded_ = Image1->Picture();
    result_ = overlay_ = TPicture();
    view_ = TView::Picture;
    NoteRecentFile(fileName);
    StartRun(fileName);
}

void TForm1::StartRun(const std::string& fileName) {
    auto run = std::make_unique<TRun>();
    run->Serial = ++runSerial_;
    run->FileName = fileName;
    const int32_t width = loaded_.Width(), height = loaded_.Height();
    // Bitmaps, icons and metafiles are read by the BMP reader, as the
    // analysis always did; other raster formats by their codecs.
    const bool extraRaster = IsExtraRasterExtension(ExtractFileExt(fileName));
    const PairingMode pairing = PairWithinBlobs1->isChecked() ? PairingMode::Local : PairingMode::All;
    const AnalysisMode mode = CleanShapes1->isChecked() ? AnalysisMode::Clean : AnalysisMode::Standard;
    TRun* r = run.get();
    run->Thread = std::jthread([this, r, width, height, extraRaster, pairing, mode](std::stop_token stop) {
        LowerThisThreadsPriority();
        Params params;
        params.Pairing = pairing;
        params.Mode = mode;
        Progress progress{[r](const TRunProgress& p) {
            std::lock_guard lock(r->Mutex);
            r->Progress = p;
        }};
        try {
            TBitmap picture = extraRaster ? LoadPictureFile(r->FileName) : LoadBitmapFile(r->FileName);
            if (picture.Width() != width || picture.Height() != height) throw EInvalidGraphic::Bitmap();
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
        QMetaObject::invokeMethod(this, [this, serial = r->Serial] { FinishRun(serial); }, Qt::QueuedConnection);
    });
    run_ = std::move(run);
    progressTimer_.start();
    ShowProgress();
    UpdateActions();
}

void TForm1::CancelRun() {
    if (run_) run_->Thread.request_stop();
}

void TForm1::StopRun() {
    if (!run_) return;
    run_->Thread.request_stop();
    run_->Thread.join();
    run_.reset();
    progressTimer_.stop();
    StatusBar1->showMessage(QStringLiteral("Cancelled"));
    UpdateActions();
    emit RunFinished();
}

void TForm1::FinishRun(int serial) {
    if (!run_ || run_->Serial != serial) return;  // a run stopped since
    const std::unique_ptr<TRun> run = std::move(run_);
    run->Thread.join();
    progressTimer_.stop();
    const std::chrono::duration<double> seconds = Clock::now() - run->Started;

    bool cancelled = false;
    if (run->Error) {
        try {
            std::rethrow_exception(run->Error);
        } catch (const ECancelled&) {
            cancelled = true;
        } catch (...) {
        }
    }
    if (cancelled) {
        // The earlier result stays as it was.
        StatusBar1->showMessage(QStringLiteral("Cancelled"));
    } else {
        Result = std::move(run->Result);
        completed_ = !run->Error;
        resultFile_ = run->FileName;
        if (completed_) {
            result_ = TPicture::FromBitmap(Result.Drawing);
            overlay_ = TPicture::FromImage(OverlayImage(loaded_, Result.Drawing));
            ShowView(TView::Result);
            StatusBar1->showMessage(Summary(Result, seconds.count()));
        } else {
            StatusBar1->clearMessage();
        }
    }
    UpdateActions();
    if (run->Error && !cancelled) RunHandler([&] { std::rethrow_exception(run->Error); });
    emit RunFinished();
}

void TForm1::ShowProgress() {
    if (!run_) return;
    TRunProgress p;
    {
        std::lock_guard lock(run_->Mutex);
        p = run_->Progress;
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - run_->Started).count();
    QString text = QStringLiteral("Analysing: region %1, %2 % of the pixels")
                       .arg(p.Region)
                       .arg(p.PixelsTotal > 0 ? p.PixelsDone * 100 / p.PixelsTotal : 0);
    if (p.SearchRegion >= 0)
        text += QStringLiteral(", pair search of region %1 at %2 %").arg(p.SearchRegion).arg(p.SearchShare * 100, 0, 'f', 1);
    text += QStringLiteral(" (%1 s)").arg(seconds);
    StatusBar1->showMessage(text);
}

void TForm1::ShowView(TView view) {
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
    ViewResult1->setEnabled(!result_.Empty());
    ViewOverlay1->setEnabled(!result_.Empty());
    ViewPicture1->setChecked(view_ == TView::Picture);
    ViewResult1->setChecked(view_ == TView::Result);
    ViewOverlay1->setChecked(view_ == TView::Overlay);
    ZoomFit1->setChecked(Image1->Zoom() == 0);
    ZoomActual1->setChecked(Image1->Zoom() == 1);
}

void TForm1::SaveResultAs1Click() {
    if (!completed_ || Running()) return;
    const QFileInfo picture(LocalPath(resultFile_));
    SavePictureDialog1.FileName =
        FromLocalPath(picture.dir().filePath(picture.completeBaseName() + QStringLiteral(".svg")));
    if (!SavePictureDialog1.Execute()) return;
    std::string path = SavePictureDialog1.FileName;
    std::optional<OutputFormat> format = FormatFromPath(path);
    if (!format) {
        const int index = std::clamp(SavePictureDialog1.FilterIndex, 0, static_cast<int>(std::size(kSaveFormats)) - 1);
        format = kSaveFormats[index];
        path += std::string(".") + FormatName(*format);
    }
    const std::string bytes = ExportResult(*format, Result);
    QSaveFile file(LocalPath(path));
    if (!file.open(QIODevice::WriteOnly)) throw EFOpenError(path);
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
        file.cancelWriting();
        throw EFOpenError(path);
    }
    if (!file.commit()) throw EFOpenError(path);
    StatusBar1->showMessage(QStringLiteral("Saved %1").arg(LocalPath(path)));
}

QStringList TForm1::RecentFiles() const {
    return QSettings(SettingsOrganization(), SettingsApplication()).value(kRecentKey).toStringList();
}

void TForm1::NoteRecentFile(const std::string& fileName) {
    const QString path = QFileInfo(LocalPath(fileName)).absoluteFilePath();
    QStringList files = RecentFiles();
    files.removeAll(path);
    files.prepend(path);
    while (files.size() > kRecentFiles) files.removeLast();
    QSettings(SettingsOrganization(), SettingsApplication()).setValue(kRecentKey, files);
    FillRecentMenu();
}

void TForm1::FillRecentMenu() {
    OpenRecent1->clear();
    const QStringList files = RecentFiles();
    for (const QString& path : files) {
        QAction* item = OpenRecent1->addAction(QDir::toNativeSeparators(path));
        connect(item, &QAction::triggered, this, [this, path] { RunHandler([&] { LoadFile(FromLocalPath(path)); }); });
    }
    OpenRecent1->setEnabled(!files.isEmpty());
}

void TForm1::closeEvent(QCloseEvent* event) {
    StopRun();
    QMainWindow::closeEvent(event);
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (!urls.isEmpty() && urls.first().isLocalFile()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile()) return;
    event->acceptProposedAction();
    const std::string path = FromLocalPath(urls.first().toLocalFile());
    RunHandler([&] { LoadFile(path); });
}
