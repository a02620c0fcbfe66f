// The main window and its Load command, with the open and save dialogs and
// the error box replaced by hooks: the analysis on its worker thread, its
// progress and Cancel, saving, dropping, the views and the zoom.
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QMenuBar>
#include <QMimeData>
#include <QProcess>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <memory>
#include <optional>

#include "Application.h"
#include "PictureBytes.h"
#include "Synthetic.h"
#include "Unit1.h"
#include "shapetrace/BitmapIO.h"
#include "shapetrace/Export.h"

using namespace shapetrace;
using namespace shapetrace::testing;

Q_DECLARE_METATYPE(shapetrace::TPictureKind)

namespace {

const QStringList kFilterLabels = {"All (*.bmp;*.ico;*.emf;*.wmf)", "Bitmaps (*.bmp)", "Icons (*.ico)",
                                   "Enhanced Metafiles (*.emf)", "Metafiles (*.wmf)"};

// Long enough for every check made while it runs (its analysis takes
// minutes on the machines we know), small enough to write quickly.
constexpr int32_t kSlowWidth = 1200, kSlowHeight = 900;
TBitmap SlowPicture() { return synthetic::TextScan(kSlowWidth, kSlowHeight, 2); }

// Generous bounds for what happens "at once" on a loaded 2-core machine.
constexpr int kSoonMs = 5000;
constexpr int kRunMs = 120000;

QString Stripped(QString text) { return text.remove(QLatin1Char('&')); }

QStringList MenuTexts(const QMenu* menu) {
    QStringList texts;
    for (const QAction* a : menu->actions()) texts << (a->isSeparator() ? QStringLiteral("-") : Stripped(a->text()));
    return texts;
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray AsQBytes(const Bytes& b) {
    return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
}

bool AllPixelsAre(const QImage& image, QRgb colour) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != colour) return false;
    return true;
}

// The entries the dialog's file list shows (enabled ones), sorted.
QStringList ListedEntries(const QFileDialog& dialog) {
    const auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
    if (!list || !list->model()) return {};
    const QAbstractItemModel* model = list->model();
    QStringList names;
    for (int row = 0; row < model->rowCount(list->rootIndex()); ++row) {
        const QModelIndex index = model->index(row, 0, list->rootIndex());
        if (model->flags(index) & Qt::ItemIsEnabled) names << index.data().toString();
    }
    names.sort();
    return names;
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }  // the file dialog saves its state
    void init();
    void cleanup();

    void startsWithCaptionAndEmptyView();
    void menusHoldTheirCommands();
    void openDialogOffersFiveFiltersThenRasterFormats();
    void openDialogPreviewsTheSelection();
    void viewShowsPicturesProportionally();
    void cancelledLoadChangesNothing();
    void bitmapLoadShowsResult();
    void nonBitmapIsShownThenRefused_data();
    void nonBitmapIsShownThenRefused();
    void loadErrorsChangeNothing_data();
    void loadErrorsChangeNothing();
    void errorTextGetsFullStop_data();
    void errorTextGetsFullStop();

    void slowRunLeavesTheWindowResponsive();
    void cancelStopsTheRunAndKeepsTheEarlierResult();
    void newLoadOrClosingStopsTheRun();
    void saveWritesWhatTheToolWrites_data();
    void saveWritesWhatTheToolWrites();
    void saveWithoutExtensionTakesTheFilter();
    void pairingWithinBlobsIsUsedAndRemembered();
    void cleanShapesAreUsedAndRemembered();
    void rasterFormatsAreAnalysedLikeBitmaps();
    void droppedFileIsLoaded();
    void recentFilesReopen();
    void overlayShowsShapesOverTheFadedPicture();
    void zoomScalesAndScrolls();
    void shrunkPicturesAreSmoothed();

private:
    QString Path(const QString& name) const { return dir_->filePath(name); }
    void Write(const QString& name, const Bytes& bytes) const { WriteFile(Path(name), bytes); }
    // Picks File > Load with the dialog answering path (nullopt = cancel)
    // and waits for the analysis to end.
    void Load(const std::optional<QString>& path) {
        Start(path);
        QTRY_VERIFY_WITH_TIMEOUT(!form_->Running(), kRunMs);
    }
    // The same without waiting.
    void Start(const std::optional<QString>& path) {
        chosen_ = path ? std::optional<std::string>(path->toStdString()) : std::nullopt;
        form_->Load1->trigger();
    }
    void WriteBitmap(const QString& name, const TBitmap& picture) const {
        SaveBitmapBmp24(picture, Path(name).toStdString());
    }
    // Saves the result through File > Save Result As with the dialog
    // answering path and filter entry.
    void Save(const QString& path, int filterIndex = 0) {
        form_->SavePictureDialog1.ExecuteHook = [this, path, filterIndex] {
            form_->SavePictureDialog1.FilterIndex = filterIndex;
            return std::optional<std::string>(path.toStdString());
        };
        form_->SaveResultAs1->trigger();
    }

    std::unique_ptr<QTemporaryDir> dir_;  // a fresh one for every test
    std::unique_ptr<TForm1> form_;
    std::optional<std::string> chosen_;
    int dialogCalls_ = 0;
    QStringList errors_;
    QStringList errorTitles_;
};

void MainWindowTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    form_ = std::make_unique<TForm1>();
    Form1 = form_.get();
    dialogCalls_ = 0;
    form_->OpenDialog.ExecuteHook = [this] {
        ++dialogCalls_;
        return chosen_;
    };
    QSettings(QStringLiteral("shapetrace"), QStringLiteral("shapetrace-gui")).clear();
    errors_.clear();
    errorTitles_.clear();
    SetErrorBoxHook([this](const QString& title, const QString& text) {
        errorTitles_ << title;
        errors_ << text;
    });
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

void MainWindowTest::cleanup() {
    SetErrorBoxHook({});
    Form1 = nullptr;
    form_.reset();
    dir_.reset();
}

void MainWindowTest::startsWithCaptionAndEmptyView() {
    QCOMPARE(form_->windowTitle(), QStringLiteral("Form1"));
    QVERIFY(form_->Image1->Picture().Empty());
    QCOMPARE(form_->StatusBar1->currentMessage(), QString());
    QCOMPARE(form_->Result.Width, 0);
    QCOMPARE(form_->Result.Height, 0);
    QVERIFY(form_->Result.Drawing.Empty());
    QCOMPARE(form_->Result.Shapes.Count(), 0);

    // Designed layout: position, view above a 19-pixel status bar.
    QCOMPARE(form_->pos(), QPoint(168, 136));
    QCOMPARE(form_->centralWidget(), form_->Image1);
    QCOMPARE(form_->Image1->size(), QSize(619, 399));
    QCOMPARE(form_->StatusBar1->height(), 19);
    QCOMPARE(form_->StatusBar1->width(), 619);
    QCOMPARE(form_->StatusBar1->y(), form_->Image1->geometry().bottom() + 1);

    // Activating the window changes nothing.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(form_.get(), &activate);
    QCOMPARE(form_->windowTitle(), QStringLiteral("Form1"));
    QVERIFY(form_->Image1->Picture().Empty());
    QCOMPARE(dialogCalls_, 0);
}

void MainWindowTest::menusHoldTheirCommands() {
    const QList<QAction*> menus = form_->MainMenu1->actions();
    QCOMPARE(menus.size(), 3);
    QCOMPARE(menus[0]->text(), QStringLiteral("&File"));  // shown as "File", Alt+F opens it
    QCOMPARE(menus[0]->menu(), form_->file1);
    QCOMPARE(menus[1]->menu(), form_->view1);
    QCOMPARE(menus[2]->menu(), form_->analysis1);
    QCOMPARE(MenuTexts(form_->analysis1), (QStringList{"Pair within blobs only", "Clean shapes"}));
    QVERIFY(!form_->PairWithinBlobs1->isChecked());
    QVERIFY(!form_->CleanShapes1->isChecked());
    QCOMPARE(form_->file1->actions().first(), form_->Load1);
    QCOMPARE(form_->Load1->text(), QStringLiteral("Load"));
    QCOMPARE(MenuTexts(form_->file1), (QStringList{"Load", "Open Recent", "Save Result As…", "-", "Quit"}));
    QCOMPARE(MenuTexts(form_->view1), (QStringList{"Picture", "Result", "Overlay", "-", "Zoom to Fit",
                                                   "Actual Size (100 %)", "Zoom In", "Zoom Out"}));
    const std::pair<QAction*, QString> shortcuts[] = {
        {form_->Load1, "Ctrl+O"},        {form_->SaveResultAs1, "Ctrl+S"}, {form_->Quit1, "Ctrl+Q"},
        {form_->ViewPicture1, "Ctrl+1"}, {form_->ViewResult1, "Ctrl+2"},   {form_->ViewOverlay1, "Ctrl+3"},
        {form_->ZoomFit1, "Ctrl+0"},     {form_->ZoomActual1, "Ctrl+Alt+0"}, {form_->ZoomIn1, "Ctrl++"},
        {form_->ZoomOut1, "Ctrl+-"},     {form_->Cancel1, "Esc"}};
    for (const auto& [action, keys] : shortcuts) QCOMPARE(action->shortcut().toString(), keys);

    // Before any run: nothing to save, cancel or compare; the view fits.
    QVERIFY(!form_->SaveResultAs1->isEnabled());
    QVERIFY(!form_->Cancel1->isEnabled());
    QVERIFY(!form_->ViewResult1->isEnabled());
    QVERIFY(!form_->ViewOverlay1->isEnabled());
    QVERIFY(form_->ViewPicture1->isChecked());
    QVERIFY(form_->ZoomFit1->isChecked());
    QVERIFY(!form_->OpenRecent1->isEnabled());
}

