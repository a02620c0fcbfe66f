// The window's analysis of the picture on screen: started, shown while it
// runs, stopped, and its outcome shown (frontend::TBackgroundRun runs it).
#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QImage>
#include <QFontMetrics>
#include <QPainter>

#include "Application.h"
#include "Unit1.h"
#include "WindowRun.h"
#include "shapetrace/BitmapImage.h"
#include "shapetrace/Errors.h"
#include "shapetrace/Picture.h"
#include "shapetrace/frontend/ProgressText.h"
#include "shapetrace/frontend/BackgroundRun.h"
#include "shapetrace/frontend/MemoryBudget.h"
#include "shapetrace/frontend/Texts.h"

using namespace shapetrace;

namespace {

// The analysis thread (and the threads it starts, which inherit it) yields
// to the interface thread: repaints and input come first on a busy machine.
constexpr int kAnalysisNiceness = 10;

void LowerThisThreadsPriority() {
#ifdef __linux__
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), kAnalysisNiceness);
#endif
}

// The share of the picture that shows through under the result's shapes.
constexpr double kOverlayPictureOpacity = 0.3;

// A standard result of this many shapes a megapixel, or one this slow to
// make, is worth trying the clean shapes on.
constexpr double kDenseShapesPerMegapixel = 2000.0;
constexpr int kDenseLeastShapes = 500;
constexpr double kSlowSeconds = 10.0;

// The picture faded towards white, the size of the result.
QImage FadedImage(const TPicture& picture, int32_t width, int32_t height) {
    QImage out(width, height, QImage::Format_RGB32);
    if (out.isNull()) return out;
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.setOpacity(kOverlayPictureOpacity);
    picture.Draw(painter, out.rect());
    return out;
}

// The result's shapes (every pixel that is not white) over the faded picture.
QImage OverlayImage(QImage out, const TBitmap& result) {
    if (out.isNull()) return out;
    for (int32_t y = 0; y < result.Height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        const TColor* row = result.Row(y);
        for (int32_t x = 0; x < result.Width(); ++x)
            if (row[x] != clWhite)
                line[x] = ToQRgb(row[x]);
    }
    return out;
}
// "8 regions, 10 segments, 32 lines, 14 quads, every pair, 0.03 s"
QString Summary(const TAnalysis& analysis, double seconds) {
    QString text = QString::fromStdString(frontend::ShapeCounts(analysis));
    if (analysis.Mode == TAnalysisMode::Clean)
        text += QStringLiteral(", clean shapes");
    else
        text += analysis.Pairing == TPairingMode::Local ? QStringLiteral(", pairs within blobs") : QStringLiteral(", every pair");
    return text + QStringLiteral(", %1 s").arg(seconds, 0, 'f', 2);
}

}  // namespace

void TForm1::StartRun(const std::string& fileName) {
    // Whatever result there was belongs to no picture on screen any more.
    result_ = overlay_ = faded_ = TPicture();
    shapes_.clear();
    completed_ = failed_ = cancelled_ = false;
    SuggestCleanShapes(-1);
    view_ = TView::Picture;
    Image1->SetPicture(loaded_);
    auto run = std::make_unique<TRun>();
    run->Serial = ++runSerial_;
    run->FileName = fileName;
    run->Width = loaded_.Width();
    run->Height = loaded_.Height();
    run->Choices.Pairing = PairWithinBlobs1->isChecked() ? TPairingMode::Local : TPairingMode::All;
    run->Choices.Mode = CleanShapes1->isChecked() ? TAnalysisMode::Clean : TAnalysisMode::Standard;
    run->Choices.Clean = CleanChoices();
    // Pictures are read as the command-line tool reads them: bitmaps by the
    // BMP reader, icons and other raster formats by their codecs, within
    // what the memory holds for the analysis. Metafiles are shown but not
    // analysed.
    const bool metafile = loaded_.Kind() == TPictureKind::EnhancedMetafile || loaded_.Kind() == TPictureKind::Metafile;
    frontend::TBackgroundRun::TOptions options;
    options.Finished = [this, serial = run->Serial] {
        QMetaObject::invokeMethod(this, [this, serial] { FinishRun(serial); }, Qt::QueuedConnection);
    };
    options.RunOnWaiterIfNoThread = false;
    const TRun* r = run.get();
    run->Run.emplace(
        [r, fileName, metafile](TProgress& progress, std::stop_token stop) {
            LowerThisThreadsPriority();
            if (metafile)
                throw EInvalidGraphic::Bitmap("a metafile is shown but not analysed: only raster pictures are");
            TPictureLimits limits;
            limits.MaxPixels = frontend::PlanMemory(r->Choices.Mode, r->Choices.Threads).MaxPixels;
            TBitmap picture = LoadPicture(fileName, limits);
            if (picture.Width() != r->Width || picture.Height() != r->Height)
                throw EInvalidGraphic::Bitmap("the file changed since it was shown");
            return Analyse(std::move(picture), r->Choices, &progress, std::move(stop));
        },
        std::move(options));
    run_ = std::move(run);
    progressTimer_.start();
    ShowProgress();
    UpdateActions();
}

