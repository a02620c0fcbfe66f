#include "shapetrace/ThreadBudget.h"

#include <algorithm>
#include <atomic>
#include <system_error>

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

TThreadBudget::TThreadBudget(int32_t threads, TBlockSplit split) : split_(split) {
    split_.MinimumLength = std::max(split_.MinimumLength, 0);
    split_.BlockLength = std::max(split_.BlockLength, 1);
    if (threads <= 0) threads = static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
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
    changed_.notify_all();
    helpers_.clear();  // joins
}

void TThreadBudget::Post(Task task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    changed_.notify_all();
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
        changed_.notify_all();
        return true;
    }
    if (blocks_ != nullptr && blocks_->Next.load() < blocks_->Blocks) {
        BlockJob& job = *blocks_;
        const int32_t slot = ++job.Joined;
        ++job.Helping;
        lock.unlock();
        job.Run(slot);
        lock.lock();
        if (--job.Helping == 0) changed_.notify_all();
        return true;
    }
    return false;
}

void TThreadBudget::Serve(int32_t thread) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (stopping_) return;
        if (!HelpOnce(lock, thread)) changed_.wait(lock);
    }
}

void TThreadBudget::HelpUntil(const std::function<bool()>& done) {
    std::unique_lock lock(mutex_);
    while (!done())
        if (!HelpOnce(lock, 0)) changed_.wait(lock);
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
    if (posted) changed_.notify_all();
    job.Run(0);
    if (!posted) return;
    std::unique_lock lock(mutex_);
    blocks_ = nullptr;
    changed_.wait(lock, [&] { return job.Helping == 0; });
}

}  // namespace shapetrace
