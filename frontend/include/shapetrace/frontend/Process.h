#pragma once
// What a process that runs analyses sets up once, before its first run.

namespace shapetrace::frontend {

// Keeps OpenCV's own pool of worker threads off, so that the clean
// analysis' image processing runs on the threads the analysis itself
// hands out (TParams::Threads). That pool would start threads beyond that
// budget, and where no thread can be started (a process limit, a small
// address space) it ends the process from a thread of its own instead of
// failing the run. Results are the same either way.
void PrepareProcess();

}  // namespace shapetrace::frontend
