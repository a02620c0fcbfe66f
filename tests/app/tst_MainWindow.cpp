// The main window and its Load command, with the open and save dialogs and
// the error box replaced by hooks: the analysis on its worker thread, its
// progress and Cancel, saving, dropping, the views and the zoom.
#include <QComboBox>
#include <QListWidget>
#include <QToolButton>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <memory>
#include <optional>

#include "Application.h"
#include "CommandLine.h"
#include "PictureBytes.h"
#include "Synthetic.h"
#include "Unit1.h"
#include "shapetrace/BitmapIO.h"
#include "shapetrace/Export.h"
#include "shapetrace/ShapeKinds.h"

using namespace shapetrace;
using namespace shapetrace::testing;

// Puts the enum into Qt's meta-type system, so that it can be a test data column:
// metafileIsShownThenRefused_data adds a column of this type and the test fetches it again. The
// macro has to stand outside any namespace, with the type's full name, and before the first use
// that needs the registration.
Q_DECLARE_METATYPE(shapetrace::TPictureKind)

namespace {

// The order matters: openDialogOffersEveryPictureThenTheFiveFilters compares these labels with the
// combo box entries from index 1 on, and uses the size of this list to find where the further
// raster formats begin.
const QStringList kFilterLabels = {"All (*.bmp;*.ico;*.emf;*.wmf)", "Bitmaps (*.bmp)", "Icons (*.ico)",
                                   "Enhanced Metafiles (*.emf)", "Metafiles (*.wmf)"};

// Long enough for every check made while it runs (its analysis takes
// minutes on the machines we know), small enough to write quickly.
constexpr int32_t kSlowWidth = 1200, kSlowHeight = 900;
// Tests start this picture and then cancel it, replace it or close the window; none waits for its
// standard analysis. longSearchSuggestsCleanShapes does wait for a result, but only after it has
// switched to clean shapes.
TBitmap SlowPicture() { return synthetic::TextScan(kSlowWidth, kSlowHeight, 2); }

// Generous bounds for what happens "at once" on a loaded 2-core machine.
constexpr int kSoonMs = 5000;
// The bound for an analysis that is meant to complete. The QTRY macros return as soon as their
// condition holds, so a large value costs time only when a test fails.
constexpr int kRunMs = 120000;

// Drops the mnemonic marks, so "&File" becomes "File". The text is taken by value because
// QString::remove edits the string it is called on. Every ampersand goes, a doubled one too.
QString Stripped(QString text) { return text.remove(QLatin1Char('&')); }

// A separator is given as "-", so that a comparison with the expected list checks the grouping of
// the commands along with their order and wording.
QStringList MenuTexts(const QMenu* menu) {
    QStringList texts;
    for (const QAction* a : menu->actions()) texts << (a->isSeparator() ? QStringLiteral("-") : Stripped(a->text()));
    return texts;
}

// A file that cannot be opened reads as empty, the same as a file without content. That is why
// saveWritesWhatTheToolWrites checks that the tool's file is not empty before it compares the two.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The size is passed along, so zero bytes inside the picture do not end the copy. An empty vector
// may have a null data pointer and then gives a null array, which loadErrorsChangeNothing takes to
// mean that the file does not exist; a row for an empty file would need another way to build its
// bytes.
QByteArray AsQBytes(const Bytes& b) {
    return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
}

// Compares whole QRgb values, alpha included, so the colour must be an opaque one such as qRgb
// makes. An image without pixels passes, which is why bitmapLoadShowsResult checks the size first.
bool AllPixelsAre(const QImage& image, QRgb colour) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != colour) return false;
    return true;
}

// The entries the dialog's file list shows (enabled ones), sorted.
QStringList ListedEntries(const QFileDialog& dialog) {
    // "listView" is the name Qt gives the list inside its own file dialog. A native dialog of the
    // platform has no such child, and the function then returns an empty list, which shows up as a
    // failed comparison in the caller.
    const auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
    if (!list || !list->model()) return {};
    const QAbstractItemModel* model = list->model();
    QStringList names;
    // Rows are counted below the root index, which is the folder on show; the model itself holds
    // the whole file system. Entries that a name filter rejects can stay in the model as disabled
    // rows, so the enabled flag decides what counts as listed.
    for (int row = 0; row < model->rowCount(list->rootIndex()); ++row) {
        const QModelIndex index = model->index(row, 0, list->rootIndex());
        if (model->flags(index) & Qt::ItemIsEnabled) names << index.data().toString();
    }
    // The model's order does not matter after this. The sort goes by character code, so capitals
    // come first: "F.BMP" stands before "a.bmp" in the expected lists, and a new expected name has
    // to be placed by the same rule.
    names.sort();
    return names;
}

}  // namespace

// Drives a real main window through its actions, widgets and events, and reads the outcome from
// its public members. Qt Test calls the private slots in the order they are declared; a slot whose
// name ends in _data fills the table for the test of the same name. Each test gets a new window, a
// new folder and cleared settings, so no test may count on what an earlier one left behind.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    // The window remembers its choices, and the file dialog its state: in
    // a folder of this process's own, so that neither the user's settings
    // nor those of another test run at the same time come in.
    void initTestCase() {
        // These paths have to be set before the first QSettings object is made, because
        // QSettings::setPath does not move objects that already exist. A window or file dialog
        // created earlier would read and write the user's own settings.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(settingsDir_.isValid());
        // Both formats are redirected: the organisation and application constructor used in init()
        // takes the native format, while the second call covers whatever asks for INI files by
        // name.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir_.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir_.path());
    }
    // Qt Test runs init() before every test function and before every row of a data table, and
    // cleanup() after each, also when the test failed. A failed check inside init() keeps the test
    // itself from running.
    void init();
    void cleanup();

    void startsWithCaptionAndEmptyView();
    void menusHoldTheirCommands();
    void openDialogOffersEveryPictureThenTheFiveFilters();
    void openDialogPreviewsTheSelection();
    void viewShowsPicturesProportionally();
    void cancelledLoadChangesNothing();
    void bitmapLoadShowsResult();
    void metafileIsShownThenRefused_data();
    void metafileIsShownThenRefused();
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

    void saveDialogFilterDecidesTheExtension();
    void saveDialogStartsInTheFolderLastSavedTo();
    void summaryComesBackAfterMenus();
    void togglingPairingAnalysesThePictureAgain();
    void progressShowsTheWholeRunAndTimeLeft();
    void iconsAreAnalysedAsTheToolDoes();
    void missingRecentFileIsDropped();
    void newPictureOpensFittedAndCentredWithItsScaleShown();
    void windowRemembersItsPlaceAndSize();
    void cancelButtonIsFramed();
    void commandLineNamesAPictureOrAsksForHelp_data();
    void commandLineNamesAPictureOrAsksForHelp();
    void helpAndVersionAnswerWithoutAWindow();
    void analysisBarChoosesTheModeAndGreysPairing();
    void analyseAgainRerunsThePictureOnScreen();
    void legendPanelStaysOpen();
    void cleanParametersAnalyseAgainAndAreRemembered();
    void longSearchSuggestsCleanShapes();
    void shapesAreDrawnAsVectorsAtEveryZoom();
    void pictureColoursAreShownSavedAndRemembered();

private:
    // Only builds the absolute name inside the test's folder; the file need not exist, which the
    // tests of missing and unwritable files rely on.
    QString Path(const QString& name) const { return dir_->filePath(name); }
    // Tells what a user can read, not what the label holds: a hidden label gives an empty string.
    // summaryComesBackAfterMenus needs this difference, since a status tip takes the place of the
    // summary for a while.
    QString Status() const { return form_->StatusLabel->isVisible() ? form_->StatusLabel->text() : QString(); }
    // Takes the bytes as they are, so it also makes damaged, empty and misnamed files. WriteBitmap
    // goes through the library's own writer instead and gives a well-formed bitmap.
    void Write(const QString& name, const Bytes& bytes) const { WriteFile(Path(name), bytes); }
    // Picks File > Load with the dialog answering path (nullopt = cancel)
    // and waits for the analysis to end.
    void Load(const std::optional<QString>& path) {
        // A file that is refused leaves nothing running, so the wait ends at once for it. On a
        // timeout the macro returns from this helper only: the test is marked as failed, but its
        // next lines still run.
        Start(path);
        QTRY_VERIFY_WITH_TIMEOUT(!form_->Running(), kRunMs);
    }
    // The same without waiting.
    void Start(const std::optional<QString>& path) {
        // The answer has to be in place before the action is triggered, because the trigger runs
        // the command, and with it the dialog hook that hands out chosen_, before it returns.
        chosen_ = path ? std::optional<std::string>(path->toStdString()) : std::nullopt;
        form_->Load1->trigger();
    }
    void WriteBitmap(const QString& name, const TBitmap& picture) const {
        SaveBitmapBmp24(picture, Path(name).toStdString());
    }
    // Saves the result through File > Save Result As with the dialog
    // answering path and filter entry.
    void Save(const QString& path, int filterIndex = 0) {
        // The hook stays installed after this function returns, so it captures the path and the
        // index by value. The index counts from 0 in the order SVG, DXF, PNG, BMP, JSON: 1 stands
        // for a user who picked DXF.
        form_->SavePictureDialog1.ExecuteHook = [this, path, filterIndex] {
            form_->SavePictureDialog1.FilterIndex = filterIndex;
            return std::optional<std::string>(path.toStdString());
        };
        form_->SaveResultAs1->trigger();
    }

    // Lives as long as the test object, unlike dir_, because the settings paths set in
    // initTestCase point into it for every test. The folder is deleted with the object.
    QTemporaryDir settingsDir_;
    std::unique_ptr<QTemporaryDir> dir_;  // a fresh one for every test
    // Declared after the folder, so that even without cleanup() the window would be destroyed
    // before the folder that holds its pictures.
    std::unique_ptr<TForm1> form_;
    // What the open dialog answers the next time it is asked; nullopt stands for a user who
    // cancels. The value stays until Start sets another.
    std::optional<std::string> chosen_;
    // Counts how often the open dialog was asked for. Tests of dropping, recent files and repeated
    // analyses compare it to show that those ways to a picture go past the dialog.
    int dialogCalls_ = 0;
    // The texts of the error boxes since init(), oldest first; errorTitles_ grows in step with it,
    // so equal indices belong to the same box.
    QStringList errors_;
    QStringList errorTitles_;
};

