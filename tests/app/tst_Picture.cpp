// The picture view's file loading, display size and file name helpers.
#include <QTemporaryDir>
#include <QtTest>

#include "PictureBytes.h"
#include "shapetrace/Errors.h"
#include "shapetrace/Picture.h"

using namespace shapetrace;
using namespace shapetrace::testing;

// The data tables carry this enum through Qt's meta type system, both as a column type and in
// QFETCH. The macro specialises a Qt template, so it has to stand at global scope with the full
// type name, ahead of the first use.
Q_DECLARE_METATYPE(shapetrace::TPictureKind)

namespace {

// An enhanced metafile gives its frame in hundredths of a millimetre: 1270 is 12.7 mm or half an
// inch, so 1270 * 96 / 2540 = 48 pixels, and 635 gives 24 in the same way.
const Rect kEmfFrame{0, 0, 1270, 635};  // 48 x 24 pixels at 96 dpi
// These bounds include their last pixel, so 0 to 47 spans 48 pixels.
const Rect kEmfBounds{0, 0, 47, 23};
// The middle of this box is (24, 12), which the metafile rows probe for the fill. The point (2, 2)
// lies left of it and above it, and has to stay transparent.
const Rect kBox{8, 4, 40, 20};
// Metafile colours hold red in the lowest byte, so this is pure red, and the same pixel reads as
// 0xFFFF0000 from a QImage.
constexpr uint32_t kWmfRed = 0x0000FF;

Bytes SmallEmf() { return Emf(kEmfFrame, kEmfBounds, kBox); }
Bytes SmallWmf() { return Wmf(96, {0, 0, 48, 24}, kWmfRed, kBox); }

// A 3 x 2 bitmap with a different colour in every corner.
uint32_t Corners(int x, int y) {
    // Colours are 0xRRGGBB. The middle column repeats a neighbour: (1, 0) is green like the right
    // corner and (1, 1) yellow like the left one. Rows read upside down would show yellow at (0,
    // 0), and swapped red and blue would show blue there, so one probed pixel tells these mistakes
    // apart.
    if (y == 0) return x == 0 ? 0xFF0000u : 0x00FF00u;
    return x == 2 ? 0x0000FFu : 0xFFFF00u;
}

}  // namespace

// Qt Test runs the private slots as tests. Where a slot has a partner ending in _data, that one
// runs first to fill a table, and the test then runs once per row and reads its row with QFETCH.
// Helpers such as Path must stay outside the slots section, or they would be taken for tests.
class PictureTest : public QObject {
    Q_OBJECT

private slots:
    void loadsByExtension_data();
    void loadsByExtension();
    void loadErrors_data();
    void loadErrors();
    void proportionalSize_data();
    void proportionalSize();
    void fileNames_data();
    void fileNames();
    void bitmapColoursKeepTheirBytes();

private:
    // One directory serves the whole run, so files of earlier rows are still there for later ones.
    // A row about a missing file therefore needs a name that no other row creates, such as
    // absent.bmp. The directory is removed along with the test object.
    QTemporaryDir dir_;
    QString Path(const QString& name) const { return dir_.filePath(name); }
};