void MainWindowTest::openDialogOffersFiveFiltersThenRasterFormats() {
    QDir(dir_->path()).mkdir(QStringLiteral("sub"));
    for (const char* name : {"a.bmp", "F.BMP", "b.ico", "c.emf", "d.wmf", "e.txt", "g.bmp.txt", "h.png", "i.jpg"})
        Write(QString::fromLatin1(name), {});

    QFileDialog dialog;
    form_->OpenDialog.Prepare(dialog);
    dialog.setDirectory(dir_->path());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    QVERIFY(combo);
    QStringList labels;
    for (int i = 0; i < combo->count(); ++i) labels << combo->itemText(i);
    QCOMPARE(labels.mid(0, kFilterLabels.size()), kFilterLabels);
    QCOMPARE(combo->currentIndex(), 0);
    // Then one entry per further raster format.
    const QStringList more = labels.mid(kFilterLabels.size());
    QVERIFY2(more.contains(QStringLiteral("PNG (*.png)")), qPrintable(more.join(QLatin1Char(','))));
    QVERIFY(more.contains(QStringLiteral("JPEG (*.jpeg;*.jpg)")));
    QVERIFY(!more.contains(QStringLiteral("BMP (*.bmp)")));

    // Each entry, chosen as a user would, lists the files of its patterns.
    const QList<QStringList> listed = {
        {"F.BMP", "a.bmp", "b.ico", "c.emf", "d.wmf", "sub"},
        {"F.BMP", "a.bmp", "sub"},
        {"b.ico", "sub"},
        {"c.emf", "sub"},
        {"d.wmf", "sub"},
    };
    for (int i = 0; i < listed.size(); ++i) {
        if (i > 0) {
            combo->setFocus();
            QTest::keyClick(combo, Qt::Key_Down);
        }
        QCOMPARE(combo->currentIndex(), i);
        QTRY_COMPARE(ListedEntries(dialog), listed[i]);
        QCOMPARE(combo->currentText(), kFilterLabels[i]);
    }
    const int jpeg = static_cast<int>(labels.indexOf(QStringLiteral("JPEG (*.jpeg;*.jpg)")));
    while (combo->currentIndex() < jpeg) QTest::keyClick(combo, Qt::Key_Down);
    QTRY_COMPARE(ListedEntries(dialog), (QStringList{"i.jpg", "sub"}));
}

void MainWindowTest::openDialogPreviewsTheSelection() {
    Write(QStringLiteral("a.bmp"), SolidBmp(5, 4, 0x336699));
    Write(QStringLiteral("e.ico"), SolidBmp(5, 4, 0x336699));  // not an icon inside

    QFileDialog dialog;
    form_->OpenDialog.Prepare(dialog);
    dialog.setDirectory(dir_->path());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* caption = dialog.findChild<QLabel*>(QStringLiteral("PicturePreviewCaption"));
    auto* preview = dialog.findChild<TImage*>(QStringLiteral("PicturePreviewImage"));
    auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
    QVERIFY(caption && preview && list);
    QTRY_COMPARE(ListedEntries(dialog), (QStringList{"a.bmp", "e.ico"}));
    QCOMPARE(caption->text(), QStringLiteral("(None)"));

    // Moving to an entry, as a click does, previews it.
    const auto entry = [&](const QString& name) {
        const QAbstractItemModel* model = list->model();
        for (int row = 0; row < model->rowCount(list->rootIndex()); ++row) {
            const QModelIndex index = model->index(row, 0, list->rootIndex());
            if (index.data().toString() == name) return index;
        }
        return QModelIndex();
    };
    list->setCurrentIndex(entry(QStringLiteral("a.bmp")));
    QCOMPARE(caption->text(), QStringLiteral("5 x 4"));
    QCOMPARE(preview->Picture().Width(), 5);
    list->setCurrentIndex(entry(QStringLiteral("e.ico")));
    QCOMPARE(caption->text(), QStringLiteral("(None)"));
    QVERIFY(preview->Picture().Empty());
}

void MainWindowTest::viewShowsPicturesProportionally() {
    const QRgb red = qRgb(255, 0, 0);
    TBitmap wide(1200, 600);
    std::fill(wide.Pixels().begin(), wide.Pixels().end(), clRed);
    form_->Image1->Assign(wide);
    QCOMPARE(form_->Image1->DisplaySize(), (TDisplaySize{619, 309}));
    QImage shown = form_->Image1->grab().toImage();
    QCOMPARE(shown.pixel(618, 308), red);
    QVERIFY(shown.pixel(618, 309) != red);

    TBitmap small(100, 50);
    std::fill(small.Pixels().begin(), small.Pixels().end(), clRed);
    form_->Image1->Assign(small);
    QCOMPARE(form_->Image1->DisplaySize(), (TDisplaySize{100, 50}));
    shown = form_->Image1->grab().toImage();
    QCOMPARE(shown.pixel(0, 0), red);
    QCOMPARE(shown.pixel(99, 49), red);
    QVERIFY(shown.pixel(100, 49) != red);
    QVERIFY(shown.pixel(99, 50) != red);

    // The view follows the window's size.
    form_->Image1->Assign(wide);
    form_->resize(form_->width() - 219, form_->height());
    QTRY_COMPARE(form_->Image1->width(), 400);
    QCOMPARE(form_->Image1->DisplaySize(), (TDisplaySize{400, 200}));
}

