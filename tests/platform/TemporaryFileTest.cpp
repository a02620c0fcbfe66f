// Temporaries a killed run left behind are removed by the next run in the
// folder; those a living writer holds, fresh ones and other files stay.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "shapetrace/TemporaryFile.h"

namespace shapetrace {
namespace {

namespace fs = std::filesystem;

std::set<std::string> Names(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

// The file's times set a minute back.
void Age(const fs::path& path) {
    const time_t past = ::time(nullptr) - 60;
    const utimbuf times{past, past};
    ASSERT_EQ(::utime(path.c_str(), &times), 0) << path;
}

TEST(TemporaryFiles, StaleOnesOfKilledRunsAreRemoved) {
    const fs::path dir = fs::path(::testing::TempDir()) / ("stale_temporaries_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const struct {
        std::string name;
        bool old;
        bool removed;
    } files[] = {
        {".shapetrace-0123456789ab.tmp", true, true},    // left by a killed run
        {".shapetrace-00000000cafe.tmp", false, false},  // just made: its writer may not hold it yet
        {".shapetrace-xyz.tmp", true, false},            // another name
        {".shapetrace-0123456789AB.tmp", true, false},   // upper case: not one of ours
        {"result.json", true, false},
    };
    for (const auto& f : files) {
        std::ofstream(dir / f.name) << "partial";
        if (f.old) Age(dir / f.name);
    }
    fs::create_symlink("result.json", dir / ".shapetrace-111111111111.tmp");  // not followed
    TTemporaryFile living((dir / "out.json").string());  // a writer at work
    living.Write("{}");
    Age(living.Path());
    const std::string livingName = fs::path(living.Path()).filename().string();

    EXPECT_EQ(TTemporaryFile::RemoveStale(dir.string()), 1);
    std::set<std::string> expected{".shapetrace-111111111111.tmp", livingName};
    for (const auto& f : files)
        if (!f.removed) expected.insert(f.name);
    EXPECT_EQ(Names(dir), expected);
    living.Commit();
    EXPECT_TRUE(fs::exists(dir / "out.json"));
    EXPECT_EQ(TTemporaryFile::RemoveStale((dir / "missing").string()), 0);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace shapetrace
