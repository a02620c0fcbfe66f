// Picture files read on several threads at once: what the decoders say is
// kept per load (Qt's message handler and standard error belong to the whole
// process), so a good picture is never refused for another's damage.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "shapetrace/BitmapIO.h"
#include "shapetrace/Errors.h"

namespace shapetrace {
namespace {

TEST(ConcurrentLoads, GoodPicturesLoadWhileDamagedOnesFail) {
    const auto dir = std::filesystem::path(::testing::TempDir()) / ("concurrent_loads_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    TBitmap picture(64, 48);
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x) picture.SetPixel(x, y, static_cast<TColor>(x * 4 + y * 1024));
    const std::string png = EncodeBitmapPng(picture);
    const std::string good = (dir / "good.png").string(), cut = (dir / "cut.png").string();
    std::ofstream(good, std::ios::binary) << png;
    std::ofstream(cut, std::ios::binary) << png.substr(0, png.size() / 2);

    std::atomic<int> wrong{0};
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                for (int round = 0; round < 25; ++round) {
                    std::vector<std::string> messages;
                    if ((t + round) % 2 == 0) {
                        try {
                            if (!(LoadPictureFile(good, {}, &messages) == picture)) ++wrong;
                        } catch (const Exception&) {
                            ++wrong;
                        }
                    } else {
                        try {
                            LoadPictureFile(cut, {}, &messages);
                            ++wrong;
                        } catch (const EInvalidGraphic&) {
                        }
                    }
                }
            });
    }
    EXPECT_EQ(wrong.load(), 0);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace shapetrace
