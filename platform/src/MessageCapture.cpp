#include "shapetrace/MessageCapture.h"

#include <QString>
#include <QStringList>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace shapetrace {

namespace {

// The innermost capture, which Qt's messages go to (from any thread).
std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
}
// The captures of one thread at a time.
std::recursive_mutex& Turn() {
    static std::recursive_mutex turn;
    return turn;
}
TMessageCapture*& Current() {
    static TMessageCapture* current = nullptr;
    return current;
}

}  // namespace

TMessageCapture::TMessageCapture(Sources sources) : turn_(Turn()) {
    std::lock_guard lock(Mutex());
    outer_ = Current();
    Current() = this;
    previous_ = qInstallMessageHandler(&Handle);
    if (sources != Sources::QtAndStandardError) return;
    std::fflush(stderr);
    scratch_ = ::memfd_create("shapetrace-messages", MFD_CLOEXEC);
    savedStderr_ = scratch_ >= 0 ? ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0) : -1;
    if (savedStderr_ < 0 || ::dup2(scratch_, STDERR_FILENO) < 0) RestoreStandardError();
}

TMessageCapture::~TMessageCapture() {
    std::lock_guard lock(Mutex());
    RestoreStandardError();
    qInstallMessageHandler(previous_);
    Current() = outer_;
}

std::vector<std::string> TMessageCapture::Take() {
    std::lock_guard lock(Mutex());
    RestoreStandardError();
    return std::move(messages_);
}

// Standard error back where it was; what went to the scratch file becomes
// messages, a line each (the first 4 KiB of it).
void TMessageCapture::RestoreStandardError() {
    if (savedStderr_ >= 0) {
        std::fflush(stderr);
        ::dup2(savedStderr_, STDERR_FILENO);
        ::close(savedStderr_);
        savedStderr_ = -1;
    }
    if (scratch_ < 0) return;
    std::string text(4096, '\0');
    const ssize_t n = ::pread(scratch_, text.data(), text.size(), 0);
    ::close(scratch_);
    scratch_ = -1;
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    for (const QString& line : QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size())).split('\n'))
        if (!line.trimmed().isEmpty()) messages_.push_back(line.simplified().toStdString());
}

void TMessageCapture::Handle(QtMsgType, const QMessageLogContext&, const QString& text) {
    std::lock_guard lock(Mutex());
    if (Current() != nullptr) Current()->messages_.push_back(text.simplified().toStdString());
}

}  // namespace shapetrace