// The order counts. The settings are cleared before the window is built, since a new window reads
// its remembered choices: a test that ticked clean shapes would otherwise change the mode of the
// next one. The hooks are in place before the window is shown, so no real dialog can block the
// run.
void MainWindowTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    QSettings(QStringLiteral("shapetrace"), QStringLiteral("shapetrace-gui")).clear();
    form_ = std::make_unique<TForm1>();
    // The global is pointed at the window under test, which this fixture owns; cleanup() sets it
    // back to null before the window is destroyed, so it does not dangle between tests.
    Form1 = form_.get();
    dialogCalls_ = 0;
    form_->OpenDialog.ExecuteHook = [this] {
        ++dialogCalls_;
        return chosen_;
    };
    errors_.clear();
    errorTitles_.clear();
    SetErrorBoxHook([this](const QString& title, const QString& text) {
        errorTitles_ << title;
        errors_ << text;
    });
    form_->show();
    // Many checks read visibility, geometry or grabbed pixels, and these mean something only once
    // the window is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

// Undoes init() from the outside in. The error hook captures this object and goes first, then the
// global pointer, then the window, and last the folder with the pictures the window had open.
void MainWindowTest::cleanup() {
    SetErrorBoxHook({});
    Form1 = nullptr;
    form_.reset();
    dir_.reset();
}

void MainWindowTest::startsWithCaptionAndEmptyView() {
    QCOMPARE(form_->windowTitle(), QStringLiteral("Form1"));
    QVERIFY(form_->Image1->Picture().Empty());
    QCOMPARE(Status(), QString());
    QCOMPARE(form_->Result.Width, 0);
    QCOMPARE(form_->Result.Height, 0);
    QVERIFY(form_->Result.Drawing.Empty());
    QCOMPARE(form_->Result.Shapes.Count(), 0);

    // Designed layout: position, view above a 19-pixel status bar.
    QCOMPARE(form_->pos(), QPoint(168, 136));
    // The exact sizes are the base for numbers in other tests: a view of 619 x 399 pixels gives
    // the fitted sizes, offsets and percentages they expect. A change to the layout shows here
    // first.
    QCOMPARE(form_->centralWidget(), form_->Image1);
    QCOMPARE(form_->Image1->size(), QSize(619, 399));
    QCOMPARE(form_->StatusBar1->height(), 19);
    QCOMPARE(form_->StatusBar1->width(), 619);
    // QRect::bottom() is the last row inside the rectangle, y + height - 1, so one more is the
    // first row below the view: the status bar follows without a gap.
    QCOMPARE(form_->StatusBar1->y(), form_->Image1->geometry().bottom() + 1);

    // Activating the window changes nothing.
    QEvent activate(QEvent::WindowActivate);
    // sendEvent delivers the event before it returns, so any reaction to the activation would
    // already show in the checks below.
    QApplication::sendEvent(form_.get(), &activate);
    QCOMPARE(form_->windowTitle(), QStringLiteral("Form1"));
    QVERIFY(form_->Image1->Picture().Empty());
    QCOMPARE(dialogCalls_, 0);
}

void MainWindowTest::menusHoldTheirCommands() {
    // The comparisons go by position, so the test fixes the order of the menus and their entries.
    // A new command has to be added to the expected list at its place, with "-" for a separator.
    const QList<QAction*> menus = form_->MainMenu1->actions();
    QCOMPARE(menus.size(), 3);
    QCOMPARE(menus[0]->text(), QStringLiteral("&File"));  // shown as "File", Alt+F opens it
    QCOMPARE(menus[0]->menu(), form_->file1);
    QCOMPARE(menus[1]->menu(), form_->view1);
    QCOMPARE(menus[2]->menu(), form_->analysis1);
    QCOMPARE(MenuTexts(form_->analysis1),
             (QStringList{"Standard", "Clean shapes", "-", "Pair within blobs only", "-", "Analyse Again"}));
    QVERIFY(!form_->PairWithinBlobs1->isChecked());
    QVERIFY(form_->StandardShapes1->isChecked());
    QVERIFY(!form_->CleanShapes1->isChecked());
    QCOMPARE(form_->file1->actions().first(), form_->Load1);
    QCOMPARE(form_->Load1->text(), QStringLiteral("Load"));
    QCOMPARE(MenuTexts(form_->file1), (QStringList{"Load", "Open Recent", "Save Result As…", "-", "Quit"}));
    QCOMPARE(MenuTexts(form_->view1), (QStringList{"Picture", "Result", "Overlay", "Picture Colours", "-", "Zoom to Fit",
                                                   "Actual Size (100 %)", "Zoom In", "Zoom Out", "-", "Legend",
                                                   "Clean Parameters"}));
    // toString() gives the portable spelling by default, "Ctrl+O" in any language of the desktop,
    // so the table can hold plain text.
    const std::pair<QAction*, QString> shortcuts[] = {
        {form_->Load1, "Ctrl+O"},        {form_->SaveResultAs1, "Ctrl+S"}, {form_->Quit1, "Ctrl+Q"},
        {form_->ViewPicture1, "Ctrl+1"}, {form_->ViewResult1, "Ctrl+2"},   {form_->ViewOverlay1, "Ctrl+3"},
        {form_->ZoomFit1, "Ctrl+0"},     {form_->ZoomActual1, "Ctrl+Alt+0"}, {form_->ZoomIn1, "Ctrl++"},
        {form_->ZoomOut1, "Ctrl+-"},     {form_->Cancel1, "Esc"},          {form_->AnalyseAgain1, "F5"}};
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

void MainWindowTest::openDialogOffersEveryPictureThenTheFiveFilters() {
    // The folder "sub" is expected under every filter, because name patterns apply to files and
    // not to folders. The files are empty, since listing looks only at their names.
    QDir(dir_->path()).mkdir(QStringLiteral("sub"));
    for (const char* name : {"a.bmp", "F.BMP", "b.ico", "c.emf", "d.wmf", "e.txt", "g.bmp.txt", "h.png", "i.jpg"})
        Write(QString::fromLatin1(name), {});

    QFileDialog dialog;
    // The window's own preparation is applied to a dialog that the test owns, so the filters and
    // the preview can be checked without the dialog running its own blocking loop.
    form_->OpenDialog.Prepare(dialog);
    dialog.setDirectory(dir_->path());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    QVERIFY(combo);
    QStringList labels;
    for (int i = 0; i < combo->count(); ++i) labels << combo->itemText(i);
    // First, and selected, every picture the window loads; then the five
    // entries of the bitmap, icon and metafile kinds.
    QCOMPARE(labels.first(), QStringLiteral("All pictures"));
    // Index 0 must be selected from the start: the loop below takes it as its first case without
    // pressing a key, and each later step moves on by one.
    QCOMPARE(combo->currentIndex(), 0);
    QCOMPARE(labels.mid(1, kFilterLabels.size()), kFilterLabels);
    // Then one entry per further raster format, and every file.
    const QStringList more = labels.mid(1 + kFilterLabels.size());
    QVERIFY2(more.contains(QStringLiteral("PNG (*.png)")), qPrintable(more.join(QLatin1Char(','))));
    QVERIFY(more.contains(QStringLiteral("JPEG (*.jpeg;*.jpg)")));
    // The bitmap entry is already among the five fixed ones, under the label "Bitmaps (*.bmp)", so
    // the list of further formats must leave it out.
    QVERIFY(!more.contains(QStringLiteral("BMP (*.bmp)")));
    QCOMPARE(more.last(), QStringLiteral("All files (*)"));

    // Each entry, chosen as a user would, lists the files of its patterns.
    const QList<QStringList> listed = {
        {"F.BMP", "a.bmp", "b.ico", "c.emf", "d.wmf", "h.png", "i.jpg", "sub"},
        {"F.BMP", "a.bmp", "b.ico", "c.emf", "d.wmf", "sub"},
        {"F.BMP", "a.bmp", "sub"},
        {"b.ico", "sub"},
        {"c.emf", "sub"},
        {"d.wmf", "sub"},
    };
    for (int i = 0; i < listed.size(); ++i) {
        if (i > 0) {
            combo->setFocus();
            // A key press makes the combo box emit its activated signal, as a user's choice does.
            // Setting the index in code would change the text but not emit that signal, and the
            // dialog would not apply the filter.
            QTest::keyClick(combo, Qt::Key_Down);
        }
        QCOMPARE(combo->currentIndex(), i);
        // Qt's file system model reads and filters the folder in the background, so the list is
        // polled until it fits. "F.BMP" in the lists shows that patterns ignore case, and
        // "g.bmp.txt" is missing from the bitmap list because the pattern has to match the end of
        // the name.
        QTRY_COMPARE(ListedEntries(dialog), listed[i]);
        QCOMPARE(combo->currentText(), labels[i]);
    }
    // Looks the entry up by its label instead of a fixed index, since which further raster formats
    // come before JPEG depends on the formats Qt can read here.
    const int jpeg = static_cast<int>(labels.indexOf(QStringLiteral("JPEG (*.jpeg;*.jpg)")));
    while (combo->currentIndex() < jpeg) QTest::keyClick(combo, Qt::Key_Down);
    QTRY_COMPARE(ListedEntries(dialog), (QStringList{"i.jpg", "sub"}));
    while (combo->currentIndex() < combo->count() - 1) QTest::keyClick(combo, Qt::Key_Down);
    QTRY_COMPARE(ListedEntries(dialog), (QStringList{"F.BMP", "a.bmp", "b.ico", "c.emf", "d.wmf", "e.txt",
                                                     "g.bmp.txt", "h.png", "i.jpg", "sub"}));
}

void MainWindowTest::openDialogPreviewsTheSelection() {
    Write(QStringLiteral("a.bmp"), SolidBmp(5, 4, 0x336699));
    // Plain text under an icon's name: the file is listed like any other, but cannot be decoded,
    // so the preview has to fall back to "(None)".
    Write(QStringLiteral("e.ico"), Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'c', 'o', 'n'});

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
        // Walks the rows below the folder on show and returns the index with that name, or an
        // invalid index when there is none. The waiting comparison above has made sure that both
        // files are listed before this is used.
        const QAbstractItemModel* model = list->model();
        for (int row = 0; row < model->rowCount(list->rootIndex()); ++row) {
            const QModelIndex index = model->index(row, 0, list->rootIndex());
            if (index.data().toString() == name) return index;
        }
        return QModelIndex();
    };
    // Changing the current index reports the new selection within the call, so the caption and the
    // preview are compared without waiting. Going on to the icon also checks that the first
    // picture's preview is cleared and does not stay beside the new caption.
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
    // The width is the tighter limit: 619 / 1200 is about 0.516, 399 / 600 is 0.665. The height
    // becomes 600 * 619 / 1200 = 309.5, and the fraction is dropped.
    QCOMPARE(form_->Image1->DisplaySize(), (TDisplaySize{619, 309}));
    // Centred where it is smaller than the view: (399 - 309) / 2 = 45 rows above.
    QCOMPARE(form_->Image1->PictureRect(), QRect(0, 45, 619, 309));
    QImage shown = form_->Image1->grab().toImage();
    QVERIFY(shown.pixel(0, 44) != red);
    QCOMPARE(shown.pixel(0, 45), red);
    // The last red row is 45 + 309 - 1 = 353. Checking the pixel on each side of the edge catches
    // a picture that is one row off or one row too high.
    QCOMPARE(shown.pixel(618, 353), red);
    QVERIFY(shown.pixel(618, 354) != red);

    TBitmap small(100, 50);
    std::fill(small.Pixels().begin(), small.Pixels().end(), clRed);
    form_->Image1->Assign(small);
    // A picture smaller than the view keeps its size; fitting only shrinks. It is centred with the
    // halves dropped: (619 - 100) / 2 gives 259 and (399 - 50) / 2 gives 174, so its last pixel is
    // at (358, 223).
    QCOMPARE(form_->Image1->DisplaySize(), (TDisplaySize{100, 50}));
    QCOMPARE(form_->Image1->PictureRect(), QRect(259, 174, 100, 50));
    shown = form_->Image1->grab().toImage();
    QCOMPARE(shown.pixel(259, 174), red);
    QCOMPARE(shown.pixel(358, 223), red);
    QVERIFY(shown.pixel(258, 174) != red);
    QVERIFY(shown.pixel(259, 173) != red);
    QVERIFY(shown.pixel(359, 223) != red);
    QVERIFY(shown.pixel(358, 224) != red);

    // The view follows the window's size.
    form_->Image1->Assign(wide);
    // Takes 219 from the window's width, which leaves 619 - 219 = 400 for the view. The picture is
    // then 600 * 400 / 1200 = 200 rows high.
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
    Write(QStringLiteral("box.emf"), Emf({0, 0, 1270, 635}, {0, 0, 47, 23}, {8, 4, 40, 20}));
    Load(Path(QStringLiteral("box.emf")));
    // The one error is the refusal of the metafile. The load still got far enough to show the
    // picture and to reset the result to its size, which gives the second cancel something it
    // could destroy.
    QCOMPARE(errors_.size(), 1);
    const QImage picture = form_->Image1->Picture().ToImage();
    // The picture and the drawing are kept as values before the second cancel, so that they can be
    // compared with what the window holds after it.
    const TBitmap result = form_->Result.Drawing;
    Load(std::nullopt);
    // One call for the first cancel, one for the metafile and one for the second cancel: a
    // cancelled dialog was still asked for.
    QCOMPARE(dialogCalls_, 3);
    QCOMPARE(form_->windowTitle(), QStringLiteral("box.emf"));
    QCOMPARE(form_->Image1->Picture().ToImage(), picture);
    QCOMPARE(form_->Result.Width, 48);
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
    // White although the file is a plain blue: the view has gone over from the picture to the
    // result, and that result has no shapes.
    QVERIFY(AllPixelsAre(shown.ToImage(), qRgb(255, 255, 255)));
    QCOMPARE(form_->Result.Shapes.Count(), 0);
}

