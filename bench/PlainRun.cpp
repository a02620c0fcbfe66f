// Times the reference run (the straightforward version of every routine,
// nothing skipped or indexed) over one BMP picture, for comparison with the command-line tool:
//   shapetrace_plain PICTURE.bmp
// Prints the picture's size, the seconds the run took and its shape count.
#include <chrono>
#include <cstdio>
#include <exception>

#include "ReferenceRun.h"
#include "shapetrace/BitmapIO.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: shapetrace_plain PICTURE.bmp\n");
        return 2;
    }
    try {
        const shapetrace::TBitmap picture = shapetrace::LoadBitmapFile(argv[1]);
        const auto start = std::chrono::steady_clock::now();
        const auto outcome = shapetrace::reference::RunReference(picture);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        std::printf("%s: %dx%d, %zu regions, %d shapes, %.2f s\n", argv[1], picture.Width(), picture.Height(),
                    outcome.Regions.size(), outcome.Ctx.Shapes.Count(), took.count());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "shapetrace_plain: %s: %s\n", argv[1], e.what());
        return 1;
    }
    return 0;
}