void MainWindowTest::cancelledLoadChangesNothing() {
    Load(std::nullopt);
    QCOMPARE(dialogCalls_, 1);
    QCOMPARE(form_->windowTitle(), QStringLiteral("Form1"));
    QVERIFY(form_->Image1->Picture().Empty());
    QCOMPARE(form_->Result.Width, 0);
    QVERIFY(form_->Result.Drawing.Empty());
    QVERIFY(errors_.isEmpty());

    // After a Load that got as far as the analysis, a cancel keeps its traces.
    Write(QStringLiteral("blue.ico"), Icon32(16, 8, [](int, int) { return 0x0000FFu; }));
    Load(Path(QStringLiteral("blue.ico")));
    QCOMPARE(errors_.size(), 1);
    const QImage picture = form_->Image1->Picture().ToImage();
    const TBitmap result = form_->Result.Drawing;
    Load(std::nullopt);
    QCOMPARE(dialogCalls_, 3);
    QCOMPARE(form_->windowTitle(), QStringLiteral("blue.ico"));
    QCOMPARE(form_->Image1->Picture().ToImage(), picture);
    QCOMPARE(form_->Result.Width, 16);
    QVERIFY(form_->Result.Drawing == result);
    QCOMPARE(errors_.size(), 1);
}

void MainWindowTest::bitmapLoadShowsResult() {
    QDir(dir_->path()).mkdir(QStringLiteral("pictures"));
    Write(QStringLiteral("pictures/solid.bmp"), SolidBmp(7, 5, 0x2040C0));
    Load(Path(QStringLiteral("pictures/solid.bmp")));

    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join(QLatin1Char('\n'))));
    QCOMPARE(form_->windowTitle(), QStringLiteral("solid.bmp"));
    QCOMPARE(form_->Result.Width, 7);
    QCOMPARE(form_->Result.Height, 5);
    // A single colour is one region, which is never analysed: the view ends
    // showing a white result of the picture's size.
    const TPicture& shown = form_->Image1->Picture();
    QCOMPARE(shown.Kind(), TPictureKind::Bitmap);
    QCOMPARE(QSize(shown.Width(), shown.Height()), QSize(7, 5));
    QVERIFY(AllPixelsAre(shown.ToImage(), qRgb(255, 255, 255)));
    QCOMPARE(form_->Result.Shapes.Count(), 0);
}

void MainWindowTest::nonBitmapIsShownThenRefused_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<TPictureKind>("kind");
    QTest::addColumn<QSize>("size");

    QTest::newRow("icon") << "blue.ico" << AsQBytes(Icon32(16, 8, [](int, int) { return 0x0000FFu; }))
                          << TPictureKind::Icon << QSize(16, 8);
    QTest::newRow("enhanced metafile") << "box.emf" << AsQBytes(Emf({0, 0, 1270, 635}, {0, 0, 47, 23}, {8, 4, 40, 20}))
                                       << TPictureKind::EnhancedMetafile << QSize(48, 24);
    QTest::newRow("metafile") << "box.WMF" << AsQBytes(Wmf(96, {0, 0, 48, 24}, 0x0000FF, {8, 4, 40, 20}))
                              << TPictureKind::Metafile << QSize(48, 24);
}

void MainWindowTest::nonBitmapIsShownThenRefused() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(TPictureKind, kind);
    QFETCH(QSize, size);

    Write(name, Bytes(bytes.begin(), bytes.end()));
    Load(Path(name));
    QCOMPARE(form_->windowTitle(), name);
    QCOMPARE(form_->Image1->Picture().Kind(), kind);
    QCOMPARE(QSize(form_->Image1->Picture().Width(), form_->Image1->Picture().Height()), size);
    QCOMPARE(errors_, QStringList{QStringLiteral("Bitmap image is not valid.")});
    QCOMPARE(errorTitles_, QStringList{ApplicationTitle()});
    // The context was reset for the picture before the analysis refused it.
    QCOMPARE(QSize(form_->Result.Width, form_->Result.Height), size);
    QCOMPARE(QSize(form_->Result.Drawing.Width(), form_->Result.Drawing.Height()), size);

    // The next Load works.
    Write(QStringLiteral("solid.bmp"), SolidBmp(3, 2, 0x808080));
    Load(Path(QStringLiteral("solid.bmp")));
    QCOMPARE(errors_.size(), 1);
    QCOMPARE(form_->windowTitle(), QStringLiteral("solid.bmp"));
    QCOMPARE(form_->Image1->Picture().Kind(), TPictureKind::Bitmap);
    QVERIFY(AllPixelsAre(form_->Image1->Picture().ToImage(), qRgb(255, 255, 255)));
    QCOMPARE(form_->Result.Width, 3);
}