void MainWindowTest::metafileIsShownThenRefused_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<TPictureKind>("kind");
    QTest::addColumn<QSize>("size");

    // Both files come out at 48 x 24 pixels. The enhanced one has a frame of 1270 x 635 hundredths
    // of a millimetre, which is half an inch by a quarter, at 96 dots per inch; its bounds 0 to 47
    // include both ends. The placeable one has 48 x 24 units at 96 units per inch. The capitals in
    // "box.WMF" show that the case of the extension does not matter.
    QTest::newRow("enhanced metafile") << "box.emf" << AsQBytes(Emf({0, 0, 1270, 635}, {0, 0, 47, 23}, {8, 4, 40, 20}))
                                       << TPictureKind::EnhancedMetafile << QSize(48, 24);
    QTest::newRow("metafile") << "box.WMF" << AsQBytes(Wmf(96, {0, 0, 48, 24}, 0x0000FF, {8, 4, 40, 20}))
                              << TPictureKind::Metafile << QSize(48, 24);
}

void MainWindowTest::metafileIsShownThenRefused() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(TPictureKind, kind);
    QFETCH(QSize, size);

    Write(name, Bytes(bytes.begin(), bytes.end()));
    Load(Path(name));
    QCOMPARE(form_->windowTitle(), name);
    QCOMPARE(form_->Image1->Picture().Kind(), kind);
    QCOMPARE(QSize(form_->Image1->Picture().Width(), form_->Image1->Picture().Height()), size);
    // The whole text is compared: the general message, an empty line, then the path with the
    // reason. A changed wording in the loader or in the window has to be followed here.
    QCOMPARE(errors_, QStringList{QStringLiteral("Bitmap image is not valid.\n\n%1: a metafile is shown but not "
                                                 "analysed: only raster pictures are")
                                      .arg(Path(name))});
    QCOMPARE(errorTitles_, QStringList{ApplicationTitle()});
    QVERIFY(!form_->SaveResultAs1->isEnabled());
    QVERIFY(form_->SaveResultAs1->statusTip().contains(QStringLiteral("could not be analysed")));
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
    // The difference between null and empty matters here: the test writes a file for every array
    // that is not null, so a default QByteArray() leaves the file out.
    QTest::addColumn<QByteArray>("bytes");  // null: the file does not exist
    QTest::addColumn<QString>("message");   // %1 = the path

    // The message first, then the file and the reason where one is known.
    const QByteArray text("not a picture at all");
    // A real PNG made in memory, used below under a metafile's name: the data is sound and only
    // the name does not fit.
    QImage png(6, 4, QImage::Format_RGB32);
    png.fill(Qt::red);
    const QByteArray pngBytes = Encoded(png, "png");
    QTest::newRow("unknown extension") << "notes.txt" << text << "Unknown picture file extension (.txt)";
    QTest::newRow("missing file") << "absent.bmp" << QByteArray()
                                  << "Cannot open file %1.\n\n%1: No such file or directory";
    // The pixels alone take 8 rows of 24 bytes, 192 in all, so a file cut to 70 bytes ends well
    // before the picture is complete.
    QTest::newRow("damaged bitmap") << "broken.bmp" << AsQBytes(Truncated(SolidBmp(8, 8, 0), 70))
                                    << "Bitmap image is not valid.\n\n%1: the data ends before the picture does";
    // A raster name lets the content pick the decoder (see
    // rasterFormatsAreAnalysedLikeBitmaps); a metafile name does not.
    QTest::newRow("PNG named .emf") << "photo.emf" << pngBytes
                                    << "Metafile is not valid.\n\n%1: the file holds a PNG picture, not a .emf "
                                       "one: renamed to .png it can be loaded";
    QTest::newRow("text named .bmp") << "notes.bmp" << text
                                     << "Bitmap image is not valid.\n\n%1: the file does not start with the bitmap mark BM";
    QTest::newRow("damaged icon") << "broken.ico" << text << "Icon image is not valid.";
    QTest::newRow("damaged metafile") << "broken.emf" << text << "Metafile is not valid.";
}

void MainWindowTest::loadErrorsChangeNothing() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);

    if (!bytes.isNull()) Write(name, Bytes(bytes.begin(), bytes.end()));
    Load(Path(name));
    // arg() is called only when the message has a place for the path; without a "%1" it would
    // leave the text as it is but print a warning into the test's output.
    QCOMPARE(errors_, QStringList{message.contains(QStringLiteral("%1")) ? message.arg(Path(name)) : message});
    QCOMPARE(errorTitles_, QStringList{ApplicationTitle()});
    QCOMPARE(form_->windowTitle(), QStringLiteral("Form1"));
    QVERIFY(form_->Image1->Picture().Empty());
    // No size and no drawing means that the load failed before the result was reset, unlike a
    // metafile, which is shown first and refused later.
    QCOMPARE(form_->Result.Width, 0);
    QVERIFY(form_->Result.Drawing.Empty());

    // The window stays usable: the next Load shows and analyses its picture.
    Write(QStringLiteral("next.ico"), Icon32(4, 4, [](int, int) { return 0x00FF00u; }));
    Load(Path(QStringLiteral("next.ico")));
    // Still one error, the one from the file under test: the icon was loaded without adding
    // another.
    QCOMPARE(errors_.size(), 1);
    QCOMPARE(form_->windowTitle(), QStringLiteral("next.ico"));
    QCOMPARE(form_->Result.Width, 4);
    QVERIFY(form_->ResultIsOnScreen());
}

// The rows fit one rule about the last character: a full stop is added when its code is above that
// of the full stop, 46. The slash is 47 and gets one, as digits and letters do; the hyphen is 45
// and the closing parenthesis 41, and both stay as they are. An empty text stays empty.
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
    // Checked without waiting: the title, the picture and the Cancel button have to be in place
    // when the Load command returns, while the analysis goes on by itself.
    QCOMPARE(form_->windowTitle(), QStringLiteral("slow.bmp"));
    QCOMPARE(form_->Image1->Picture().Width(), kSlowWidth);
    QVERIFY(form_->Cancel1->isEnabled());
    QVERIFY(form_->CancelButton->isVisible());
    QVERIFY(!form_->SaveResultAs1->isEnabled());
    const QString first = Status();
    QVERIFY2(first.startsWith(QStringLiteral("Analysing")), qPrintable(first));
    // The text has to change while the run goes on, which shows that progress reaches the window.
    // The line after waits for the long inner step, so the checks below meet the window at the
    // busiest part of the run.
    QTRY_VERIFY_WITH_TIMEOUT(Status() != first, kSoonMs);
    QTRY_VERIFY_WITH_TIMEOUT(Status().contains(QStringLiteral("pair search")), 30000);

    // It follows a resize and repaints the picture at the new size.
    form_->resize(form_->width() + 100, form_->height() + 50);
    // The view grows with the window by the same amounts, from 619 x 399 to 719 x 449. The
    // expected size comes from the library's own function, so this checks that the view was laid
    // out anew, not the arithmetic.
    QTRY_COMPARE(form_->Image1->width(), 719);
    QCOMPARE(form_->Image1->DisplaySize(), ProportionalDisplaySize(kSlowWidth, kSlowHeight, 719, 449));
    const QRect shownAt = form_->Image1->PictureRect();
    const QImage shown = form_->Image1->grab().toImage().copy(shownAt);
    // Counts dark pixels in the part of the view that holds the picture. A view that was resized
    // but left blank would have next to none; more than 500 shows that the text was really painted
    // at the new size.
    int dark = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) dark += qGray(shown.pixel(x, y)) < 100;
    QVERIFY2(dark > 500, qPrintable(QString::number(dark)));

    // It answers the menu.
    form_->ZoomActual1->trigger();
    // Zoom() is the scale itself, 1.0 for one screen pixel per picture pixel, while 0.0 stands for
    // "fit to the view" and not for a scale.
    QCOMPARE(form_->Image1->Zoom(), 1.0);
    QTRY_VERIFY(form_->Image1->horizontalScrollBar()->isVisible());
    form_->ZoomFit1->trigger();
    QCOMPARE(form_->Image1->Zoom(), 0.0);
    QVERIFY(form_->Running());

    form_->Cancel1->trigger();
    // Cancelling only asks the worker to stop, so the end is waited for, but with the short bound.
    // A cancel is no failure, hence no error box.
    QTRY_VERIFY_WITH_TIMEOUT(!form_->Running(), kSoonMs);
    QVERIFY(errors_.isEmpty());
}

