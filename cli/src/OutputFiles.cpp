/*
 * Termination signals that arrive during the work are noted in pendingSignal and raised again once
 * the former handlers are back. Stage collects written temporary files in files_. Commit looks at
 * every target before it commits the files in the order they were staged.
 */
#include "OutputFiles.h"

#include <sys/stat.h>

#include <cerrno>

#include "shapetrace/Errors.h"

namespace shapetrace::cli {

namespace {

constexpr int kDeferred[3] = {SIGINT, SIGTERM, SIGHUP};
volatile std::sig_atomic_t pendingSignal = 0;

extern "C" void NoteSignal(int signal) { pendingSignal = signal; }

}  // namespace

TSignalDeferral::TSignalDeferral() {
    pendingSignal = 0;
    struct sigaction note {};
    note.sa_handler = NoteSignal;
    sigemptyset(&note.sa_mask);
    for (int i = 0; i < 3; ++i) {
        // A signal that was already ignored stays so: caught_ remains false and the destructor
        // leaves it alone.
        if (::sigaction(kDeferred[i], nullptr, &previous_[i]) != 0 || previous_[i].sa_handler == SIG_IGN) continue;
        caught_[i] = ::sigaction(kDeferred[i], &note, nullptr) == 0;
    }
}

TSignalDeferral::~TSignalDeferral() {
    // The former handlers must be back before the raise, or it would reach NoteSignal again and be
    // lost.
    for (int i = 0; i < 3; ++i)
        if (caught_[i]) ::sigaction(kDeferred[i], &previous_[i], nullptr);
    if (const int signal = pendingSignal; signal != 0) {
        pendingSignal = 0;
        std::raise(signal);
    }
}

void TStagedOutputs::Stage(const std::string& target, std::string_view bytes) {
    files_.emplace_back(target);
    files_.back().Write(bytes);
}

void TStagedOutputs::Commit() {
    // A target that became a folder since it was checked fails here, before
    // any output is in place.
    for (const TTemporaryFile& f : files_) {
        struct stat st {};
        if (::stat(f.Target().c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            throw EFOpenError::FromErrno(f.Target(), EISDIR);
    }
    for (TTemporaryFile& f : files_) f.Commit();
    files_.clear();
}

}  // namespace shapetrace::cli