void TForm1::CancelRun() {
    if (!run_) return;
    run_->Run->RequestStop();
    stopping_.push_back(std::move(run_));
    progressTimer_.stop();
    cancelled_ = true;
    SetStatus(QStringLiteral("Cancelled"));
    UpdateActions();
    emit RunFinished();
}

void TForm1::FinishRun(int serial) {
    if (!run_ || run_->Serial != serial) {
        // A run stopped since: its thread has ended (or is about to).
        std::erase_if(stopping_, [serial](const std::unique_ptr<TRun>& r) { return r->Serial == serial; });
        return;
    }
    const std::unique_ptr<TRun> run = std::move(run_);
    progressTimer_.stop();
    const double seconds = run->Run->Seconds();
    TAnalysis analysis;
    std::exception_ptr error;
    bool cancelled = false;
    try {
        analysis = run->Run->TakeResult();
    } catch (const ECancelled&) {
        cancelled = true;
    } catch (...) {
        error = std::current_exception();
    }
    if (cancelled) {
        // The earlier analysis stays in Result, but it is not this picture's.
        cancelled_ = true;
        SetStatus(QStringLiteral("Cancelled"));
    } else if (!error) {
        Result = std::move(analysis);
        Result.Colours = PictureColours1->isChecked() ? TColourScheme::Picture : TColourScheme::Kind;
        completed_ = true;
        result_ = TPicture::FromBitmap(Result.Drawing);
        const QImage faded = FadedImage(loaded_, Result.Drawing.Width(), Result.Drawing.Height());
        faded_ = TPicture::FromImage(faded);
        overlay_ = TPicture::FromImage(OverlayImage(faded, Result.Drawing));
        shapes_.assign(Result.Shapes.begin(), Result.Shapes.end());
        ShowView(TView::Result);
        SetStatus(Summary(Result, seconds));
        SuggestCleanShapes(seconds);
    } else {
        // A failed run leaves an empty analysis of the picture's size.
        Result = TAnalysis{};
        Result.Width = run->Width;
        Result.Height = run->Height;
        Result.Pairing = run->Choices.Pairing;
        Result.Mode = run->Choices.Mode;
        try {
            Result.Drawing = TBitmap(run->Width, run->Height);
        } catch (const std::bad_alloc&) {
        }
        failed_ = true;
        SetStatus(QString());
    }
    UpdateActions();
    if (error) RunHandler([&] { std::rethrow_exception(error); }, run->FileName);
    emit RunFinished();
}

void TForm1::ShowProgress() {
    if (!run_) return;
    const TRunProgress progress = run_->Run->LatestProgress();
    // A long every-pair search is told as soon as it starts (pairs within
    // blobs are never every pair of the region).
    if (const std::string longSearch = LongSearchText(progress);
        !longSearch.empty() && run_->Choices.Mode == TAnalysisMode::Standard &&
        run_->Choices.Pairing == TPairingMode::All && SuggestionLabel->text().isEmpty())
        ShowSuggestion(QStringLiteral("A long search: <a href=\"clean\">try clean shapes</a>"),
                       QString::fromStdString(longSearch) + QStringLiteral(" (clean shapes or Pair within blobs only "
                                                                           "are much faster)"));
    // The elapsed time first; a narrow window leaves out the last items,
    // never cutting a number.
    QString text = QStringLiteral("Analysing (%1 s): %2")
                       .arg(run_->Run->Seconds(), 0, 'f', 1)
                       .arg(QString::fromStdString(ProgressText(progress)));
    const QFontMetrics metrics = StatusLabel->fontMetrics();
    for (qsizetype cut = text.lastIndexOf(QStringLiteral(", "));
         cut > 0 && metrics.horizontalAdvance(text) > StatusLabel->width(); cut = text.lastIndexOf(QStringLiteral(", ")))
        text.truncate(cut);
    SetStatus(text);
}

void TForm1::AnalyseAgain1Click() {
    if (loaded_.Empty() || Running()) return;
    StartRun(shownFile_);
}

void TForm1::SuggestCleanShapes(double seconds) {
    bool suggest = false;
    if (seconds >= 0 && Result.Mode == TAnalysisMode::Standard) {
        const double megapixels = static_cast<double>(Result.Width) * Result.Height / 1e6;
        const auto shapes = static_cast<double>(Result.Shapes.Count());
        suggest = seconds >= kSlowSeconds ||
                  (shapes >= kDenseLeastShapes && shapes >= kDenseShapesPerMegapixel * megapixels);
    }
    ShowSuggestion(suggest ? QStringLiteral("Dense or slow: <a href=\"clean\">try clean shapes</a>") : QString(),
                   QStringLiteral("Clean shapes give fewer shapes, fitted to what is drawn"));
}

void TForm1::ShowSuggestion(const QString& html, const QString& tip) {
    SuggestionLabel->setText(html.isEmpty() ? html : QLatin1Char(' ') + html + QLatin1Char(' '));
    SuggestionLabel->setToolTip(tip);
    for (QAction* a : AnalysisBar->actions())
        if (AnalysisBar->widgetForAction(a) == SuggestionLabel) a->setVisible(!html.isEmpty());
}

void TForm1::AnalysisChoiceChanged(bool) {
    // Nothing on screen, or a picture that cannot be analysed: nothing to redo.
    if (loaded_.Empty() || failed_) return;
    CancelRun();
    StartRun(shownFile_);
}