void MainWindowTest::cancelStopsTheRunAndKeepsTheEarlierResult() {
    WriteBitmap(QStringLiteral("art.bmp"), synthetic::LineArt(120, 90, 7));
    WriteBitmap(QStringLiteral("slow.bmp"), SlowPicture());
    Load(Path(QStringLiteral("art.bmp")));
    QVERIFY(form_->Result.Shapes.Count() > 0);
    // Copies of the completed result, made before the slow run starts. They are compared after
    // each cancel and once more after a new analysis of the same picture.
    const TList<TDrawnShape> shapes = form_->Result.Shapes;
    const TBitmap result = form_->Result.Drawing;

    // By the Cancel button, then by Esc.
    for (const bool byKey : {false, true}) {
        Start(Path(QStringLiteral("slow.bmp")));
        // Waits for the pair search before it cancels, so that the request arrives inside the
        // longest step and not in a gap between two steps.
        QTRY_VERIFY_WITH_TIMEOUT(Status().contains(QStringLiteral("pair search")), 30000);
        if (byKey) {
            // The Escape key is a shortcut of the Cancel action, and shortcuts work only in the
            // active window, so the window is activated and waited for first. The button needs no
            // such step.
            form_->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(form_.get()));
            QTest::keyClick(form_.get(), Qt::Key_Escape);
        } else {
            QTest::mouseClick(form_->CancelButton, Qt::LeftButton);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!form_->Running(), kSoonMs);
        QCOMPARE(Status(), QStringLiteral("Cancelled"));
        QVERIFY(!form_->CancelButton->isVisible());
        // The picture stays shown and the earlier analysis is unchanged, but
        // it is not the picture on screen's: Save is disabled, saying why.
        QCOMPARE(form_->windowTitle(), QStringLiteral("slow.bmp"));
        QCOMPARE(form_->Image1->Picture().Width(), kSlowWidth);
        // The result still belongs to art.bmp while the window shows slow.bmp. The two checks
        // after these make sure that it can be neither saved nor viewed under the wrong picture's
        // name.
        QVERIFY(form_->Result.Shapes == shapes);
        QVERIFY(form_->Result.Drawing == result);
        QVERIFY(!form_->SaveResultAs1->isEnabled());
        QVERIFY2(form_->SaveResultAs1->statusTip().contains(QStringLiteral("cancelled")),
                 qPrintable(form_->SaveResultAs1->statusTip()));
        QVERIFY(!form_->ViewResult1->isEnabled());
        QVERIFY(errors_.isEmpty());
        // Ctrl+S does not offer the earlier picture's result.
        int saveDialogs = 0;
        // Answers like a cancelled dialog. The test is about whether it is called at all, since a
        // disabled action must not react to its shortcut.
        form_->SavePictureDialog1.ExecuteHook = [&saveDialogs] {
            ++saveDialogs;
            return std::optional<std::string>();
        };
        QTest::keyClick(form_.get(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(saveDialogs, 0);
    }

    // The next run is unaffected.
    Load(Path(QStringLiteral("art.bmp")));
    // The same picture gives the same shapes again, so the cancelled runs left nothing behind that
    // enters the next analysis.
    QVERIFY(form_->Result.Shapes == shapes);
}

void MainWindowTest::newLoadOrClosingStopsTheRun() {
    WriteBitmap(QStringLiteral("slow.bmp"), SlowPicture());
    Write(QStringLiteral("solid.bmp"), SolidBmp(7, 5, 0x2040C0));
    Start(Path(QStringLiteral("slow.bmp")));
    QVERIFY(form_->Running());
    // The second load has to end the first run by itself. Title, size and view are then checked
    // for the new picture, so a late message from the replaced run that still changed the window
    // would show.
    Load(Path(QStringLiteral("solid.bmp")));
    QVERIFY(errors_.isEmpty());
    QCOMPARE(form_->windowTitle(), QStringLiteral("solid.bmp"));
    QCOMPARE(form_->Result.Width, 7);
    QVERIFY(AllPixelsAre(form_->Image1->Picture().ToImage(), qRgb(255, 255, 255)));

    Start(Path(QStringLiteral("slow.bmp")));
    QVERIFY(form_->Running());
    QVERIFY(form_->close());
    // There is no waiting here: the run has to be over by the time close() returns, before the
    // window can be destroyed.
    QVERIFY(!form_->Running());
    QVERIFY(errors_.isEmpty());
}

void MainWindowTest::saveWritesWhatTheToolWrites_data() {
    QTest::addColumn<QString>("ext");
    // One row per output format, named after its extension, so a failure tells at once which
    // writer differs.
    for (const char* ext : {"svg", "dxf", "png", "bmp", "json"}) QTest::newRow(ext) << QString::fromLatin1(ext);
}

void MainWindowTest::saveWritesWhatTheToolWrites() {
    QFETCH(QString, ext);
    WriteBitmap(QStringLiteral("art.bmp"), synthetic::LineArt(160, 120, 1));
    Load(Path(QStringLiteral("art.bmp")));
    QVERIFY(form_->SaveResultAs1->isEnabled());
    Save(Path(QStringLiteral("window.") + ext));
    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join(QLatin1Char('\n'))));
    // SHAPETRACE_EXE is a string literal with the path of the command-line program. Both programs
    // get the same file and default settings, and the two outputs have to agree byte for byte;
    // anything that changes from run to run must therefore stay out of the saved files.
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
        // In the second round a picture is already on screen, so unticking the choice starts a new
        // analysis at once. The Load that follows replaces that run, and its wait covers the run
        // of the load.
        form_->PairWithinBlobs1->setChecked(local);
        Load(Path(QStringLiteral("art.bmp")));
        QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join(QLatin1Char('\n'))));
        const QString summary = Status();
        // The summary names the pairing that was used, so this shows that the choice reached the
        // analysis and not just the menu.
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
    // The second window is built while the first is still open, so the choice must have been
    // stored when it was ticked, not when the window closes.
    TForm1 another;
    QVERIFY(another.PairWithinBlobs1->isChecked());
}

void MainWindowTest::cleanShapesAreUsedAndRemembered() {
    WriteBitmap(QStringLiteral("art.bmp"), synthetic::LineArt(160, 120, 1));
    form_->CleanShapes1->setChecked(true);
    Load(Path(QStringLiteral("art.bmp")));
    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join(QLatin1Char('\n'))));
    const QString summary = Status();
    QVERIFY2(summary.contains(QStringLiteral("clean shapes")), qPrintable(summary));
    Save(Path(QStringLiteral("clean.json")));
    QCOMPARE(QProcess::execute(QStringLiteral(SHAPETRACE_EXE),
                               {QStringLiteral("--quiet"), Path(QStringLiteral("art.bmp")), QStringLiteral("-o"),
                                Path(QStringLiteral("tool.json")), QStringLiteral("--mode"), QStringLiteral("clean")}),
             0);
    // The window's file equals the one made with "--mode clean", so the menu command and the
    // option lead to the same analysis and the same record of it in the file.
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
    // Index 1 is the DXF entry, which adds ".dxf" to the bare name. The content is compared with a
    // direct export of the result, so the format is checked too and not only the name.
    QCOMPARE(ReadAll(Path(QStringLiteral("drawing.dxf"))).toStdString(),
             ExportResult(TOutputFormat::Dxf, form_->Result));
    Save(Path(QStringLiteral("picture.PNG")), 0);  // the extension wins
    // The file starts with the signature of a PNG although filter entry 0 is SVG: an extension in
    // the name goes before the filter, in capitals as well.
    QVERIFY(ReadAll(Path(QStringLiteral("picture.PNG"))).startsWith("\x89PNG"));
    QVERIFY(errors_.isEmpty());

    // The folder "absent" is never made, so the file cannot be created. The text after the second
    // path comes from the system, so only its presence is checked, by the length.
    const QString unwritable = Path(QStringLiteral("absent/result.svg"));
    Save(unwritable);
    QCOMPARE(errors_.size(), 1);
    QVERIFY2(errors_[0].startsWith(QStringLiteral("Cannot open file %1.\n\n%1: ").arg(unwritable)), qPrintable(errors_[0]));
    QVERIFY(errors_[0].size() > QStringLiteral("Cannot open file %1.\n\n%1: ").arg(unwritable).size());  // the reason
}

void MainWindowTest::rasterFormatsAreAnalysedLikeBitmaps() {
    // The content decides how a raster file is read, whatever its raster
    // name; the name still gives the kind of picture.
    const TBitmap picture = synthetic::LineArt(120, 90, 7);
    WriteBitmap(QStringLiteral("art.bmp"), picture);
    // PNG keeps every pixel, so the decoded pictures are the same and the shapes have to be equal,
    // not just similar. A format with losses could not be compared this way.
    QVERIFY(BitmapToImage(picture).save(Path(QStringLiteral("art.png"))));
    Load(Path(QStringLiteral("art.bmp")));
    const TList<TDrawnShape> shapes = form_->Result.Shapes;
    QVERIFY(shapes.Count() > 0);
    QVERIFY(QFile::copy(Path(QStringLiteral("art.png")), Path(QStringLiteral("png-named.bmp"))));
    QVERIFY(QFile::copy(Path(QStringLiteral("art.bmp")), Path(QStringLiteral("bmp-named.png"))));
    QVERIFY(QFile::copy(Path(QStringLiteral("art.png")), Path(QStringLiteral("png-named.ico"))));
    const std::pair<QString, TPictureKind> files[] = {{"art.png", TPictureKind::Bitmap},
                                                      {"png-named.bmp", TPictureKind::Bitmap},
                                                      {"bmp-named.png", TPictureKind::Bitmap},
                                                      {"png-named.ico", TPictureKind::Icon}};
    for (const auto& [name, kind] : files) {
        Load(Path(name));
        QVERIFY2(errors_.isEmpty(), qPrintable(name + QLatin1Char(' ') + errors_.join(QLatin1Char('\n'))));
        QCOMPARE(form_->windowTitle(), name);
        QVERIFY2(form_->Result.Shapes == shapes, qPrintable(name));
        QCOMPARE(form_->View(), TForm1::TView::Result);
        // After a load the view shows the result, which is a bitmap whatever the file was. The
        // kind that the file's name gave can be read only after switching back to the picture, and
        // this matters for the row that expects an icon.
        form_->ViewPicture1->trigger();
        QCOMPARE(form_->Image1->Picture().Kind(), kind);
    }
}