void MainWindowTest::loadErrorsChangeNothing_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");  // null: the file does not exist
    QTest::addColumn<QString>("message");   // %1 = the path

    const QByteArray text("not a picture at all");
    QTest::newRow("unknown extension") << "notes.txt" << text << "Unknown picture file extension (.txt)";
    QTest::newRow("missing file") << "absent.bmp" << QByteArray() << "Cannot open file %1.";
    QTest::newRow("damaged bitmap") << "broken.bmp" << AsQBytes(Truncated(SolidBmp(8, 8, 0), 70))
                                    << "Bitmap image is not valid.";
    QTest::newRow("damaged icon") << "broken.ico" << text << "Icon image is not valid.";
    QTest::newRow("damaged metafile") << "broken.emf" << text << "Metafile is not valid.";
}

void MainWindowTest::loadErrorsChangeNothing() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);

    if (!bytes.isNull()) Write(name, Bytes(bytes.begin(), bytes.end()));
    Load(Path(name));
    QCOMPARE(errors_, QStringList{message.contains(QStringLiteral("%1")) ? message.arg(Path(name)) : message});
    QCOMPARE(errorTitles_, QStringList{ApplicationTitle()});
    QCOMPARE(form_->windowTitle(), QStringLiteral("Form1"));
    QVERIFY(form_->Image1->Picture().Empty());
    QCOMPARE(form_->Result.Width, 0);
    QVERIFY(form_->Result.Drawing.Empty());

    // The window stays usable: the next Load gets as far as showing its picture.
    Write(QStringLiteral("next.ico"), Icon32(4, 4, [](int, int) { return 0x00FF00u; }));
    Load(Path(QStringLiteral("next.ico")));
    QCOMPARE(form_->windowTitle(), QStringLiteral("next.ico"));
    QCOMPARE(form_->Image1->Picture().Kind(), TPictureKind::Icon);
}

void MainWindowTest::errorTextGetsFullStop_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "Bitmap image is not valid" << "Bitmap image is not valid.";
    QTest::newRow("digit") << "List index out of bounds (3" << "List index out of bounds (3.";
    QTest::newRow("slash comes after the full stop") << "Cannot open file /tmp/" << "Cannot open file /tmp/.";
    QTest::newRow("closing parenthesis") << "Unknown picture file extension (.txt)"
                                         << "Unknown picture file extension (.txt)";
    QTest::newRow("full stop already there") << "Done." << "Done.";
    QTest::newRow("hyphen comes before") << "a-" << "a-";
    QTest::newRow("empty") << "" << "";
}

void MainWindowTest::errorTextGetsFullStop() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(ErrorBoxText(message), shown);
}

void MainWindowTest::slowRunLeavesTheWindowResponsive() {
    WriteBitmap(QStringLiteral("slow.bmp"), SlowPicture());
    Start(Path(QStringLiteral("slow.bmp")));
    // The picture is shown at once, and the run goes on without the window.
    QVERIFY(form_->Running());
    QCOMPARE(form_->windowTitle(), QStringLiteral("slow.bmp"));
    QCOMPARE(form_->Image1->Picture().Width(), kSlowWidth);
    QVERIFY(form_->Cancel1->isEnabled());
    QVERIFY(form_->CancelButton->isVisible());
    QVERIFY(!form_->SaveResultAs1->isEnabled());
    const QString first = form_->StatusBar1->currentMessage();
    QVERIFY2(first.startsWith(QStringLiteral("Analysing")), qPrintable(first));
    QTRY_VERIFY_WITH_TIMEOUT(form_->StatusBar1->currentMessage() != first, kSoonMs);
    QTRY_VERIFY_WITH_TIMEOUT(form_->StatusBar1->currentMessage().contains(QStringLiteral("pair search")), 30000);

    // It follows a resize and repaints the picture at the new size.
    form_->resize(form_->width() + 100, form_->height() + 50);
    QTRY_COMPARE(form_->Image1->width(), 719);
    QCOMPARE(form_->Image1->DisplaySize(), ProportionalDisplaySize(kSlowWidth, kSlowHeight, 719, 449));
    const QImage shown = form_->Image1->grab().toImage();
    int dark = 0;
    const TDisplaySize size = form_->Image1->DisplaySize();
    for (int y = 0; y < size.Height; ++y)
        for (int x = 0; x < size.Width; ++x) dark += qGray(shown.pixel(x, y)) < 100;
    QVERIFY2(dark > 500, qPrintable(QString::number(dark)));

    // It answers the menu.
    form_->ZoomActual1->trigger();
    QCOMPARE(form_->Image1->Zoom(), 1.0);
    QTRY_VERIFY(form_->Image1->horizontalScrollBar()->isVisible());
    form_->ZoomFit1->trigger();
    QCOMPARE(form_->Image1->Zoom(), 0.0);
    QVERIFY(form_->Running());

    form_->Cancel1->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!form_->Running(), kSoonMs);
    QVERIFY(errors_.isEmpty());
}

