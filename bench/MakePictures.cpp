// Writes every benchmark picture to DIR/KIND-WxH.bmp.
#include <cstdio>
#include <exception>
#include <string>

#include "Pictures.h"
#include "shapetrace/BitmapIO.h"

// Crosses every kind with every size, six by two, so a complete run writes twelve files. The first
// exception ends the run with status 1, and files already saved stay in place; a wrong argument
// count gives 2.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: shapetrace_make_pictures DIR\n");
        return 2;
    }
    try {
        for (const auto& kind : shapetrace::bench::Kinds()) {
            for (const auto& size : shapetrace::bench::Sizes()) {
                const std::string path = std::string(argv[1]) + "/" + kind.Name + "-" + size.Name + ".bmp";
                shapetrace::SaveBitmapBmp24(kind.Make(size.Width, size.Height), path);
                // Printed after the save returns, so a save that throws leaves its path unlisted.
                std::printf("%s\n", path.c_str());
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "shapetrace_make_pictures: %s\n", e.what());
        return 1;
    }
    return 0;
}
