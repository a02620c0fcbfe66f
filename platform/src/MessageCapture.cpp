#include "shapetrace/MessageCapture.h"

#include <QString>
#include <QStringList>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <utility>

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
// The stream the stderr stream is pointed at while a capture holds it: one
// for the process, never closed, as a thread of a codec that read the
// stderr variable just before it was put back may still write to it.
FILE* Scratch() {
    static FILE* const scratch = [] {
        const int fd = ::memfd_create("shapetrace-messages", MFD_CLOEXEC);
        if (fd < 0) return static_cast<FILE*>(nullptr);
        FILE* file = ::fdopen(fd, "w+");
        if (file == nullptr) ::close(fd);
        return file;
    }();
    return scratch;
}

}  // namespace

TMessageCapture::TMessageCapture(Sources sources) : turn_(Turn()) {
    std::lock_guard lock(Mutex());
    outer_ = Current();
    Current() = this;
    previous_ = qInstallMessageHandler(&Handle);
    if (sources != Sources::QtAndStandardError) return;
    FILE* scratch = Scratch();
    if (scratch == nullptr || stderr == scratch) return;  // none to be had, or an outer capture has it
    std::fflush(stderr);
    std::rewind(scratch);
    if (::ftruncate(::fileno(scratch), 0) != 0) return;
    savedStderr_ = stderr;
    stderr = scratch;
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

// The stderr stream back where it was; what went to the scratch file
// becomes messages, a line each (the first 4 KiB of it).
void TMessageCapture::RestoreStandardError() {
    if (savedStderr_ == nullptr) return;
    FILE* scratch = stderr;
    std::fflush(scratch);
    stderr = std::exchange(savedStderr_, nullptr);
    std::string text(4096, '\0');
    const ssize_t n = ::pread(::fileno(scratch), text.data(), text.size(), 0);
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    for (const QString& line : QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size())).split('\n'))
        if (!line.trimmed().isEmpty()) messages_.push_back(line.simplified().toStdString());
}

void TMessageCapture::Handle(QtMsgType, const QMessageLogContext&, const QString& text) {
    std::lock_guard lock(Mutex());
    if (Current() != nullptr) Current()->messages_.push_back(text.simplified().toStdString());
}

}  // namespace shapetrace