void MainWindowTest::cancelStopsTheRunAndKeepsTheEarlierResult() {
    WriteBitmap(QStringLiteral("art.bmp"), synthetic::LineArt(120, 90, 7));
    WriteBitmap(QStringLiteral("slow.bmp"), SlowPicture());
    Load(Path(QStringLiteral("art.bmp")));
    QVERIFY(form_->Result.Shapes.Count() > 0);
    const TList<TDrawnShape> shapes = form_->Result.Shapes;
    const TBitmap result = form_->Result.Drawing;

    // By the Cancel button, then by Esc.
    for (const bool byKey : {false, true}) {
        Start(Path(QStringLiteral("slow.bmp")));
        QTRY_VERIFY_WITH_TIMEOUT(form_->StatusBar1->currentMessage().contains(QStringLiteral("pair search")), 30000);
        if (byKey) {
            form_->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(form_.get()));
            QTest::keyClick(form_.get(), Qt::Key_Escape);
        } else {
            QTest::mouseClick(form_->CancelButton, Qt::LeftButton);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!form_->Running(), kSoonMs);
        QCOMPARE(form_->StatusBar1->currentMessage(), QStringLiteral("Cancelled"));
        QVERIFY(!form_->CancelButton->isVisible());
        // The picture stays shown; the earlier result is unchanged and can
        // still be saved.
        QCOMPARE(form_->windowTitle(), QStringLiteral("slow.bmp"));
        QCOMPARE(form_->Image1->Picture().Width(), kSlowWidth);
        QVERIFY(form_->Result.Shapes == shapes);
        QVERIFY(form_->Result.Drawing == result);
        QVERIFY(form_->SaveResultAs1->isEnabled());
        QVERIFY(!form_->ViewResult1->isEnabled());
        QVERIFY(errors_.isEmpty());
    }

    // The next run is unaffected.
    Load(Path(QStringLiteral("art.bmp")));
    QVERIFY(form_->Result.Shapes == shapes);
}

void MainWindowTest::newLoadOrClosingStopsTheRun() {
    WriteBitmap(QStringLiteral("slow.bmp"), SlowPicture());
    Write(QStringLiteral("solid.bmp"), SolidBmp(7, 5, 0x2040C0));
    Start(Path(QStringLiteral("slow.bmp")));
    QVERIFY(form_->Running());
    Load(Path(QStringLiteral("solid.bmp")));
    QVERIFY(errors_.isEmpty());
    QCOMPARE(form_->windowTitle(), QStringLiteral("solid.bmp"));
    QCOMPARE(form_->Result.Width, 7);
    QVERIFY(AllPixelsAre(form_->Image1->Picture().ToImage(), qRgb(255, 255, 255)));

    Start(Path(QStringLiteral("slow.bmp")));
    QVERIFY(form_->Running());
    QVERIFY(form_->close());
    QVERIFY(!form_->Running());
    QVERIFY(errors_.isEmpty());
}

void MainWindowTest::saveWritesWhatTheToolWrites_data() {
    QTest::addColumn<QString>("ext");
    for (const char* ext : {"svg", "dxf", "png", "bmp", "json"}) QTest::newRow(ext) << QString::fromLatin1(ext);
}

void MainWindowTest::saveWritesWhatTheToolWrites() {
    QFETCH(QString, ext);
    WriteBitmap(QStringLiteral("art.bmp"), synthetic::LineArt(160, 120, 1));
    Load(Path(QStringLiteral("art.bmp")));
    QVERIFY(form_->SaveResultAs1->isEnabled());
    Save(Path(QStringLiteral("window.") + ext));
    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join(QLatin1Char('\n'))));
    QCOMPARE(QProcess::execute(QStringLiteral(SHAPETRACE_EXE),
                               {QStringLiteral("--quiet"), Path(QStringLiteral("art.bmp")), QStringLiteral("-o"),
                                Path(QStringLiteral("tool.") + ext)}),
             0);
    const QByteArray tool = ReadAll(Path(QStringLiteral("tool.") + ext));
    QVERIFY(!tool.isEmpty());
    QVERIFY(ReadAll(Path(QStringLiteral("window.") + ext)) == tool);
}

void MainWindowTest::pairingWithinBlobsIsUsedAndRemembered() {
    WriteBitmap(QStringLiteral("art.bmp"), synthetic::LineArt(160, 120, 1));
    for (const bool local : {true, false}) {
        form_->PairWithinBlobs1->setChecked(local);
        Load(Path(QStringLiteral("art.bmp")));
        QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join(QLatin1Char('\n'))));
        const QString summary = form_->StatusBar1->currentMessage();
        QVERIFY2(summary.contains(local ? QStringLiteral("pairs within blobs") : QStringLiteral("every pair")),
                 qPrintable(summary));
        const QString json = Path(local ? QStringLiteral("local.json") : QStringLiteral("all.json"));
        Save(json);
        QStringList args{QStringLiteral("--quiet"), Path(QStringLiteral("art.bmp")), QStringLiteral("-o"),
                         Path(QStringLiteral("tool.json"))};
        if (local) args << QStringLiteral("--pairing") << QStringLiteral("local");
        QCOMPARE(QProcess::execute(QStringLiteral(SHAPETRACE_EXE), args), 0);
        QVERIFY(ReadAll(json) == ReadAll(Path(QStringLiteral("tool.json"))));
    }
    // The choice outlives the window.
    form_->PairWithinBlobs1->setChecked(true);
    TForm1 another;
    QVERIFY(another.PairWithinBlobs1->isChecked());
}