void PictureTest::loadsByExtension_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<TPictureKind>("kind");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("probe");
    QTest::addColumn<uint>("probeRgb");  // 0xAARRGGBB

    // This QByteArray constructor copies the bytes, so the temporaries passed in below may end
    // before the rows are used.
    const auto bytes = [](const Bytes& b) { return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size())); };
    const Bytes corners = Bmp24(3, 2, Corners);
    QTest::newRow("bitmap, top row first") << "corners.bmp" << bytes(corners) << TPictureKind::Bitmap << QSize(3, 2)
                                           << QPoint(0, 0) << 0xFFFF0000u;
    // Together with the row above, this pins both directions: an image upside down would show
    // green here, and one mirrored left to right would show yellow.
    QTest::newRow("bitmap, bottom right") << "corners2.bmp" << bytes(corners) << TPictureKind::Bitmap << QSize(3, 2)
                                          << QPoint(2, 1) << 0xFF0000FFu;
    QTest::newRow("extension in capitals") << "CORNERS.BMP" << bytes(corners) << TPictureKind::Bitmap << QSize(3, 2)
                                           << QPoint(1, 1) << 0xFFFFFF00u;
    // The left 16 columns are green and the rest blue. Column 20 exists only if the width of 32
    // was kept and not cut to the height of 16.
    QTest::newRow("icon wider than high") << "wide.ico"
                                          << bytes(Icon32(32, 16, [](int x, int) { return x < 16 ? 0x00FF00u : 0x0000FFu; }))
                                          << TPictureKind::Icon << QSize(32, 16) << QPoint(20, 3) << 0xFF0000FFu;
    QTest::newRow("enhanced metafile: frame at 96 dpi") << "frame.emf" << bytes(SmallEmf()) << TPictureKind::EnhancedMetafile
                                                        << QSize(48, 24) << QPoint(24, 12) << 0xFF000000u;
    // The alpha of 0 matters as much as the colour, since untouched parts of a metafile must stay
    // transparent and not turn white or black. The u suffix is needed: a plain 0x00000000 is an
    // int, which does not match the uint column.
    QTest::newRow("enhanced metafile: nothing outside the rectangle")
        << "frame2.Emf" << bytes(SmallEmf()) << TPictureKind::EnhancedMetafile << QSize(48, 24) << QPoint(2, 2) << 0x00000000u;
    QTest::newRow("metafile: frame at 96 dpi") << "frame.wmf" << bytes(SmallWmf()) << TPictureKind::Metafile << QSize(48, 24)
                                               << QPoint(24, 12) << 0xFFFF0000u;
    QTest::newRow("metafile: nothing outside the rectangle")
        << "frame2.wmf" << bytes(SmallWmf()) << TPictureKind::Metafile << QSize(48, 24) << QPoint(2, 2) << 0x00000000u;
    {
        // Blue apart from a red top left pixel, so (0, 0) and (2, 1) can be told apart in the rows
        // below.
        QImage image(3, 2, QImage::Format_RGB32);
        image.fill(qRgb(0, 0, 255));
        image.setPixel(0, 0, qRgb(255, 0, 0));
        // The name is put in capitals as a whole, so these rows load PIXELS.PNG and PIXELS.PPM and
        // also cover extensions that are not in lower case.
        for (const char* format : {"png", "ppm"}) {
            QTest::newRow(qPrintable(QStringLiteral("raster format %1 read as a bitmap").arg(format)))
                << QStringLiteral("pixels.%1").arg(format).toUpper() << Encoded(image, format) << TPictureKind::Bitmap << QSize(3, 2)
                << QPoint(2, 1) << 0xFF0000FFu;
        }
        // The extension gives the kind, the content the decoder.
        QTest::newRow("PNG named .bmp") << "pixels.bmp" << Encoded(image, "png") << TPictureKind::Bitmap << QSize(3, 2)
                                        << QPoint(0, 0) << 0xFFFF0000u;
        // The kind follows the .ico name, although the decoder that fits the content is the one
        // for PNG. The size is the picture's own 3 x 2, not a usual icon size.
        QTest::newRow("PNG named .ico") << "pixels.ico" << Encoded(image, "png") << TPictureKind::Icon << QSize(3, 2)
                                        << QPoint(0, 0) << 0xFFFF0000u;
    }
    QTest::newRow("bitmap named .ico") << "corners.ico" << bytes(corners) << TPictureKind::Icon << QSize(3, 2)
                                       << QPoint(2, 1) << 0xFF0000FFu;
    QTest::newRow("bitmap named .png") << "corners.png" << bytes(corners) << TPictureKind::Bitmap << QSize(3, 2)
                                       << QPoint(2, 1) << 0xFF0000FFu;
    // At 1440 units to the inch a pixel at 96 dpi is 15 units, so 720 x 360 becomes 48 x 24 and
    // the box 120, 60, 600, 300 becomes 8, 4, 40, 20, the same picture as SmallWmf.
    QTest::newRow("metafile in twips") << "twips.WMF"
                                       << bytes(Wmf(1440, {0, 0, 720, 360}, kWmfRed, {120, 60, 600, 300}))
                                       << TPictureKind::Metafile << QSize(48, 24) << QPoint(24, 12) << 0xFFFF0000u;
}