void MainWindowTest::droppedFileIsLoaded() {
    WriteBitmap(QStringLiteral("art.bmp"), synthetic::LineArt(120, 90, 7));
    QMimeData text;
    text.setText(QStringLiteral("just text"));
    // The events are made by hand and sent straight to the window, so neither a drag by the mouse
    // nor a window system is involved. A drag that carries only text must be refused on entry.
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
    // The title has changed as soon as the drop is delivered: the load starts inside the handler,
    // and only the analysis needs waiting for.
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
    // Three loads leave two entries, the latest first: loading a.bmp again moves it to the front
    // and does not list it twice.
    QCOMPARE(form_->RecentFiles(), (QStringList{Path(QStringLiteral("a.bmp")), Path(QStringLiteral("b.bmp"))}));
    // A new window finds them too.
    TForm1 other;
    QVERIFY(other.OpenRecent1->isEnabled());
    const QList<QAction*> items = form_->OpenRecent1->actions();
    QCOMPARE(items.size(), 2);
    // The entries follow the same order, so index 1 is b.bmp. The count of three dialogs at the
    // end comes from the loads above; reopening adds none.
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
    // The view holds the overlay drawing (the shapes' pixels over the faded
    // picture) and paints the records over the faded picture as vectors.
    const QImage overlay = form_->Image1->Picture().ToImage();
    QVERIFY(form_->Image1->ShowsShapes());
    QCOMPARE(form_->Image1->Shapes().size(), static_cast<size_t>(form_->Result.Shapes.Count()));
    // The picture of 120 x 90 is smaller than the view and is shown at its own size, so pixel (x,
    // y) of this copy lies on pixel (x, y) of the picture and the two can be compared directly.
    const QPoint at = form_->Image1->PictureRect().topLeft();
    const QImage shown = form_->Image1->grab().toImage().copy(at.x(), at.y(), 120, 90);
    // Tells whether a shape's pixel lies within two pixels in any direction. Lines painted as
    // vectors can colour screen pixels next to those of the drawing, so the screen is compared
    // with the faded picture only outside this margin; the drawing is compared right up to the
    // shapes.
    const auto nearShape = [&](int x, int y) {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (result.valid(x + dx, y + dy) && result.pixel(x + dx, y + dy) != qRgb(255, 255, 255)) return true;
        return false;
    };
    int shapePixels = 0, pictureChecked = 0;
    for (int y = 0; y < 90; ++y) {
        for (int x = 0; x < 120; ++x) {
            const QRgb r = result.pixel(x, y), p = BitmapToImage(picture).pixel(x, y);
            if (r != qRgb(255, 255, 255)) {
                ++shapePixels;
                QCOMPARE(overlay.pixel(x, y), r);  // the shapes as drawn
                continue;
            }
            // The picture, faded towards white, in the drawing and on screen
            // away from the shapes.
            const int picture3[] = {qRed(p), qGreen(p), qBlue(p)};
            for (const QImage* image : {&overlay, &shown}) {
                if (image == &shown && nearShape(x, y)) continue;
                const QRgb o = image->pixel(x, y);
                const int shown3[] = {qRed(o), qGreen(o), qBlue(o)};
                for (int c = 0; c < 3; ++c) {
                    // Keeps 30 % of each channel's distance from white: black 0 becomes 178.5, a
                    // value of 100 becomes 208.5 and white stays 255. The tolerance of 2 leaves
                    // room for rounding.
                    const double faded = 255 - 0.3 * (255 - picture3[c]);
                    QVERIFY2(std::abs(shown3[c] - faded) <= 2, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
                }
                // Counts only the pixels compared on screen. Together with shapePixels it makes
                // sure that both branches of the loop were reached, since a drawing without
                // shapes, or one that covers everything, would otherwise pass unchecked.
                pictureChecked += image == &shown;
            }
        }
    }
    QVERIFY(shapePixels > 0);
    QVERIFY(pictureChecked > 0);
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
    // The vertical scroll bar takes some of the width, so the range is worked out from the
    // viewport and not from the 619 pixels of the view.
    QCOMPARE(view->horizontalScrollBar()->maximum(), 1200 - view->viewport()->width());
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
    // Scrolled to the far right, the last column of the viewport still has to show the picture, so
    // the range does not run past its edge.
    QCOMPARE(view->grab().toImage().pixel(view->viewport()->width() - 1, 0), red);

    form_->ZoomFit1->trigger();
    QCOMPARE(view->DisplaySize(), (TDisplaySize{619, 309}));
    QTRY_VERIFY(!view->horizontalScrollBar()->isVisible());

    // Zooming in starts from the fitted scale; Ctrl+wheel zooms as well.
    form_->ZoomIn1->trigger();
    // The fitted scale is 619 / 1200, about 0.516, and one step multiplies it by 1.25 to about
    // 0.645. The step starts from the scale on show, since the stored value for "fit" is 0 and
    // could not be multiplied.
    QCOMPARE(view->Zoom(), 619.0 / 1200 * 1.25);
    // An angle delta of 120 is one notch of a common mouse wheel, so the event asks for one step,
    // to about 0.806. It goes to the viewport, where a scroll area receives the wheel.
    QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &wheel);
    QCOMPARE(view->Zoom(), 619.0 / 1200 * 1.25 * 1.25);
    form_->ZoomOut1->trigger();
    form_->ZoomOut1->trigger();
    // Two steps out undo the two steps in. QCOMPARE allows a tiny relative difference between
    // doubles, so the rounding of the divisions does no harm.
    QCOMPARE(view->Zoom(), 619.0 / 1200);

    // Enlarged pixels stay square and sharp.
    TBitmap pair(2, 1);
    // Only the left pixel is set; the right one keeps the white a new bitmap starts with. At ten
    // times the size the border lies between columns 9 and 10, and any smoothing would show as
    // grey there.
    pair.SetPixel(0, 0, clBlack);
    view->Assign(pair);
    view->SetZoom(10);
    const QPoint at = view->PictureRect().topLeft();
    const QImage big = view->grab().toImage().copy(at.x(), at.y(), 20, 10);
    QCOMPARE(big.pixel(0, 0), qRgb(0, 0, 0));
    QCOMPARE(big.pixel(9, 9), qRgb(0, 0, 0));
    QCOMPARE(big.pixel(10, 0), qRgb(255, 255, 255));
    QCOMPARE(big.pixel(19, 9), qRgb(255, 255, 255));
}

void MainWindowTest::shrunkPicturesAreSmoothed() {
    // One-pixel lines every fourth column, shown at a quarter of the width:
    // every shown pixel holds a quarter of a line, not all or nothing.
    TBitmap lines(4 * 619, 100);
    // Each shown pixel covers four columns, one black and three white, so its grey should be near
    // 255 * 3 / 4 = 191. Picking single columns would give 0 or 255, and both lie outside the
    // accepted 150 to 230.
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 1; x < lines.Width(); x += 4) lines.SetPixel(x, y, clBlack);
    form_->Image1->Assign(lines);
    QCOMPARE(form_->Image1->DisplaySize(), (TDisplaySize{619, 25}));
    const QImage shown = form_->Image1->grab().toImage();
    const int middle = form_->Image1->PictureRect().top() + 12;
    for (int x = 0; x < 619; ++x) {
        const int grey = qGray(shown.pixel(x, middle));
        QVERIFY2(grey >= 150 && grey <= 230, qPrintable(QStringLiteral("%1: %2").arg(x).arg(grey)));
    }
}

void MainWindowTest::saveDialogFilterDecidesTheExtension() {
    // The dialog as a user sees it: a name without extension and the JSON
    // entry chosen give NAME.json, and the window is told the entry.
    TSavePictureDialog& save = form_->SavePictureDialog1;
    const auto labels = ParseFilter(save.Filter);
    QCOMPARE(labels.back().Label, QStringLiteral("JSON data (*.json)"));
    // Every entry gets a dialog of its own, so the choice made for one format cannot carry over
    // into the next.
    for (int entry = 0; entry < static_cast<int>(labels.size()); ++entry) {
        QFileDialog dialog;
        save.Prepare(dialog);
        dialog.setDirectory(dir_->path());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(combo && name);
        combo->setCurrentIndex(entry);
        name->setText(QStringLiteral("drawing"));
        // accept() is not public in QFileDialog, so it is invoked by name through the meta-object,
        // which takes the same path as the Save button.
        QVERIFY(QMetaObject::invokeMethod(&dialog, "accept"));
        QCOMPARE(dialog.result(), static_cast<int>(QDialog::Accepted));
        QVERIFY(save.Collect(dialog));
        QCOMPARE(save.FilterIndex, entry);
        // Cuts the first two characters off the pattern, so "*.json" leaves "json".
        const QString ext = labels[static_cast<size_t>(entry)].Patterns.first().mid(2);
        QCOMPARE(QString::fromStdString(save.FileName), Path(QStringLiteral("drawing.") + ext));
    }
}

void MainWindowTest::saveDialogStartsInTheFolderLastSavedTo() {
    WriteBitmap(QStringLiteral("art.bmp"), synthetic::LineArt(120, 90, 7));
    QDir(dir_->path()).mkdir(QStringLiteral("results"));
    Load(Path(QStringLiteral("art.bmp")));
    QStringList proposed;
    form_->SavePictureDialog1.ExecuteHook = [&] {
        // Notes the name that the window proposes before the hook answers. Both answers are the
        // same file, so the second proposal shows what was kept: the folder of the last save, but
        // the name of the picture, art.svg, and not first.json.
        proposed << QString::fromStdString(form_->SavePictureDialog1.FileName);
        return std::optional<std::string>(Path(QStringLiteral("results/first.json")).toStdString());
    };
    form_->SaveResultAs1->trigger();
    form_->SaveResultAs1->trigger();
    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join(QLatin1Char('\n'))));
    QCOMPARE(proposed, (QStringList{Path(QStringLiteral("art.svg")), Path(QStringLiteral("results/art.svg"))}));
    QCOMPARE(Status(), QStringLiteral("Saved %1").arg(Path(QStringLiteral("results/first.json"))));
}