void MainWindowTest::cleanShapesAreUsedAndRemembered() {
    WriteBitmap(QStringLiteral("art.bmp"), synthetic::LineArt(160, 120, 1));
    form_->CleanShapes1->setChecked(true);
    Load(Path(QStringLiteral("art.bmp")));
    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join(QLatin1Char('\n'))));
    const QString summary = form_->StatusBar1->currentMessage();
    QVERIFY2(summary.contains(QStringLiteral("clean shapes")), qPrintable(summary));
    Save(Path(QStringLiteral("clean.json")));
    QCOMPARE(QProcess::execute(QStringLiteral(SHAPETRACE_EXE),
                               {QStringLiteral("--quiet"), Path(QStringLiteral("art.bmp")), QStringLiteral("-o"),
                                Path(QStringLiteral("tool.json")), QStringLiteral("--mode"), QStringLiteral("clean")}),
             0);
    QVERIFY(ReadAll(Path(QStringLiteral("clean.json"))) == ReadAll(Path(QStringLiteral("tool.json"))));
    // The choice outlives the window.
    TForm1 another;
    QVERIFY(another.CleanShapes1->isChecked());
    form_->CleanShapes1->setChecked(false);
}

void MainWindowTest::saveWithoutExtensionTakesTheFilter() {
    WriteBitmap(QStringLiteral("art.bmp"), synthetic::LineArt(160, 120, 1));
    Load(Path(QStringLiteral("art.bmp")));
    // Filter entries: SVG, DXF, PNG, BMP, JSON.
    Save(Path(QStringLiteral("drawing")), 1);
    QCOMPARE(ReadAll(Path(QStringLiteral("drawing.dxf"))).toStdString(),
             ExportResult(OutputFormat::Dxf, form_->Result));
    Save(Path(QStringLiteral("picture.PNG")), 0);  // the extension wins
    QVERIFY(ReadAll(Path(QStringLiteral("picture.PNG"))).startsWith("\x89PNG"));
    QVERIFY(errors_.isEmpty());

    const QString unwritable = Path(QStringLiteral("absent/result.svg"));
    Save(unwritable);
    QCOMPARE(errors_, QStringList{QStringLiteral("Cannot open file %1.").arg(unwritable)});
}

void MainWindowTest::rasterFormatsAreAnalysedLikeBitmaps() {
    const TBitmap picture = synthetic::LineArt(120, 90, 7);
    WriteBitmap(QStringLiteral("art.bmp"), picture);
    QVERIFY(BitmapToImage(picture).save(Path(QStringLiteral("art.png"))));
    Load(Path(QStringLiteral("art.bmp")));
    const TList<TDrawnShape> shapes = form_->Result.Shapes;
    QVERIFY(shapes.Count() > 0);
    Load(Path(QStringLiteral("art.png")));
    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join(QLatin1Char('\n'))));
    QCOMPARE(form_->windowTitle(), QStringLiteral("art.png"));
    QVERIFY(form_->Result.Shapes == shapes);
    QCOMPARE(form_->View(), TForm1::TView::Result);
}

void MainWindowTest::droppedFileIsLoaded() {
    WriteBitmap(QStringLiteral("art.bmp"), synthetic::LineArt(120, 90, 7));
    QMimeData text;
    text.setText(QStringLiteral("just text"));
    QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form_.get(), &refused);
    QVERIFY(!refused.isAccepted());

    QMimeData file;
    file.setUrls({QUrl::fromLocalFile(Path(QStringLiteral("art.bmp")))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &file, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form_.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &file, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form_.get(), &drop);
    QCOMPARE(form_->windowTitle(), QStringLiteral("art.bmp"));
    QTRY_VERIFY_WITH_TIMEOUT(!form_->Running(), kRunMs);
    QCOMPARE(form_->Result.Width, 120);
    QVERIFY(form_->Result.Shapes.Count() > 0);
    QCOMPARE(form_->View(), TForm1::TView::Result);
    QCOMPARE(dialogCalls_, 0);
}

void MainWindowTest::recentFilesReopen() {
    Write(QStringLiteral("a.bmp"), SolidBmp(3, 2, 0x808080));
    Write(QStringLiteral("b.bmp"), SolidBmp(4, 2, 0x808080));
    Load(Path(QStringLiteral("a.bmp")));
    Load(Path(QStringLiteral("b.bmp")));
    Load(Path(QStringLiteral("a.bmp")));
    QCOMPARE(form_->RecentFiles(), (QStringList{Path(QStringLiteral("a.bmp")), Path(QStringLiteral("b.bmp"))}));
    // A new window finds them too.
    TForm1 other;
    QVERIFY(other.OpenRecent1->isEnabled());
    const QList<QAction*> items = form_->OpenRecent1->actions();
    QCOMPARE(items.size(), 2);
    items[1]->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!form_->Running(), kRunMs);
    QCOMPARE(form_->windowTitle(), QStringLiteral("b.bmp"));
    QCOMPARE(form_->Result.Width, 4);
    QCOMPARE(dialogCalls_, 3);
}