void PictureTest::loadsByExtension() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(TPictureKind, kind);
    QFETCH(QSize, size);
    QFETCH(QPoint, probe);
    QFETCH(uint, probeRgb);

    // The file is written anew for its row, just before it is loaded, so the load goes through the
    // real path and extension.
    WriteFile(Path(name), Bytes(bytes.begin(), bytes.end()));
    const TPicture picture = TPicture::LoadFromFile(Path(name).toStdString());
    QCOMPARE(picture.Kind(), kind);
    QCOMPARE(QSize(picture.Width(), picture.Height()), size);
    // One format with plain, not premultiplied, alpha makes the probed value comparable whatever
    // format ToImage chose.
    const QImage image = picture.ToImage().convertToFormat(QImage::Format_ARGB32);
    // A failed QCOMPARE leaves the function, so the pixel below is read only from an image of the
    // expected size, where the probe lies inside.
    QCOMPARE(image.size(), size);
    // Compared as hexadecimal text, a mismatch prints as ffff0000 and not as a long decimal
    // number.
    QCOMPARE(QString::number(image.pixel(probe), 16), QString::number(probeRgb, 16));
}

void PictureTest::loadErrors_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("create");  // 0 nothing, 1 a file of these bytes, 2 a directory
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");  // %1 = the path

    const auto bytes = [](const Bytes& b) { return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size())); };
    const QByteArray bmp = bytes(SolidBmp(4, 4, 0x123456));
    const QByteArray text("just some text, not a picture");

    QTest::newRow("unknown extension") << "notes.txt" << 1 << text << "Unknown picture file extension (.txt)";
    // The bytes are a valid bitmap here, so the refusal can come only from the name.
    QTest::newRow("unknown extension keeps its case") << "notes.TXT" << 1 << bmp << "Unknown picture file extension (.TXT)";
    QTest::newRow("vector picture") << "drawing.svg" << 1 << QByteArray("<svg xmlns='http://www.w3.org/2000/svg'/>")
                                    << "Unknown picture file extension (.svg)";
    QTest::newRow("no extension") << "README" << 1 << text << "Unknown picture file extension (.)";
    // The extension is judged before the file is opened: the message speaks of the extension
    // although the file does not exist.
    QTest::newRow("unknown extension of a missing file") << "absent.xyz" << 0 << QByteArray() << "Unknown picture file extension (.xyz)";
    QTest::newRow("missing png") << "absent.png" << 0 << QByteArray() << "Cannot open file %1";
    // A raster format read as a bitmap also fails with the bitmap message, whatever its extension.
    QTest::newRow("text named png") << "text.png" << 1 << text << "Bitmap image is not valid";
    QTest::newRow("missing bitmap") << "absent.bmp" << 0 << QByteArray() << "Cannot open file %1";
    QTest::newRow("missing metafile") << "absent.wmf" << 0 << QByteArray() << "Cannot open file %1";
    QTest::newRow("directory named bmp") << "folder.bmp" << 2 << QByteArray() << "Cannot open file %1";
    QTest::newRow("text named bmp") << "text.bmp" << 1 << text << "Bitmap image is not valid";
    QTest::newRow("empty bmp") << "empty.bmp" << 1 << QByteArray() << "Bitmap image is not valid";
    QTest::newRow("truncated bmp") << "cut.bmp" << 1 << bmp.left(60) << "Bitmap image is not valid";
    {
        Bytes huge = SolidBmp(1, 1, 0);
        ByteWriter w;
        w.Append(huge);
        // Offsets 18 and 22 of a bitmap file hold width and height. The claim is 40,000,000,000
        // pixels from a file with data for one, and it must end in the usual message, not in a
        // failed allocation.
        w.PatchU32(18, 200000);
        w.PatchU32(22, 200000);
        QTest::newRow("bmp claiming 200000 x 200000") << "huge.bmp" << 1 << bytes(w.Get()) << "Bitmap image is not valid";
    }
    {
        // The view refuses what the analysis refuses.
        Bytes fields = EncodeBmp(PictureOf(2, 2, [](int, int) { return 0x336699u; }),
                                 {.bits = 16, .compression = BmpCompression::Bitfields});
        // Offset 58 skips the file header of 14 bytes, the info header of 40 and the red mask of
        // 4.
        PutLe(fields, 14 + 40 + 4, 0xF800, 4);  // green's mask is red's
        QTest::newRow("bmp whose colour masks overlap") << "fields.bmp" << 1 << bytes(fields) << "Bitmap image is not valid";
    }
    QTest::newRow("text named ico") << "text.ico" << 1 << text << "Icon image is not valid";
    QTest::newRow("truncated icon") << "cut.ico" << 1 << bytes(Truncated(Icon32(16, 16, [](int, int) { return 0u; }), 100))
                                    << "Icon image is not valid";
    QTest::newRow("text named emf") << "text.emf" << 1 << text << "Metafile is not valid";
    QTest::newRow("truncated emf") << "cut.emf" << 1 << bytes(Truncated(SmallEmf(), 100)) << "Metafile is not valid";
    {
        ByteWriter w;
        // The kept 124 bytes are the header (88), a record of 12 and the rectangle record (24), so
        // the cut falls exactly between records and drops the closing one.
        w.Append(Truncated(SmallEmf(), 88 + 12 + 24));
        // Offset 48 of the header holds the file's size. Set to the new length, it leaves the
        // absent end record as the only thing wrong.
        w.PatchU32(48, static_cast<uint32_t>(w.Size()));
        QTest::newRow("emf without EOF record") << "noeof.emf" << 1 << bytes(w.Get()) << "Metafile is not valid";
    }
    {
        ByteWriter w;
        w.Append(SmallEmf());
        // The rectangle record starts at 100, with its type first and its size 4 bytes on. Type
        // and size alone take 8 bytes, so a size of 4 cannot be true.
        w.PatchU32(100 + 4, 4);  // the rectangle record shorter than its own header
        QTest::newRow("emf with a broken record size") << "bad.emf" << 1 << bytes(w.Get()) << "Metafile is not valid";
    }
    // 100000000 hundredths of a millimetre are 1 km, or about 3.8 million pixels a side at 96 dpi.
    QTest::newRow("emf with a 1 km frame") << "huge.emf" << 1 << bytes(Emf({0, 0, 100000000, 100000000}, kEmfBounds, kBox))
                                           << "Metafile is not valid";
    // Content does not choose the decoder for metafile names: a valid bitmap is refused here,
    // while under .ico or .png it loads.
    QTest::newRow("bitmap named wmf") << "bitmap.wmf" << 1 << bmp << "Metafile is not valid";
    {
        ByteWriter w;
        w.Append(SmallWmf());
        // The placeable header is 22 bytes long and its last word, at offset 20, is the checksum
        // of the words before it.
        w.PatchU16(20, 0x1234);
        QTest::newRow("wmf with a wrong checksum") << "sum.wmf" << 1 << bytes(w.Get()) << "Metafile is not valid";
    }
    {
        const Bytes wmf = SmallWmf();
        QTest::newRow("wmf without placeable header") << "bare.wmf" << 1 << bytes(Bytes(wmf.begin() + 22, wmf.end()))
                                                      << "Metafile is not valid";
    }
    // The closing record of a metafile takes 6 bytes, so losing 8 also cuts into the record before
    // it.
    QTest::newRow("wmf cut inside a record") << "cut.wmf" << 1 << bytes(Truncated(SmallWmf(), SmallWmf().size() - 8))
                                             << "Metafile is not valid";
}