void MainWindowTest::summaryComesBackAfterMenus() {
    WriteBitmap(QStringLiteral("art.bmp"), synthetic::LineArt(120, 90, 7));
    Load(Path(QStringLiteral("art.bmp")));
    const QString summary = Status();
    QVERIFY2(summary.contains(QStringLiteral(" regions, ")), qPrintable(summary));

    // Hovering menu items shows their status tips (none for Load) in its
    // place; once the menu is closed the summary is back.
    QMenu* menu = form_->file1;
    // popup() returns at once, while exec() would hold the test until the menu closes.
    menu->popup(form_->mapToGlobal(QPoint(0, 0)));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QTest::mouseMove(menu, menu->actionGeometry(form_->SaveResultAs1).center());
    QTRY_COMPARE(form_->StatusBar1->currentMessage(), form_->SaveResultAs1->statusTip());
    QTest::mouseMove(menu, menu->actionGeometry(form_->Load1).center());
    // Load has no status tip, so the message has to go when the pointer moves on to it; otherwise
    // the tip of Save would stay beside the wrong item.
    QTRY_COMPARE(form_->StatusBar1->currentMessage(), QString());
    QTest::keyClick(menu, Qt::Key_Escape);
    QTRY_VERIFY(!menu->isVisible());
    QTRY_COMPARE(Status(), summary);

    // A greyed Save says why when the pointer is on it.
    WriteBitmap(QStringLiteral("slow.bmp"), SlowPicture());
    Start(Path(QStringLiteral("slow.bmp")));
    QVERIFY(!form_->SaveResultAs1->isEnabled());
    menu->popup(form_->mapToGlobal(QPoint(0, 0)));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QTest::mouseMove(menu, menu->actionGeometry(form_->SaveResultAs1).center());
    QTRY_COMPARE(form_->StatusBar1->currentMessage(),
                 QStringLiteral("Can be saved once the analysis of the picture on screen completes"));
    QTest::keyClick(menu, Qt::Key_Escape);
    QTRY_VERIFY(!menu->isVisible());
    // The Escape key above closed the menu and did not reach the Cancel shortcut: the progress
    // text is back, so the run is still going.
    QTRY_VERIFY(Status().startsWith(QStringLiteral("Analysing (")));
    form_->Cancel1->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!form_->Running(), kSoonMs);
}

void MainWindowTest::togglingPairingAnalysesThePictureAgain() {
    WriteBitmap(QStringLiteral("art.bmp"), synthetic::LineArt(160, 120, 1));
    Load(Path(QStringLiteral("art.bmp")));
    QCOMPARE(form_->Result.Pairing, TPairingMode::All);
    QVERIFY(Status().contains(QStringLiteral("every pair")));

    form_->PairWithinBlobs1->setChecked(true);
    QVERIFY(form_->Running());  // at once: the result on screen no longer matches the choice
    QVERIFY(!form_->SaveResultAs1->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!form_->Running(), kRunMs);
    QCOMPARE(form_->Result.Pairing, TPairingMode::Local);
    QVERIFY2(Status().contains(QStringLiteral("pairs within blobs")), qPrintable(Status()));
    QCOMPARE(form_->View(), TForm1::TView::Result);

    // The clean shapes choice likewise.
    form_->CleanShapes1->setChecked(true);
    // No picture is loaded in between, so the new run takes the one already on screen. The single
    // dialog call checked further down covers all three repeated analyses.
    QVERIFY(form_->Running());
    QTRY_VERIFY_WITH_TIMEOUT(!form_->Running(), kRunMs);
    QCOMPARE(form_->Result.Mode, TAnalysisMode::Clean);
    QVERIFY2(Status().contains(QStringLiteral("clean shapes")), qPrintable(Status()));
    form_->CleanShapes1->setChecked(false);
    QTRY_VERIFY_WITH_TIMEOUT(!form_->Running(), kRunMs);
    QCOMPARE(form_->Result.Mode, TAnalysisMode::Standard);
    QCOMPARE(dialogCalls_, 1);
    QVERIFY(errors_.isEmpty());

    // Without a picture there is nothing to analyse.
    TForm1 empty;
    // The new window starts with the remembered choice, which was ticked above, so unticking it is
    // a real change. Setting the value it already had would not reach the code that decides
    // whether to analyse.
    empty.PairWithinBlobs1->setChecked(false);
    QVERIFY(!empty.Running());
}

void MainWindowTest::progressShowsTheWholeRunAndTimeLeft() {
    // A text scan of a few seconds' analysis (a time left is told only
    // after the first second; 640 x 480 now takes about one).
    WriteBitmap(QStringLiteral("scan.bmp"), synthetic::TextScan(960, 720, 2));
    Start(Path(QStringLiteral("scan.bmp")));
    // "Analysing (3.2 s): 37% done, 8 s left, 3 regions drawn, pair search 40%":
    // the share of the whole run never goes back and is below 100 % while
    // the run goes on; a time left shows up and never goes up.
    const QRegularExpression figures(
        QStringLiteral("^Analysing \\([0-9.]+ s\\): ([0-9.]+)% done(, (?:([0-9]+) h )?(?:([0-9]+) min )?(?:([0-9]+) s )?left)?, "
                       "[0-9]+ regions? drawn"));
    double last = 0;
    int secondsLeft = -1;
    QStringList seen;
    while (form_->Running()) {
        const QString status = Status();
        // Asks again after the text was read, so that a summary read just as the run ends is not
        // held against the pattern for progress.
        if (!form_->Running()) break;
        seen << status;
        // Group 1 is the share done, group 2 the whole part about the time left, and groups 3 to 5
        // its hours, minutes and seconds, each of them optional.
        const QRegularExpressionMatch match = figures.match(status);
        QVERIFY2(match.hasMatch(), qPrintable(status));
        const double percent = match.captured(1).toDouble();
        QVERIFY2(percent >= last && percent < 100, qPrintable(seen.join(QLatin1Char('\n'))));
        last = percent;
        if (match.hasCaptured(2)) {
            // A unit that is not in the text gives an empty capture, which toInt() turns into 0:
            // "1 min 5 s left" is 0 * 3600 + 1 * 60 + 5 = 65 seconds.
            const int left =
                match.captured(3).toInt() * 3600 + match.captured(4).toInt() * 60 + match.captured(5).toInt();
            // Before the first estimate secondsLeft is -1 and any value is accepted; after that it
            // may only stay or fall. On a failure all the texts seen so far are printed, which
            // shows where it jumped.
            QVERIFY2(secondsLeft < 0 || left <= secondsLeft, qPrintable(seen.join(QLatin1Char('\n'))));
            secondsLeft = left;
        }
        // qWait keeps the event loop going, so the window can update its progress and learn that
        // the run has ended; a plain sleep would leave the loop waiting forever.
        QTest::qWait(100);
    }
    // Still -1 means that no time left was ever shown, so the picture has to be large enough for
    // the run to last past its first second.
    QVERIFY2(secondsLeft >= 0, qPrintable(seen.join(QLatin1Char('\n'))));
    QVERIFY(errors_.isEmpty());
}

void MainWindowTest::iconsAreAnalysedAsTheToolDoes() {
    // Four colours in quarters: regions to analyse.
    Write(QStringLiteral("quarters.ico"), Icon32(32, 32, [](int x, int y) {
              // White at the top left, black below it, red at the top right and blue below that,
              // 16 x 16 pixels each.
              return x < 16 ? (y < 16 ? 0xFFFFFFu : 0x000000u) : (y < 16 ? 0xFF0000u : 0x0000FFu);
          }));
    Load(Path(QStringLiteral("quarters.ico")));
    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join(QLatin1Char('\n'))));
    QVERIFY(form_->ResultIsOnScreen());
    QCOMPARE(form_->View(), TForm1::TView::Result);
    Save(Path(QStringLiteral("window.json")));
    QCOMPARE(QProcess::execute(QStringLiteral(SHAPETRACE_EXE),
                               {QStringLiteral("--quiet"), Path(QStringLiteral("quarters.ico")), QStringLiteral("-o"),
                                Path(QStringLiteral("tool.json"))}),
             0);
    const QByteArray tool = ReadAll(Path(QStringLiteral("tool.json")));
    // Makes sure that the tool's file holds data on regions, so the comparison after it cannot
    // pass on two empty files.
    QVERIFY(tool.contains("\"regions\""));
    QVERIFY(ReadAll(Path(QStringLiteral("window.json"))) == tool);
}

void MainWindowTest::missingRecentFileIsDropped() {
    Write(QStringLiteral("a.bmp"), SolidBmp(3, 2, 0x808080));
    Write(QStringLiteral("b.bmp"), SolidBmp(4, 2, 0x808080));
    Load(Path(QStringLiteral("a.bmp")));
    Load(Path(QStringLiteral("b.bmp")));
    QVERIFY(QFile::remove(Path(QStringLiteral("a.bmp"))));
    // b.bmp was loaded last and stands first, so index 1 is the deleted a.bmp.
    form_->OpenRecent1->actions()[1]->trigger();
    QCOMPARE(errors_, QStringList{QStringLiteral("Cannot open file %1.\n\n%1: No such file or directory")
                                      .arg(Path(QStringLiteral("a.bmp")))});
    QCOMPARE(form_->RecentFiles(), QStringList{Path(QStringLiteral("b.bmp"))});
    // The list of names is right at once, but the menu is polled, so its entries may be rebuilt a
    // little later than the command that changed them.
    QTRY_COMPARE(form_->OpenRecent1->actions().size(), 1);
    // A file that fails but is there stays listed.
    Write(QStringLiteral("b.bmp"), {});
    // The file is now empty: it can be opened but not decoded. Only a file that is gone loses its
    // place in the list.
    form_->OpenRecent1->actions()[0]->trigger();
    QCOMPARE(errors_.size(), 2);
    QCOMPARE(form_->RecentFiles(), QStringList{Path(QStringLiteral("b.bmp"))});
}

void MainWindowTest::newPictureOpensFittedAndCentredWithItsScaleShown() {
    Write(QStringLiteral("small.bmp"), SolidBmp(100, 50, 0x808080));
    WriteBitmap(QStringLiteral("wide.bmp"), TBitmap(1238, 300));
    Load(Path(QStringLiteral("small.bmp")));
    QCOMPARE(form_->ZoomLabel->text(), QStringLiteral("Fit 100 %"));
    form_->ZoomIn1->trigger();
    QCOMPARE(form_->ZoomLabel->text(), QStringLiteral("125 %"));
    // The next picture opens fitted again, centred in the view.
    Load(Path(QStringLiteral("wide.bmp")));
    QCOMPARE(form_->Image1->Zoom(), 0.0);
    QVERIFY(form_->ZoomFit1->isChecked());
    // 619 / 1238 is exactly one half, which gives 619 x 150 pixels with (399 - 150) / 2 = 124 rows
    // above.
    QCOMPARE(form_->ZoomLabel->text(), QStringLiteral("Fit 50 %"));
    QCOMPARE(form_->Image1->PictureRect(), QRect(0, (399 - 150) / 2, 619, 150));
    // The fitted scale follows the window's size.
    form_->resize(form_->width() - 619 + 310, form_->height());
    QTRY_COMPARE(form_->ZoomLabel->text(), QStringLiteral("Fit 25 %"));
}

