#include "shapetrace/frontend/MemoryBudget.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "shapetrace/BitmapIO.h"

namespace shapetrace::frontend {

namespace {

// The standard analysis: the picture, the result drawing, the extractor's
// maps and one thread's mask; about 105 bytes of address space a pixel
// measured on a busy 1600 x 1600 picture.
constexpr TPixelCost kStandardCost{48, 128, 4};
// The clean analysis: at most about 110 bytes a pixel touched and 190 of
// address space (checkerboards of 2- and 3-px squares, noise in eight
// colours, 1500 x 1500, every core), and some 8 more touched for each
// colour class analysed at once.
constexpr TPixelCost kCleanCost{160, 320, 8};

// Room kept for the decoders' own buffers and the allocator's slack.
constexpr unsigned long long kHeadroom = 32ull << 20;
// The address space glibc reserves for the allocator arena a new thread may get.
constexpr unsigned long long kArenaBytes = 64ull << 20;

void Lower(unsigned long long& budget, unsigned long long limit) { budget = std::min(budget, limit); }

// What this process has mapped so far: all of it, and its data (the
// counts the address-space and the data limits hold it to).
struct TMappedNow {
    unsigned long long All = 0, Data = 0;
};
TMappedNow MappedNow() {
    std::ifstream statm("/proc/self/statm");
    unsigned long long size = 0, resident = 0, shared = 0, text = 0, lib = 0, data = 0;
    statm >> size >> resident >> shared >> text >> lib >> data;
    const long page = ::sysconf(_SC_PAGESIZE);
    const unsigned long long pageSize = page > 0 ? static_cast<unsigned long long>(page) : 4096;
    return {size * pageSize, data * pageSize};
}

}  // namespace

TPixelCost PixelCost(TAnalysisMode mode) { return mode == TAnalysisMode::Clean ? kCleanCost : kStandardCost; }

TMemoryRoom MeasureRoom() {
    SupportedPictureFormats();  // the decoders' libraries are mapped from here on
    TMemoryRoom room;
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        Lower(room.Bytes, static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(pageSize) / 4 * 3);
    std::ifstream cgroup("/sys/fs/cgroup/memory.max");
    unsigned long long cgroupMax = 0;
    if (cgroup >> cgroupMax) Lower(room.Bytes, cgroupMax / 4 * 3);

    rlimit stack{};
    room.PerThread =
        ::getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY ? stack.rlim_cur : 32ull << 20;
    const TMappedNow mapped = MappedNow();
    const auto left = [](const rlimit& limit, unsigned long long used) {
        return limit.rlim_cur > used + kHeadroom ? limit.rlim_cur - used - kHeadroom : 0;
    };
    if (rlimit limit{}; ::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        room.AddressBytes = left(limit, mapped.All);
        room.PerThread += kArenaBytes;
        room.Limited = true;
    }
    if (rlimit limit{}; ::getrlimit(RLIMIT_DATA, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        Lower(room.Bytes, left(limit, mapped.Data));
        room.Limited = true;
    }
    return room;
}

TMemoryPlan PlanMemory(const TMemoryRoom& room, TAnalysisMode mode, int32_t threads, int32_t cores) {
    const TPixelCost cost = PixelCost(mode);
    const int32_t wanted = threads > 0 ? threads : std::max(1, cores);
    TMemoryPlan plan;
    plan.Threads = threads;
    if (room.Limited) {
        const unsigned long long least = std::min(room.Bytes, room.AddressBytes.value_or(room.Bytes));
        const auto fit = static_cast<long long>(least / 2 / std::max(room.PerThread, 1ull)) + 1;
        plan.Threads = static_cast<int32_t>(std::clamp<long long>(fit, 1, wanted));
    }
    const auto runThreads = static_cast<unsigned long long>(plan.Threads > 0 ? plan.Threads : wanted);
    const unsigned long long threadsCost = (runThreads - 1) * room.PerThread;
    const auto pixelsIn = [&](unsigned long long bytes, unsigned long long perPixel) {
        return (bytes > threadsCost ? bytes - threadsCost : 0) / (perPixel + cost.ThreadBytes * (runThreads - 1));
    };
    unsigned long long pixels = pixelsIn(room.Bytes, cost.Bytes);
    if (room.AddressBytes) pixels = std::min(pixels, pixelsIn(*room.AddressBytes, cost.AddressBytes));
    plan.MaxPixels = std::clamp<long long>(
        static_cast<long long>(std::min<unsigned long long>(pixels, kMaxPicturePixels)), 1, kMaxPicturePixels);
    return plan;
}

TMemoryPlan PlanMemory(TAnalysisMode mode, int32_t threads) {
    return PlanMemory(MeasureRoom(), mode, threads, static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency())));
}

}  // namespace shapetrace::frontend
