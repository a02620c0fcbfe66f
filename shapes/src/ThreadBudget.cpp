#include "shapetrace/ThreadBudget.h"

#include <algorithm>
#include <atomic>
#include <system_error>

#if defined(__linux__)
#include <sched.h>
#endif

namespace shapetrace {

struct TThreadBudget::BlockJob {
    const BlockWork* Work = nullptr;
    int32_t Blocks = 0;
    std::atomic<int32_t> Next{0};
    int32_t Joined = 0;   // helpers that took part (guarded by the budget's mutex)
    int32_t Helping = 0;  // helpers still inside (guarded by the budget's mutex)

    void Run(int32_t slot) {
        for (int32_t block = Next.fetch_add(1); block < Blocks; block = Next.fetch_add(1)) (*Work)(block, slot);
    }
};

namespace {

// The processor cores this process may run on: those of its affinity mask
// where the system tells them (a run pinned to two cores gets two threads,
// not one per core of the machine), otherwise every core.
int32_t UsableCores() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return count;
    }
#endif
    return static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace

TThreadBudget::TThreadBudget(int32_t threads, TBlockSplit split) : split_(split) {
    split_.MinimumLength = std::max(split_.MinimumLength, 0);
    split_.BlockLength = std::max(split_.BlockLength, 1);
    if (threads <= 0) threads = UsableCores();
    helpers_.reserve(static_cast<size_t>(threads - 1));
    for (int32_t k = 1; k < threads; ++k) {
        try {
            helpers_.emplace_back([this, k] { Serve(k); });
        } catch (const std::system_error&) {
            break;  // the caller always works, so fewer helpers (or none) is fine
        }
    }
}

TThreadBudget::~TThreadBudget() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_.notify_all();
    helpers_.clear();  // joins
}

void TThreadBudget::Post(Task task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    work_.notify_one();
}

bool TThreadBudget::HelpOnce(std::unique_lock<std::mutex>& lock, int32_t thread) {
    // A region of its own first: blocks are tested against the table as it
    // stood when their turn began, so some of their work is thrown away when
    // an early partner passes; a free thread helps a search only when no
    // region waits.
    if (!tasks_.empty()) {
        Task task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        task(thread);
        lock.lock();
        work_.notify_all();  // a caller in HelpUntil asks done() again
        return true;
    }
    if (blocks_ != nullptr && blocks_->Next.load() < blocks_->Blocks) {
        BlockJob& job = *blocks_;
        const int32_t slot = ++job.Joined;
        ++job.Helping;
        lock.unlock();
        job.Run(slot);
        lock.lock();
        if (--job.Helping == 0) left_.notify_all();
        return true;
    }
    return false;
}

void TThreadBudget::Serve(int32_t thread) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (stopping_) return;
        if (!HelpOnce(lock, thread)) work_.wait(lock);
    }
}

void TThreadBudget::HelpUntil(const std::function<bool()>& done) {
    std::unique_lock lock(mutex_);
    while (!done())
        if (!HelpOnce(lock, 0)) work_.wait(lock);
}

void TThreadBudget::ForEachBlock(int32_t blocks, const BlockWork& work) {
    BlockJob job;
    job.Work = &work;
    job.Blocks = blocks;
    bool posted = false;
    if (!helpers_.empty() && blocks > 1) {
        std::lock_guard lock(mutex_);
        if (blocks_ == nullptr) {
            blocks_ = &job;
            posted = true;
        }
    }
    // Only as many helpers are woken as there are blocks besides the
    // caller's first; a woken helper that finds them taken waits again.
    if (posted)
        for (int32_t k = 1; k < std::min<int32_t>(blocks, Threads()); ++k) work_.notify_one();
    job.Run(0);
    if (!posted) return;
    std::unique_lock lock(mutex_);
    blocks_ = nullptr;
    left_.wait(lock, [&] { return job.Helping == 0; });
}

}  // namespace shapetrace
