#pragma once
// Spare threads of the process that help a long pair search when they have
// nothing else to do. The caller always takes part itself, so a search
// never waits for a thread to become free.
#include <functional>

namespace shapetrace::detail {

// Threads the work may run on at once: the caller and the spare threads.
int SpareThreadSlots();

// Calls work(block, slot) once for every block in 0 .. blocks - 1, on the
// calling thread (slot 0) and on idle spare threads (slots 1 ..
// SpareThreadSlots() - 1), claiming blocks in increasing order; returns
// once all are done. Blocks run concurrently, so work must only read
// shared data, and it must not throw.
void ForEachBlock(int blocks, const std::function<void(int block, int slot)>& work);

// How a pair search splits its turns: lists shorter than MinimumLength are
// searched on the caller alone (not worth waking a thread for), longer ones
// in blocks of BlockLength partners. Tests make both small.
struct BlockSplit {
    int MinimumLength = 512;
    int BlockLength = 64;
};
BlockSplit PairBlockSplit();
void SetPairBlockSplit(BlockSplit split);

}  // namespace shapetrace::detail
