// Writes a synthetic picture as a 24-bit BMP, for the window's screenshot
// script: write_synthetic_picture KIND WIDTH HEIGHT FILE (KIND: textscan,
// lineart, diagram, clipart, photo).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Synthetic.h"
#include "shapetrace/BitmapIO.h"
#include "shapetrace/Errors.h"

// Turns the command line into one synthetic picture and writes it to the named file. The arguments
// are checked before anything is drawn, so bad usage ends with status 2 and creates no file, while
// a failed save is caught and ends with status 1. Each kind has its own fixed third argument to
// its generator.
int main(int argc, char* argv[]) {
    using namespace shapetrace;
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s textscan|lineart|diagram|clipart|photo WIDTH HEIGHT FILE\n", argv[0]);
        return 2;
    }
    const std::string kind = argv[1];
    // atoi gives 0 for text without a leading number, so "abc" is refused below, while "12x"
    // passes as 12.
    const int32_t w = std::atoi(argv[2]), h = std::atoi(argv[3]);
    if (w <= 0 || h <= 0) {
        std::fprintf(stderr, "%s: width and height must be positive\n", argv[0]);
        return 2;
    }
    TBitmap picture;
    if (kind == "textscan") picture = synthetic::TextScan(w, h, 2);
    else if (kind == "lineart") picture = synthetic::LineArt(w, h, 1);
    else if (kind == "diagram") picture = synthetic::Diagram(w, h, 5);
    else if (kind == "clipart") picture = synthetic::ClipArt(w, h, 3);
    else if (kind == "photo") picture = synthetic::Photo(w, h, 4);
    else {
        std::fprintf(stderr, "%s: unknown kind %s\n", argv[0], kind.c_str());
        return 2;
    }
    try {
        SaveBitmapBmp24(picture, argv[4]);
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    return 0;
}