void PictureTest::loadErrors() {
    QFETCH(QString, name);
    QFETCH(int, create);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);

    // With create at 0 neither line acts and the path stays free, as the rows about missing files
    // need.
    if (create == 1) WriteFile(Path(name), Bytes(bytes.begin(), bytes.end()));
    if (create == 2) QVERIFY(QDir(dir_.path()).mkdir(name));
    const std::string path = Path(name).toStdString();
    try {
        (void)TPicture::LoadFromFile(path);
        QFAIL("no error raised");
    } catch (const Exception& e) {
        // The path is filled in only where the message has a place for it, because QString::arg
        // warns when there is none.
        QCOMPARE(QString::fromStdString(e.what()), message.contains("%1") ? message.arg(Path(name)) : message);
    }
}

void PictureTest::proportionalSize_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("view");
    QTest::addColumn<QSize>("shown");

    // Expected sizes are cut down to whole pixels, not rounded: 600 * 619 / 1200 = 309.5 gives
    // 309, and 300 * 399 / 1200 = 99.75 gives 99.
    const QSize view(619, 399);
    QTest::newRow("wide picture, width first") << QSize(1200, 600) << view << QSize(619, 309);
    QTest::newRow("small picture at natural size") << QSize(100, 50) << view << QSize(100, 50);
    QTest::newRow("exact fit") << QSize(619, 399) << view << QSize(619, 399);
    QTest::newRow("one pixel too wide") << QSize(620, 399) << view << QSize(619, 398);
    // Fitting the width alone would give 619 x 557, which is too high, so the height decides: 1000
    // * 399 / 900 = 443.
    QTest::newRow("wide, then limited by the height") << QSize(1000, 900) << view << QSize(443, 399);
    QTest::newRow("tall picture, height first") << QSize(300, 1200) << view << QSize(99, 399);
    QTest::newRow("square counts as not wider") << QSize(500, 500) << view << QSize(399, 399);
    // The height of 350 fits, but the width does not: at 100 wide the height is 350 * 100 / 300 =
    // 116.
    QTest::newRow("tall, then limited by the width") << QSize(300, 350) << QSize(100, 399) << QSize(100, 116);
    QTest::newRow("only the height too big") << QSize(600, 400) << view << QSize(598, 399);
    // Sizes of zero on either side must give zero and not a division by zero.
    QTest::newRow("empty picture") << QSize(0, 0) << view << QSize(0, 0);
    QTest::newRow("view of no size") << QSize(10, 5) << QSize(0, 0) << QSize(0, 0);
}

