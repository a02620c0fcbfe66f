#pragma once
// One analysis on a thread of its own, which its owner watches: the latest
// progress, a stop request, a deadline. The command-line tool, the window
// and the Python module run every analysis this way.
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include "shapetrace/Shapetrace.h"

namespace shapetrace::frontend {

// When a run's time is up, and the limit in seconds it comes from.
struct TDeadline {
    std::chrono::steady_clock::time_point At;
    double Seconds = 0;

    // The deadline seconds after start.
    static TDeadline After(std::chrono::steady_clock::time_point start, double seconds);
};

class TBackgroundRun {
public:
    // What the run does on its thread: as a rule Analyse(picture, params,
    // &progress, stop), after whatever must happen on that thread first.
    using TWork = std::function<TAnalysis(TProgress& progress, std::stop_token stop)>;

    struct TOptions {
        // Once it has passed, the run is asked to stop, and its result is
        // the error TimeLimitText names (the limit is looked at while the
        // owner waits and at every progress report).
        std::optional<TDeadline> Deadline;
        // Called on the run's thread once its outcome is in (the window
        // posts itself a message from here).
        std::function<void()> Finished;
        // When no thread can be started: true runs the work on the thread
        // that first waits for it, false raises the system's error.
        bool RunOnWaiterIfNoThread = true;
    };

    // Starts the work.
    explicit TBackgroundRun(TWork work, TOptions options);
    // Asks the run to stop and waits for its thread.
    ~TBackgroundRun();
    TBackgroundRun(const TBackgroundRun&) = delete;
    TBackgroundRun& operator=(const TBackgroundRun&) = delete;

    // Asks the run to stop; it ends with ECancelled within a short while.
    void RequestStop();
    // Waits at most for the given time (less when the deadline comes
    // first) for the run to end; true once it has.
    bool WaitFor(std::chrono::milliseconds time);
    // Waits for the run to end.
    void Join();
    bool Done() const;

    // The latest progress report (all zero before the first).
    TRunProgress LatestProgress() const;
    // The latest report if there was one since the last call.
    std::optional<TRunProgress> TakeFreshProgress();
    // Seconds since the run started.
    double Seconds() const;

    // Waits for the run and gives its analysis, or raises its error:
    // ECancelled when it was stopped, Exception(TimeLimitText) when its
    // deadline stopped it, EOutOfMemory for a buffer it could not have.
    TAnalysis TakeResult();

private:
    void Execute();
    void CheckDeadline();

    TWork work_;
    TOptions options_;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    std::stop_source stop_;
    TProgress progress_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    bool timedOut_ = false;
    bool pending_ = false;  // no thread: the work waits for WaitFor or Join
    std::optional<TRunProgress> fresh_;
    TRunProgress latest_;
    TAnalysis result_;
    std::exception_ptr failure_;
    std::thread thread_;  // last: started once everything else is ready
};

}  // namespace shapetrace::frontend
