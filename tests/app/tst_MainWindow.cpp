// The main window and its Load command, with the open dialog and the error
// box replaced by hooks.
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QMenuBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

#include "Application.h"
#include "PictureBytes.h"
#include "Unit1.h"

using namespace shapetrace;
using namespace shapetrace::testing;

Q_DECLARE_METATYPE(shapetrace::TPictureKind)

namespace {

const QStringList kFilterLabels = {"All (*.bmp;*.ico;*.emf;*.wmf)", "Bitmaps (*.bmp)", "Icons (*.ico)",
                                   "Enhanced Metafiles (*.emf)", "Metafiles (*.wmf)"};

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
    void menuHoldsFileWithLoad();
    void openDialogOffersFiveFilters();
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

private:
    QString Path(const QString& name) const { return dir_->filePath(name); }
    void Write(const QString& name, const Bytes& bytes) const { WriteFile(Path(name), bytes); }
    // Picks File > Load with the dialog answering path (nullopt = cancel).
    void Load(const std::optional<QString>& path) {
        chosen_ = path ? std::optional<std::string>(path->toStdString()) : std::nullopt;
        form_->Load1->trigger();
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
    QCOMPARE(form_->Context.ImgWidth, 0);
    QCOMPARE(form_->Context.ImgHeight, 0);
    QVERIFY(form_->Context.ResultBitmap.Empty());
    QCOMPARE(form_->Context.Shapes.Count(), 0);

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

void MainWindowTest::menuHoldsFileWithLoad() {
    const QList<QAction*> menus = form_->MainMenu1->actions();
    QCOMPARE(menus.size(), 1);
    QCOMPARE(menus[0]->text(), QStringLiteral("File"));
    QCOMPARE(menus[0]->menu(), form_->file1);
    const QList<QAction*> items = form_->file1->actions();
    QCOMPARE(items.size(), 1);
    QCOMPARE(items[0], form_->Load1);
    QCOMPARE(items[0]->text(), QStringLiteral("Load"));
}

void MainWindowTest::openDialogOffersFiveFilters() {
    QDir(dir_->path()).mkdir(QStringLiteral("sub"));
    for (const char* name : {"a.bmp", "F.BMP", "b.ico", "c.emf", "d.wmf", "e.txt", "g.bmp.txt"})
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
    QCOMPARE(labels, kFilterLabels);
    QCOMPARE(combo->currentIndex(), 0);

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
    QCOMPARE(form_->Context.ImgWidth, 0);
    QVERIFY(form_->Context.ResultBitmap.Empty());
    QVERIFY(errors_.isEmpty());

    // After a Load that got as far as the analysis, a cancel keeps its traces.
    Write(QStringLiteral("blue.ico"), Icon32(16, 8, [](int, int) { return 0x0000FFu; }));
    Load(Path(QStringLiteral("blue.ico")));
    QCOMPARE(errors_.size(), 1);
    const QImage picture = form_->Image1->Picture().ToImage();
    const TBitmap result = form_->Context.ResultBitmap;
    Load(std::nullopt);
    QCOMPARE(dialogCalls_, 3);
    QCOMPARE(form_->windowTitle(), QStringLiteral("blue.ico"));
    QCOMPARE(form_->Image1->Picture().ToImage(), picture);
    QCOMPARE(form_->Context.ImgWidth, 16);
    QVERIFY(form_->Context.ResultBitmap == result);
    QCOMPARE(errors_.size(), 1);
}

void MainWindowTest::bitmapLoadShowsResult() {
    QDir(dir_->path()).mkdir(QStringLiteral("pictures"));
    Write(QStringLiteral("pictures/solid.bmp"), SolidBmp(7, 5, 0x2040C0));
    Load(Path(QStringLiteral("pictures/solid.bmp")));

    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join(QLatin1Char('\n'))));
    QCOMPARE(form_->windowTitle(), QStringLiteral("solid.bmp"));
    QCOMPARE(form_->Context.ImgWidth, 7);
    QCOMPARE(form_->Context.ImgHeight, 5);
    // A single colour is one region, which is never analysed: the view ends
    // showing a white result of the picture's size.
    const TPicture& shown = form_->Image1->Picture();
    QCOMPARE(shown.Kind(), TPictureKind::Bitmap);
    QCOMPARE(QSize(shown.Width(), shown.Height()), QSize(7, 5));
    QVERIFY(AllPixelsAre(shown.ToImage(), qRgb(255, 255, 255)));
    QCOMPARE(form_->Context.Shapes.Count(), 0);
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
    QCOMPARE(QSize(form_->Context.ImgWidth, form_->Context.ImgHeight), size);
    QCOMPARE(QSize(form_->Context.ResultBitmap.Width(), form_->Context.ResultBitmap.Height()), size);

    // The next Load works.
    Write(QStringLiteral("solid.bmp"), SolidBmp(3, 2, 0x808080));
    Load(Path(QStringLiteral("solid.bmp")));
    QCOMPARE(errors_.size(), 1);
    QCOMPARE(form_->windowTitle(), QStringLiteral("solid.bmp"));
    QCOMPARE(form_->Image1->Picture().Kind(), TPictureKind::Bitmap);
    QVERIFY(AllPixelsAre(form_->Image1->Picture().ToImage(), qRgb(255, 255, 255)));
    QCOMPARE(form_->Context.ImgWidth, 3);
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
    QCOMPARE(form_->Context.ImgWidth, 0);
    QVERIFY(form_->Context.ResultBitmap.Empty());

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

QTEST_MAIN(MainWindowTest)
#include "tst_MainWindow.moc"