void PictureTest::proportionalSize() {
    QFETCH(QSize, picture);
    QFETCH(QSize, view);
    QFETCH(QSize, shown);
    const TDisplaySize size = ProportionalDisplaySize(picture.width(), picture.height(), view.width(), view.height());
    QCOMPARE(QSize(size.Width, size.Height), shown);
}

void PictureTest::fileNames_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("ext");

    // Backslash, slash and the drive's colon each end the directory part, on any platform. The
    // extension comes without its dot and in its own case, and it is what follows the last dot of
    // the name.
    QTest::newRow("windows path") << "C:\\pictures\\shapes.bmp" << "shapes.bmp" << "bmp";
    QTest::newRow("unix path") << "/home/user/My Pictures/tree.BMP" << "tree.BMP" << "BMP";
    QTest::newRow("drive only") << "C:shapes.ico" << "shapes.ico" << "ico";
    QTest::newRow("mixed delimiters") << "/mnt/c\\dir/x.emf" << "x.emf" << "emf";
    QTest::newRow("no directory") << "plain.wmf" << "plain.wmf" << "wmf";
    QTest::newRow("dot in the directory only") << "/tmp/v1.2/README" << "README" << "";
    QTest::newRow("two dots") << "archive.tar.bmp" << "archive.tar.bmp" << "bmp";
    QTest::newRow("trailing delimiter") << "/tmp/dir/" << "" << "";
}

void PictureTest::fileNames() {
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(QString, ext);
    QCOMPARE(QString::fromStdString(ExtractFileName(path.toStdString())), name);
    QCOMPARE(QString::fromStdString(ExtractFileExt(path.toStdString())), ext);
}

void PictureTest::bitmapColoursKeepTheirBytes() {
    TBitmap bitmap(2, 1);
    // TBitmap colours hold red in the lowest byte, QImage pixels in the third. Three different
    // bytes show a swap of channels that a grey would hide.
    bitmap.SetPixel(0, 0, 0x00332211);  // red 0x11, green 0x22, blue 0x33
    bitmap.SetPixel(1, 0, clBlue);
    const QImage image = TPicture::FromBitmap(bitmap).ToImage();
    // qRgb sets the alpha to 255, so this also checks that the bitmap comes out opaque.
    QCOMPARE(image.pixel(0, 0), qRgb(0x11, 0x22, 0x33));
    QCOMPARE(image.pixel(1, 0), qRgb(0, 0, 0xFF));
}

// The class has Q_OBJECT in a source file, so the generated moc code has to be included here,
// after the class is defined.
QTEST_MAIN(PictureTest)
#include "tst_Picture.moc"
