#pragma once
// How large a picture a run may take, and how many threads, from the memory
// the process may still use and the cost per pixel of the analysis that runs.
#include <cstdint>
#include <optional>

#include "shapetrace/Shapetrace.h"

namespace shapetrace::frontend {

// What one pixel of the picture costs a run at its peak, with room to spare.
struct TPixelCost {
    // Memory touched: the picture, the result drawing, the maps of the
    // analysis and one thread's share.
    unsigned long long Bytes = 0;
    // Address space mapped: more than is touched, as the allocator keeps
    // freed blocks mapped for reuse.
    unsigned long long AddressBytes = 0;
    // What each further thread adds.
    unsigned long long ThreadBytes = 0;
};

// The cost of the analysis of a mode (measured on its worst pictures).
TPixelCost PixelCost(TAnalysisMode mode);

// The memory the process may still use.
struct TMemoryRoom {
    // The least of the machine's memory, the control group's limit and what
    // the data limit (ulimit -d) leaves; ~0 when nothing is known.
    unsigned long long Bytes = ~0ull;
    // What the address-space limit (ulimit -v) leaves, when there is one.
    std::optional<unsigned long long> AddressBytes;
    // True under an address-space or a data limit: the threads are then
    // capped so that their stacks and allocator arenas take at most half.
    bool Limited = false;
    // Each thread beyond the first: its stack (and, under an address-space
    // limit, the allocator arena it may get).
    unsigned long long PerThread = 0;
};

// This process' room now (the decoders' libraries are mapped first, so
// that they count as used).
TMemoryRoom MeasureRoom();

// What a run's pictures may have: pixels and threads.
struct TMemoryPlan {
    long long MaxPixels = kMaxPicturePixels;
    int32_t Threads = 0;  // 0: one per processor core
};

// The plan of a run of mode in room, with threads asked for (0: one per
// core, of which the machine has cores).
TMemoryPlan PlanMemory(const TMemoryRoom& room, TAnalysisMode mode, int32_t threads, int32_t cores);
// The same in this process' room now.
TMemoryPlan PlanMemory(TAnalysisMode mode, int32_t threads);

}  // namespace shapetrace::frontend
