// Writes the fuzz target's seed corpus into a folder: the BMP layouts the
// loader tests write (every depth, RLE, bit fields, header versions) and
// the same small pictures in the other formats Qt writes.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "BmpWriter.h"
#include "Synthetic.h"
#include "shapetrace/BitmapImage.h"

using namespace shapetrace;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    const TBitmap pictures[] = {synthetic::LineArt(24, 16, 1), synthetic::ClipArt(17, 9, 2),
                                synthetic::Noise(9, 3, 3, 8), synthetic::Diagram(40, 30, 4)};
    int n = 0;
    for (size_t p = 0; p < std::size(pictures); ++p) {
        for (const testing::BmpLayout& layout : testing::EveryBmpLayout()) {
            try {
                testing::WriteBytes((dir / ("seed-" + std::to_string(n) + ".bmp")).string(),
                                    testing::EncodeBmp(pictures[p], layout));
                ++n;
            } catch (const std::invalid_argument&) {
                // Too many colours for this palette depth.
            }
        }
        for (const char* format : {"png", "gif", "jpg", "tiff", "ppm", "pbm", "xbm", "xpm", "ico", "webp"}) {
            const std::string path = (dir / ("seed-" + std::to_string(n++) + "." + format)).string();
            QImageWriter writer(QString::fromStdString(path), format);
            if (!writer.write(BitmapToImage(pictures[p]))) std::filesystem::remove(path);
        }
    }
    return 0;
}