void MainWindowTest::windowRemembersItsPlaceAndSize() {
    form_->setGeometry(QRect(QPoint(230, 170), QSize(700, 520)));
    // Reads the geometry back instead of using the rectangle that was asked for, since the window
    // system may have changed it.
    const QRect placed = form_->geometry();
    QVERIFY(form_->close());
    TForm1 again;
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    QCOMPARE(again.geometry(), placed);
}

void MainWindowTest::cancelButtonIsFramed() {
    // A tool button with autoRaise on shows its frame only under the pointer; without it the
    // button looks like one all the time.
    QVERIFY(!form_->CancelButton->autoRaise());
    QCOMPARE(form_->CancelButton->text(), QStringLiteral("Cancel"));
}

void MainWindowTest::commandLineNamesAPictureOrAsksForHelp_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("help");
    QTest::addColumn<bool>("version");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<bool>("wrong");
    QTest::newRow("nothing") << QStringList{} << false << false << "" << false;
    QTest::newRow("a picture") << QStringList{"scan.png"} << false << false << "scan.png" << false;
    QTest::newRow("help") << QStringList{"--help"} << true << false << "" << false;
    QTest::newRow("short help") << QStringList{"-h"} << true << false << "" << false;
    QTest::newRow("version") << QStringList{"--version"} << false << true << "" << false;
    // The "--" ends the options, so a name with a leading hyphen is taken as a picture and not as
    // an unknown option.
    QTest::newRow("a name like an option") << QStringList{"--", "-odd.bmp"} << false << false << "-odd.bmp" << false;
    QTest::newRow("unknown option") << QStringList{"--frobnicate"} << false << false << "" << true;
    QTest::newRow("two pictures") << QStringList{"a.png", "b.png"} << false << false << "" << true;
}

void MainWindowTest::commandLineNamesAPictureOrAsksForHelp() {
    QFETCH(QStringList, args);
    QFETCH(bool, help);
    QFETCH(bool, version);
    QFETCH(QString, picture);
    QFETCH(bool, wrong);
    std::vector<std::string> list;
    for (const QString& a : args) list.push_back(a.toStdString());
    const TGuiCommandLine line = ParseGuiCommandLine(list);
    QCOMPARE(line.Help, help);
    QCOMPARE(line.Version, version);
    QCOMPARE(QString::fromStdString(line.Picture), picture);
    // Only whether there is an error text is compared, not its wording.
    QCOMPARE(!line.Error.empty(), wrong);
}

void MainWindowTest::helpAndVersionAnswerWithoutAWindow() {
    // No display at all: they answer before the toolkit starts.
    for (const QString& arg : {QStringLiteral("--help"), QStringLiteral("--version")}) {
        QProcess gui;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // Asks for the X11 platform by name, which cannot start without a display. A platform
        // inherited from the test's own environment, such as offscreen, would let the toolkit
        // start and the test would prove nothing.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        gui.setProcessEnvironment(env);
        gui.start(QStringLiteral(SHAPETRACE_GUI_EXE), {arg});
        QVERIFY(gui.waitForFinished(10000));
        QCOMPARE(gui.exitStatus(), QProcess::NormalExit);
        QCOMPARE(gui.exitCode(), 0);
        const QString out = QString::fromUtf8(gui.readAllStandardOutput());
        QVERIFY2(out.startsWith(arg == QStringLiteral("--help") ? QStringLiteral("Usage: shapetrace-gui [PICTURE]\n")
                                                                 : QStringLiteral("shapetrace-gui ")),
                 qPrintable(out));
    }
}

// The test class is defined in this source file, so the code that moc makes for it is included
// below. The tests after it are ordinary member functions of the same class and run like the
// others, in the order of their declarations.
QTEST_MAIN(MainWindowTest)
#include "tst_MainWindow.moc"

void MainWindowTest::analysisBarChoosesTheModeAndGreysPairing() {
    // The bar makes a button of its own for each action. Clicking that button, and not triggering
    // the action, checks that the bar and the menu share one state.
    auto* standard = qobject_cast<QToolButton*>(form_->AnalysisBar->widgetForAction(form_->StandardShapes1));
    auto* clean = qobject_cast<QToolButton*>(form_->AnalysisBar->widgetForAction(form_->CleanShapes1));
    QVERIFY(standard && clean);
    QVERIFY(clean->isVisible());
    QVERIFY(standard->isChecked());
    QVERIFY(form_->PairWithinBlobs1->isEnabled());
    // The bar leaves the view its designed size.
    QCOMPARE(form_->Image1->size(), QSize(619, 399));

    WriteBitmap(QStringLiteral("art.bmp"), synthetic::LineArt(160, 120, 1));
    Load(Path(QStringLiteral("art.bmp")));
    QCOMPARE(form_->Result.Mode, TAnalysisMode::Standard);
    QTest::mouseClick(clean, Qt::LeftButton);
    QVERIFY(form_->CleanShapes1->isChecked());
    QVERIFY(!form_->StandardShapes1->isChecked());
    QVERIFY(form_->Running());
    QTRY_VERIFY_WITH_TIMEOUT(!form_->Running(), kRunMs);
    QCOMPARE(form_->Result.Mode, TAnalysisMode::Clean);

    // Pairing does not apply to clean shapes: greyed, and ticking it
    // analyses nothing again; nor does choosing the mode already chosen.
    QVERIFY(!form_->PairWithinBlobs1->isEnabled());
    // setChecked works on a disabled action too; being greyed only stops the user. The tick is
    // kept and takes effect when the standard analysis is chosen again.
    form_->PairWithinBlobs1->setChecked(true);
    QVERIFY(!form_->Running());
    QTest::mouseClick(clean, Qt::LeftButton);
    QVERIFY(form_->CleanShapes1->isChecked());
    QVERIFY(!form_->Running());

    // Back to the standard analysis, which takes the pairing ticked meanwhile.
    QTest::mouseClick(standard, Qt::LeftButton);
    QVERIFY(form_->StandardShapes1->isChecked());
    QVERIFY(!form_->CleanShapes1->isChecked());
    QVERIFY(form_->PairWithinBlobs1->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!form_->Running(), kRunMs);
    QCOMPARE(form_->Result.Mode, TAnalysisMode::Standard);
    // Local, although the box was ticked while it was greyed: the run reads the pairing when it
    // starts.
    QCOMPARE(form_->Result.Pairing, TPairingMode::Local);
    form_->PairWithinBlobs1->setChecked(false);
    QTRY_VERIFY_WITH_TIMEOUT(!form_->Running(), kRunMs);
    QVERIFY(errors_.isEmpty());
}

void MainWindowTest::analyseAgainRerunsThePictureOnScreen() {
    QVERIFY(!form_->AnalyseAgain1->isEnabled());  // nothing on screen
    WriteBitmap(QStringLiteral("slow.bmp"), SlowPicture());
    Start(Path(QStringLiteral("slow.bmp")));
    QVERIFY(!form_->AnalyseAgain1->isEnabled());  // while it runs
    form_->Cancel1->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!form_->Running(), kSoonMs);
    QCOMPARE(Status(), QStringLiteral("Cancelled"));
    QVERIFY(form_->AnalyseAgain1->isEnabled());
    form_->AnalyseAgain1->trigger();
    QVERIFY(form_->Running());
    QCOMPARE(form_->windowTitle(), QStringLiteral("slow.bmp"));
    form_->Cancel1->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!form_->Running(), kSoonMs);

    // A completed result is made again the same, without the dialog.
    WriteBitmap(QStringLiteral("art.bmp"), synthetic::LineArt(120, 90, 7));
    Load(Path(QStringLiteral("art.bmp")));
    const TList<TDrawnShape> shapes = form_->Result.Shapes;
    form_->AnalyseAgain1->trigger();
    QVERIFY(form_->Running());
    // The shapes on hand come from the same picture and settings, but they do not count as the
    // result on screen until the new run completes.
    QVERIFY(!form_->ResultIsOnScreen());
    QTRY_VERIFY_WITH_TIMEOUT(!form_->Running(), kRunMs);
    QVERIFY(form_->ResultIsOnScreen());
    QVERIFY(form_->Result.Shapes == shapes);
    // One dialog for slow.bmp and one for art.bmp; the two repeated analyses asked for no file.
    QCOMPARE(dialogCalls_, 2);
    QVERIFY(errors_.isEmpty());
}

void MainWindowTest::cleanParametersAnalyseAgainAndAreRemembered() {
    // Hidden and greyed for the standard analysis; every box explains itself.
    QVERIFY(!form_->CleanPanel->isVisible());
    QVERIFY(!form_->CleanPanel->widget()->isEnabled());
    const QList<QDoubleSpinBox*> boxes = form_->CleanPanel->findChildren<QDoubleSpinBox*>();
    QCOMPARE(boxes.size(), 4);
    for (const QDoubleSpinBox* box : boxes) QVERIFY2(!box->toolTip().isEmpty(), qPrintable(box->objectName()));
    // With the settings cleared in init(), the boxes start at the defaults of the parameter
    // structure.
    QVERIFY(form_->CleanChoices() == TCleanParams{});

    // Choosing clean shapes shows it, enabled.
    WriteBitmap(QStringLiteral("art.bmp"), synthetic::LineArt(160, 120, 1));
    form_->CleanShapes1->setChecked(true);
    QVERIFY(form_->CleanPanel->isVisible());
    QVERIFY(form_->CleanParameters1->isChecked());
    QVERIFY(form_->CleanPanel->widget()->isEnabled());
    Load(Path(QStringLiteral("art.bmp")));
    // Empty for a run with the defaults. Further down, after one box was changed, the list holds
    // just that one entry.
    QVERIFY(form_->Result.Settings.empty());

    // A change analyses the picture again once it has rested, with the new value.
    QSignalSpy finished(form_.get(), &TForm1::RunFinished);
    auto* shortest = form_->CleanPanel->findChild<QDoubleSpinBox*>(QStringLiteral("ShortestLineBox"));
    QVERIFY(shortest);
    shortest->setValue(500);
    QVERIFY(!form_->Running());  // not at once: the value may still be changing
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kRunMs);
    QVERIFY(form_->ResultIsOnScreen());
    const std::vector<std::pair<std::string, double>> made{{"shortest_line", 500.0}};
    QVERIFY(form_->Result.Settings == made);
    QCOMPARE(form_->CleanChoices().ShortestLine, 500.0);

    // The result is the tool's with that option, and says how it was made.
    Save(Path(QStringLiteral("tuned.json")));
    QCOMPARE(QProcess::execute(QStringLiteral(SHAPETRACE_EXE),
                               {QStringLiteral("--quiet"), Path(QStringLiteral("art.bmp")), QStringLiteral("-o"),
                                Path(QStringLiteral("tool.json")), QStringLiteral("--mode"), QStringLiteral("clean"),
                                QStringLiteral("--shortest-line"), QStringLiteral("500")}),
             0);
    const QByteArray saved = ReadAll(Path(QStringLiteral("tuned.json")));
    QVERIFY(saved == ReadAll(Path(QStringLiteral("tool.json"))));
    QVERIFY(saved.contains("\"settings\": {\"shortest_line\": 500}"));

    // The values outlive the window.
    TForm1 another;
    QCOMPARE(another.CleanChoices().ShortestLine, 500.0);
    // This window is never shown, so isVisible() would be false for everything in it. isHidden()
    // tells whether the panel itself was hidden on purpose.
    QVERIFY(!another.CleanPanel->isHidden());  // clean shapes were chosen: shown at once
    form_->CleanShapes1->setChecked(false);
    QVERIFY(!form_->CleanPanel->widget()->isEnabled());
}

