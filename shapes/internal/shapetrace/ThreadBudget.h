#pragma once
// The threads one run may use at once. The run's calling thread is one of
// them; the budget owns the others (its helpers) and ends them when it is
// destroyed. Two kinds of work share the helpers:
//  - tasks (one region's analysis), queued and run in order of posting by
//    the first free helper, or by the caller while it waits (HelpUntil);
//  - blocks of one pair-search turn (ForEachBlock), run by the thread that
//    asks and by whatever helpers are free at that moment. One search at a
//    time gets helpers; a search that asks meanwhile runs on its own thread.
// A budget of one thread has no helpers: everything runs on the caller.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace shapetrace {

// How a pair search splits its turns: lists shorter than MinimumLength are
// searched on the asking thread alone (not worth waking a helper for),
// longer ones in blocks of BlockLength partners.
struct TBlockSplit {
    int32_t MinimumLength = 512;
    int32_t BlockLength = 64;
};

class TThreadBudget {
public:

    // threads: 0 = one per processor core the process may run on. Fewer
    // helpers run when the system grants fewer threads.
    explicit TThreadBudget(int32_t threads = 0, TBlockSplit split = {});
    ~TThreadBudget();
    TThreadBudget(const TThreadBudget&) = delete;
    TThreadBudget& operator=(const TThreadBudget&) = delete;

    // The caller and the helpers that started.
    int32_t Threads() const { return static_cast<int32_t>(helpers_.size()) + 1; }
    const TBlockSplit& Split() const { return split_; }

    // Queues a task. It is called with the number of the thread that runs
    // it: 0 for the caller (in HelpUntil), 1 .. Threads() - 1 for the
    // helpers, so per-thread buffers may be indexed by it. A task must not
    // throw.
    using Task = std::function<void(int32_t thread)>;
    void Post(Task task);
    // Runs queued tasks and free blocks on the calling thread until done()
    // holds; done() is asked again whenever a task ends.
    void HelpUntil(const std::function<bool()>& done);

    // Calls work(block, slot) once for every block in 0 .. blocks - 1 and
    // returns when all are done: on the calling thread (slot 0) and on free
    // helpers (slots 1 .. Threads() - 1, each slot on one thread at a time).
    // Blocks run concurrently, so work must only read shared data, and it
    // must not throw.
    using BlockWork = std::function<void(int32_t block, int32_t slot)>;
    void ForEachBlock(int32_t blocks, const BlockWork& work);

private:
    struct BlockJob;
    void Serve(int32_t thread);
    // With the lock held: runs one queued task or joins the posted blocks;
    // false when there was nothing to do.
    bool HelpOnce(std::unique_lock<std::mutex>& lock, int32_t thread);

    TBlockSplit split_;
    std::mutex mutex_;
    std::condition_variable work_;  // a task or blocks posted, a task ended, or stopping
    std::condition_variable left_;  // the last helper left a search's blocks
    std::deque<Task> tasks_;
    BlockJob* blocks_ = nullptr;  // the search whose blocks helpers may join
    bool stopping_ = false;
    std::vector<std::jthread> helpers_;
};

}  // namespace shapetrace
