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
    const testing::BmpLayout layouts[] = {
        {.bits = 1},
        {.bits = 4},
        {.bits = 8},
        {.bits = 4, .compression = testing::BmpCompression::Rle4},
        {.bits = 8, .compression = testing::BmpCompression::Rle8},
        {.bits = 16},
        {.bits = 16, .compression = testing::BmpCompression::Bitfields},
        {.bits = 24},
        {.bits = 24, .topDown = true},
        {.bits = 24, .infoHeaderSize = 12},
        {.bits = 32},
        {.bits = 32, .compression = testing::BmpCompression::Bitfields, .infoHeaderSize = 108},
        {.bits = 8, .compression = testing::BmpCompression::Rle8, .infoHeaderSize = 124},
    };
    int n = 0;
    for (size_t p = 0; p < std::size(pictures); ++p) {
        for (const auto& layout : layouts) {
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