void MainWindowTest::legendPanelStaysOpen() {
    QVERIFY(!form_->LegendPanel->isVisible());
    form_->Legend1->trigger();
    QVERIFY(form_->LegendPanel->isVisible());
    // Every kind of the shape table, with a swatch of its colour; a light
    // colour has a dark edge, so that it reads on white.
    const auto* list = form_->LegendPanel->findChild<QListWidget*>(QStringLiteral("LegendList"));
    QVERIFY(list);
    QCOMPARE(static_cast<size_t>(list->count()), kShapeKinds.size());
    for (size_t i = 0; i < kShapeKinds.size(); ++i) {
        const QListWidgetItem* item = list->item(static_cast<int>(i));
        QCOMPARE(item->text(), QString::fromLatin1(kShapeKinds[i].Legend));
        const QImage swatch = item->icon().pixmap(16, 16).toImage();
        // The centre of the swatch is compared with the kind's pen colour. The alpha bits are set
        // because the image's pixels are opaque and QRgb values are compared whole.
        QCOMPARE(swatch.pixel(8, 8), ToQRgb(kShapeKinds[i].Pen) | 0xFF000000u);
        // Circles are drawn in yellow, which hardly reads on white, so a pixel at the left border
        // of the swatch has to be dark.
        if (kShapeKinds[i].Kind == TShapeKind::Circle) QVERIFY(qGray(swatch.pixel(2, 8)) < 100);
    }
    // It stays open while the window is used.
    WriteBitmap(QStringLiteral("art.bmp"), synthetic::LineArt(120, 90, 7));
    Load(Path(QStringLiteral("art.bmp")));
    form_->ViewPicture1->trigger();
    QTest::mouseMove(form_->Image1);
    QVERIFY(form_->LegendPanel->isVisible());
    QVERIFY(form_->Legend1->isChecked());
    // Its close button unticks View > Legend.
    form_->LegendPanel->close();
    QVERIFY(!form_->Legend1->isChecked());
}

void MainWindowTest::shapesAreDrawnAsVectorsAtEveryZoom() {
    WriteBitmap(QStringLiteral("art.bmp"), synthetic::LineArt(120, 90, 7));
    Load(Path(QStringLiteral("art.bmp")));
    // The view holds the result drawing and paints the result's records.
    QVERIFY(form_->Image1->ShowsShapes());
    QCOMPARE(form_->Image1->Picture().ToImage(), BitmapToImage(form_->Result.Drawing));
    QVERIFY(form_->Image1->Shapes() ==
            std::vector<TDrawnShape>(form_->Result.Shapes.begin(), form_->Result.Shapes.end()));
    form_->ViewPicture1->trigger();
    QVERIFY(!form_->Image1->ShowsShapes());

    // A diagonal line at 8 times: smooth along the line, where a scaled
    // bitmap would fill each of its pixels' 8 x 8 squares.
    TImage view;
    view.resize(200, 200);
    // The line fills the left half of the 20 x 10 picture and the circle lies in the right half,
    // so at 8 times their size columns 0 to 79 belong to the one and 80 to 159 to the other.
    TDrawnShape line{TShapeKind::Line, 1, TSegment{0, 0, 9, 9}};
    TDrawnShape circle{TShapeKind::Circle, 1, TCircle{14.5f, 5.5f, 3.0f}};
    view.SetShapes(TPicture::FromBitmap(TBitmap(20, 10)), TPicture(), {line, circle});
    view.SetZoom(8);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QPoint at = view.PictureRect().topLeft();
    const QImage shown = view.viewport()->grab().toImage();
    const QRgb blue = qRgb(0, 0, 255), white = qRgb(255, 255, 255);
    for (int i = 0; i < 10; ++i) {
        // The middle of picture pixel i is at i * 8 + 4 on screen. The point checked next is the
        // top right corner of the same 8 x 8 square, about 5 screen pixels away from the line: a
        // scaled bitmap would have it blue.
        QCOMPARE(shown.pixel(at + QPoint(i * 8 + 4, i * 8 + 4)), blue);  // on the line
        if (i < 9) QCOMPARE(shown.pixel(at + QPoint(i * 8 + 7, i * 8 + 0)), white);  // off it, in the same pixel
    }
    // The yellow circle has a dark edge on white.
    int yellow = 0, edge = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 80; x < 160; ++x) {
            const QRgb c = shown.pixel(at + QPoint(x, y));
            yellow += c == qRgb(255, 255, 0);
            edge += qRed(c) < 100 && qGreen(c) < 100 && qBlue(c) < 100;
        }
    QVERIFY(yellow > 0);
    QVERIFY(edge > 0);

    // The sub-pixel kinds are drawn too: an ellipse, a text block's box and
    // a dashed line, which has gaps.
    TImage more;
    more.resize(200, 200);
    const TDrawnShape ellipse{TShapeKind::Ellipse, 1, TEllipse{5, 5, 4, 2, 0}};
    const TDrawnShape text{TShapeKind::Text, 1, TText{{12, 1, 18, 1, 18, 4, 12, 4}, {}}};
    const TDrawnShape dashed{TShapeKind::Line, 1, TSegment{0, 8, 19, 8}, true};
    more.SetShapes(TPicture::FromBitmap(TBitmap(20, 10)), TPicture(), {ellipse, text, dashed});
    more.SetZoom(8);
    more.show();
    QVERIFY(QTest::qWaitForWindowExposed(&more));
    const QPoint origin = more.PictureRect().topLeft();
    const QImage drawn = more.viewport()->grab().toImage();
    // Counts exact matches of a colour inside a box given in screen pixels from the picture's
    // corner. QRect::bottom() and right() are the last row and column inside, hence the <= in both
    // loops.
    const auto count = [&](QRect box, QRgb colour) {
        int n = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) n += drawn.pixel(origin + QPoint(x, y)) == colour;
        return n;
    };
    const QRgb magenta = ToQRgb(KindInfo(TShapeKind::Ellipse).Pen), brown = ToQRgb(KindInfo(TShapeKind::Text).Pen);
    QVERIFY(count(QRect(0, 0, 80, 64), magenta) > 0);
    QVERIFY(count(QRect(96, 0, 64, 40), brown) > 0);
    // The middle of picture row 8, where the dashed line lies. A solid line would run from column
    // 4 to column 156 and colour about 152 of them; fewer than 150 shows gaps, and more than 20
    // shows that the line is there at all.
    const int row = 8 * 8 + 4, along = count(QRect(0, row, 160, 1), blue);
    QVERIFY2(along > 20 && along < 150, qPrintable(QString::number(along)));
}

void MainWindowTest::pictureColoursAreShownSavedAndRemembered() {
    WriteBitmap(QStringLiteral("art.bmp"), synthetic::LineArt(120, 90, 7));
    Load(Path(QStringLiteral("art.bmp")));
    QVERIFY(!form_->PictureColours1->isChecked());
    QVERIFY(form_->Image1->Pens().empty());
    form_->PictureColours1->trigger();
    // Changes at once and without a new run: the shapes stay the same and only the pens they are
    // drawn with differ.
    QCOMPARE(form_->Result.Colours, TColourScheme::Picture);
    // Each shape in its region's colour on screen and in the saved drawing.
    QCOMPARE(form_->Image1->Pens().size(), form_->Image1->Shapes().size());
    // The pens run parallel to the shapes, one for each index. An empty list, as before the choice
    // and again after it is taken back, means that each kind has its own colour.
    for (size_t i = 0; i < form_->Image1->Shapes().size(); ++i)
        QCOMPARE(form_->Image1->Pens()[i], ShapePen(form_->Result, form_->Image1->Shapes()[i]));
    Save(Path(QStringLiteral("classes.svg")));
    QCOMPARE(ReadAll(Path(QStringLiteral("classes.svg"))).toStdString(),
             ExportResult(TOutputFormat::Svg, form_->Result));
    // Kept for the next run and the next window.
    form_->AnalyseAgain1->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!form_->Running(), kRunMs);
    QCOMPARE(form_->Result.Colours, TColourScheme::Picture);
    const QSettings kept(QStringLiteral("shapetrace"), QStringLiteral("shapetrace-gui"));
    // Reads the setting directly, under the same names that init() clears, to see that it is
    // stored while the window is still open.
    QVERIFY(kept.value(QStringLiteral("PictureColours")).toBool());
    form_->PictureColours1->trigger();
    QCOMPARE(form_->Result.Colours, TColourScheme::Kind);
    QVERIFY(form_->Image1->Pens().empty());
}

void MainWindowTest::longSearchSuggestsCleanShapes() {
    WriteBitmap(QStringLiteral("slow.bmp"), SlowPicture());
    Start(Path(QStringLiteral("slow.bmp")));
    // Told while the run is under way, as soon as its long search starts;
    // the link chooses the clean shapes, which analyse the picture again.
    const auto suggestion = [&] { return form_->SuggestionLabel->isVisible(); };
    QTRY_VERIFY_WITH_TIMEOUT(suggestion(), 30000);
    QVERIFY(form_->Running());
    QVERIFY2(form_->SuggestionLabel->toolTip().contains(QStringLiteral("points to pair")),
             qPrintable(form_->SuggestionLabel->toolTip()));
    // Sends the signal that a click on the link would cause, which avoids having to find the
    // link's place inside the label.
    emit form_->SuggestionLabel->linkActivated(QStringLiteral("clean"));
    QVERIFY(form_->CleanShapes1->isChecked());
    QVERIFY(form_->Running());
    QTRY_VERIFY(!suggestion());  // the bar lays itself out anew first
    // The whole analysis is waited for here: with clean shapes the picture that takes minutes in
    // the standard mode is done within the bound.
    QTRY_VERIFY_WITH_TIMEOUT(!form_->Running(), kRunMs);
    QCOMPARE(form_->Result.Mode, TAnalysisMode::Clean);
    QVERIFY(!suggestion());
    // Going back to the standard mode starts the slow analysis of the same picture again, so it is
    // cancelled right after.
    form_->CleanShapes1->setChecked(false);
    form_->Cancel1->trigger();
}