void MainWindowTest::overlayShowsShapesOverTheFadedPicture() {
    const TBitmap picture = synthetic::LineArt(120, 90, 7);
    WriteBitmap(QStringLiteral("art.bmp"), picture);
    Load(Path(QStringLiteral("art.bmp")));
    QVERIFY(form_->ViewOverlay1->isEnabled());
    const QImage result = BitmapToImage(form_->Result.Drawing);
    QCOMPARE(form_->Image1->Picture().ToImage(), result);
    QVERIFY(form_->ViewResult1->isChecked());

    form_->ViewPicture1->trigger();
    QCOMPARE(form_->Image1->Picture().ToImage(), BitmapToImage(picture));
    QVERIFY(form_->ViewPicture1->isChecked());

    form_->ViewOverlay1->trigger();
    QVERIFY(form_->ViewOverlay1->isChecked());
    const QImage shown = form_->Image1->grab().toImage();
    int shapePixels = 0;
    for (int y = 0; y < 90; ++y) {
        for (int x = 0; x < 120; ++x) {
            const QRgb r = result.pixel(x, y), p = BitmapToImage(picture).pixel(x, y), o = shown.pixel(x, y);
            if (r != qRgb(255, 255, 255)) {
                ++shapePixels;
                QCOMPARE(o, r);  // the shapes as drawn
                continue;
            }
            // The picture, faded towards white.
            const int picture3[] = {qRed(p), qGreen(p), qBlue(p)}, shown3[] = {qRed(o), qGreen(o), qBlue(o)};
            for (int c = 0; c < 3; ++c) {
                const double faded = 255 - 0.3 * (255 - picture3[c]);
                QVERIFY2(std::abs(shown3[c] - faded) <= 2, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            }
        }
    }
    QVERIFY(shapePixels > 0);
}

void MainWindowTest::zoomScalesAndScrolls() {
    const QRgb red = qRgb(255, 0, 0);
    TBitmap wide(1200, 600);
    std::fill(wide.Pixels().begin(), wide.Pixels().end(), clRed);
    TImage* view = form_->Image1;
    view->Assign(wide);
    QCOMPARE(view->DisplaySize(), (TDisplaySize{619, 309}));

    form_->ZoomActual1->trigger();
    QCOMPARE(view->DisplaySize(), (TDisplaySize{1200, 600}));
    QVERIFY(form_->ZoomActual1->isChecked() && !form_->ZoomFit1->isChecked());
    QTRY_VERIFY(view->horizontalScrollBar()->isVisible() && view->verticalScrollBar()->isVisible());
    QCOMPARE(view->horizontalScrollBar()->maximum(), 1200 - view->viewport()->width());
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
    QCOMPARE(view->grab().toImage().pixel(view->viewport()->width() - 1, 0), red);

    form_->ZoomFit1->trigger();
    QCOMPARE(view->DisplaySize(), (TDisplaySize{619, 309}));
    QTRY_VERIFY(!view->horizontalScrollBar()->isVisible());

    // Zooming in starts from the fitted scale; Ctrl+wheel zooms as well.
    form_->ZoomIn1->trigger();
    QCOMPARE(view->Zoom(), 619.0 / 1200 * 1.25);
    QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &wheel);
    QCOMPARE(view->Zoom(), 619.0 / 1200 * 1.25 * 1.25);
    form_->ZoomOut1->trigger();
    form_->ZoomOut1->trigger();
    QCOMPARE(view->Zoom(), 619.0 / 1200);

    // Enlarged pixels stay square and sharp.
    TBitmap pair(2, 1);
    pair.SetPixel(0, 0, clBlack);
    view->Assign(pair);
    view->SetZoom(10);
    const QImage big = view->grab().toImage();
    QCOMPARE(big.pixel(0, 0), qRgb(0, 0, 0));
    QCOMPARE(big.pixel(9, 9), qRgb(0, 0, 0));
    QCOMPARE(big.pixel(10, 0), qRgb(255, 255, 255));
    QCOMPARE(big.pixel(19, 9), qRgb(255, 255, 255));
}

void MainWindowTest::shrunkPicturesAreSmoothed() {
    // One-pixel lines every fourth column, shown at a quarter of the width:
    // every shown pixel holds a quarter of a line, not all or nothing.
    TBitmap lines(4 * 619, 100);
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 1; x < lines.Width(); x += 4) lines.SetPixel(x, y, clBlack);
    form_->Image1->Assign(lines);
    QCOMPARE(form_->Image1->DisplaySize(), (TDisplaySize{619, 25}));
    const QImage shown = form_->Image1->grab().toImage();
    for (int x = 0; x < 619; ++x) {
        const int grey = qGray(shown.pixel(x, 12));
        QVERIFY2(grey >= 150 && grey <= 230, qPrintable(QStringLiteral("%1: %2").arg(x).arg(grey)));
    }
}

QTEST_MAIN(MainWindowTest)
#include "tst_MainWindow.moc"
