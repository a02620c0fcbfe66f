// Analyses a white picture with a black rectangle outline and prints the
// JSON data: one red quadrilateral.
#include <iostream>

#include "shapetrace/Shapetrace.h"

int main() {
    shapetrace::TBitmap picture(30, 24);
    for (int x = 5; x <= 25; ++x) picture.SetPixel(x, 5, shapetrace::clBlack), picture.SetPixel(x, 20, shapetrace::clBlack);
    for (int y = 5; y <= 20; ++y) picture.SetPixel(5, y, shapetrace::clBlack), picture.SetPixel(25, y, shapetrace::clBlack);
    try {
        const shapetrace::TAnalysis analysis = shapetrace::Analyse(picture, {.Threads = 1});
        std::cout << shapetrace::ExportJson(analysis);
    } catch (const shapetrace::Exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
