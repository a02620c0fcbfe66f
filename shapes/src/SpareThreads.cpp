/*
 * Runs the numbered blocks of a call on the caller and on up to seven threads, started at first
 * use and joined when the static pool is destroyed. Run posts a Job that lives on its own stack;
 * threads in Serve join it under the mutex and, like the caller, claim blocks from its atomic
 * counter. Run then withdraws the job and waits until every helper has left it.
 */
#include "SpareThreads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <exception>
#include <thread>
#include <vector>

namespace shapetrace::detail {

namespace {

struct Job {
    const std::function<void(int, int)>* Work;
    int Blocks;
    // Each fetch_add hands out a different block; the counter ends past Blocks, as each
    // participant stops on a claim beyond the end.
    std::atomic<int> Next{0};
    int Helping = 0;  // spare threads inside the job (guarded by the pool's mutex)
};

void RunBlocks(Job& job, int slot) {
    for (int block = job.Next.fetch_add(1); block < job.Blocks; block = job.Next.fetch_add(1))
        (*job.Work)(block, slot);
}

class SparePool {
public:
    SparePool() {
        // hardware_concurrency may return 0 when unknown, hence the floor of 1. With 16 cores,
        // min(16, 8) - 1 gives 7 spare threads.
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        const int spare = static_cast<int>(std::min(cores, 8u)) - 1;
        // Fewer threads when the system grants fewer (the caller always
        // works, so none at all is fine).
        threads_.reserve(static_cast<size_t>(std::max(spare, 0)));
        for (int k = 0; k < spare; ++k) {
            try {
                threads_.emplace_back([this, k] { Serve(k + 1); });
            } catch (const std::exception&) {
                break;
            }
        }
    }
    ~SparePool() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        posted_.notify_all();
        for (auto& t : threads_) t.join();
    }
    SparePool(const SparePool&) = delete;
    SparePool& operator=(const SparePool&) = delete;

    int Slots() const { return static_cast<int>(threads_.size()) + 1; }

    void Run(int blocks, const std::function<void(int, int)>& work) {
        Job job{&work, blocks};
        bool posted = false;
        if (!threads_.empty() && blocks > 1) {
            std::lock_guard lock(mutex_);
            // One job at a time: while another search holds the spare
            // threads, this one runs on its caller alone.
            if (job_ == nullptr) {
                job_ = &job;
                ++generation_;
                posted = true;
            }
        }
        if (posted) posted_.notify_all();
        RunBlocks(job, 0);
        if (!posted) return;
        std::unique_lock lock(mutex_);
        // Withdrawn under the mutex, so a thread that wakes late finds no job to join; once
        // Helping is 0, nothing refers to the stack's job any more.
        job_ = nullptr;
        finished_.wait(lock, [&] { return job.Helping == 0; });
    }

private:
    void Serve(int slot) {
        unsigned long seen = 0;
        std::unique_lock lock(mutex_);
        for (;;) {
            // A thread that ran out of blocks may return while the job is still posted; seen keeps
            // it from joining the same one again.
            posted_.wait(lock, [&] { return stopping_ || (job_ != nullptr && generation_ != seen); });
            if (stopping_) return;
            seen = generation_;
            Job& job = *job_;
            // Counted before unlocking, so Run cannot return and end the job's lifetime while this
            // thread uses it.
            ++job.Helping;
            lock.unlock();
            RunBlocks(job, slot);
            lock.lock();
            if (--job.Helping == 0) finished_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable posted_, finished_;
    Job* job_ = nullptr;
    unsigned long generation_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

SparePool& Pool() {
    static SparePool pool;
    return pool;
}

std::atomic<int> minimumLength{BlockSplit{}.MinimumLength}, blockLength{BlockSplit{}.BlockLength};

}  // namespace

int SpareThreadSlots() { return Pool().Slots(); }

BlockSplit PairBlockSplit() { return {minimumLength.load(), blockLength.load()}; }

void SetPairBlockSplit(BlockSplit split) {
    minimumLength = std::max(split.MinimumLength, 0);
    blockLength = std::max(split.BlockLength, 1);
}

void ForEachBlock(int blocks, const std::function<void(int, int)>& work) { Pool().Run(blocks, work); }

}  // namespace shapetrace::detail
