/*
 * Runs one analysis on a thread of its own while another thread waits for it, polls its progress,
 * stops it or holds it to a deadline. Execute stores the outcome and sets done_ under mutex_,
 * which also guards the progress copies. The deadline is looked at on each progress report and
 * when a wait ends unfinished; passing it only requests a stop, so the run ends once the work
 * heeds its token. TakeResult joins first, then hands over the result or rethrows the failure.
 */
#include "shapetrace/frontend/BackgroundRun.h"

#include <algorithm>
#include <new>
#include <system_error>
#include <utility>

#include "shapetrace/Errors.h"
#include "shapetrace/frontend/Texts.h"

namespace shapetrace::frontend {

using Clock = std::chrono::steady_clock;

TDeadline TDeadline::After(Clock::time_point start, double seconds) {
    return {start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)), seconds};
}

TBackgroundRun::TBackgroundRun(TWork work, TOptions options) : work_(std::move(work)), options_(std::move(options)) {
    progress_.Report = [this](const TRunProgress& p) {
        {
            const std::lock_guard lock(mutex_);
            latest_ = p;
            fresh_ = p;
        }
        // Called once the lock above is released, as CheckDeadline locks mutex_ itself.
        CheckDeadline();
    };
    try {
        thread_ = std::thread([this] { Execute(); });
    } catch (const std::system_error&) {
        if (!options_.RunOnWaiterIfNoThread) throw;
        // The work now waits for the first WaitFor or Join, which runs it on the caller's thread.
        pending_ = true;
    }
}

TBackgroundRun::~TBackgroundRun() {
    RequestStop();
    if (thread_.joinable()) thread_.join();
}

void TBackgroundRun::Execute() {
    TAnalysis result;
    std::exception_ptr failure;
    try {
        result = work_(progress_, stop_.get_token());
    } catch (const std::bad_alloc&) {
        failure = std::make_exception_ptr(EOutOfMemory());
    } catch (...) {
        failure = std::current_exception();
    }
    {
        const std::lock_guard lock(mutex_);
        result_ = std::move(result);
        failure_ = failure;
        done_ = true;
    }
    changed_.notify_all();
    // Called without the lock, so that the callback may use Done or LatestProgress, which take it.
    if (options_.Finished) options_.Finished();
}

void TBackgroundRun::CheckDeadline() {
    if (!options_.Deadline || Clock::now() < options_.Deadline->At) return;
    {
        const std::lock_guard lock(mutex_);
        if (done_ || timedOut_) return;
        // Set before the stop is requested, so that TakeResult can tell the resulting ECancelled
        // from a stop asked for by the caller.
        timedOut_ = true;
    }
    stop_.request_stop();
}

void TBackgroundRun::RequestStop() { stop_.request_stop(); }

bool TBackgroundRun::WaitFor(std::chrono::milliseconds time) {
    // A pending run is carried out whole here, however short the time asked for.
    if (std::exchange(pending_, false)) Execute();
    auto until = Clock::now() + time;
    bool done = false;
    {
        std::unique_lock lock(mutex_);
        // Woken at the deadline, unless it has stopped the run already.
        if (options_.Deadline && !timedOut_) until = std::min(until, options_.Deadline->At);
        done = changed_.wait_until(lock, until, [this] { return done_; });
    }
    if (!done) CheckDeadline();
    return done;
}

void TBackgroundRun::Join() {
    if (std::exchange(pending_, false)) Execute();
    if (thread_.joinable()) thread_.join();
}

bool TBackgroundRun::Done() const {
    const std::lock_guard lock(mutex_);
    return done_;
}

TRunProgress TBackgroundRun::LatestProgress() const {
    const std::lock_guard lock(mutex_);
    return latest_;
}

std::optional<TRunProgress> TBackgroundRun::TakeFreshProgress() {
    const std::lock_guard lock(mutex_);
    return std::exchange(fresh_, std::nullopt);
}

double TBackgroundRun::Seconds() const { return std::chrono::duration<double>(Clock::now() - started_).count(); }

TAnalysis TBackgroundRun::TakeResult() {
    Join();
    if (failure_) {
        if (timedOut_) {
            try {
                std::rethrow_exception(failure_);
            } catch (const ECancelled&) {
                // Only a cancellation turns into the time limit message; another failure, such as
                // lack of memory, is rethrown below as it is.
                throw Exception(TimeLimitText(options_.Deadline->Seconds));
            } catch (...) {
            }
        }
        std::rethrow_exception(failure_);
    }
    return std::move(result_);
}

}  // namespace shapetrace::frontend
