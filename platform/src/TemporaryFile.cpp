/*
 * Replaces a target file in one step: the bytes go to a hidden, randomly named file in the
 * target's folder, which is then renamed over the target. The order is construct, Write once,
 * Commit; an object destroyed before Commit removes its file. While it lives, a lock on the file
 * tells RemoveStale, which clears leftovers of ended processes, that the file is in use.
 */
#include "shapetrace/TemporaryFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <random>
#include <string_view>
#include <utility>

#include "shapetrace/Errors.h"

namespace shapetrace {

namespace {

// The folder part of a path ("." for a bare name) and the name part.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
    // "/a" gives "/" and "a"; "x/y" gives "x" and "y"; a path ending in a slash gives an empty
    // name.
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace

TTemporaryFile::TTemporaryFile(std::string target) : target_(std::move(target)) {
    const std::string folder = SplitPath(target_).first;
    std::random_device random;
    for (int attempt = 0;; ++attempt) {
        // Masked to 48 bits, so it prints as exactly the twelve hexadecimal digits RemoveStale
        // looks for.
        const unsigned long long tag = (static_cast<unsigned long long>(random()) << 32 | random()) & 0xFFFFFFFFFFFFull;
        char name[40];
        std::snprintf(name, sizeof name, "/.shapetrace-%012llx.tmp", tag);
        path_ = folder + name;
        // O_EXCL makes a name that already exists fail with EEXIST, so another writer's file is
        // never opened; the loop then draws a new name, up to 101 times.
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            // Its own open file, so that the lock outlasts the writing descriptor.
            lockFd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
            if (lockFd_ >= 0) ::flock(lockFd_, LOCK_EX | LOCK_NB);
            return;
        }
        if (errno != EEXIST || attempt == 100) {
            // Saved first, because later calls may change errno.
            const int error = errno;
            path_.clear();
            throw EFOpenError::FromErrno(target_, error);
        }
    }
}

TTemporaryFile::~TTemporaryFile() { Discard(); }

// The source is left with an empty path and no descriptors, so its destructor neither closes nor
// unlinks what now belongs here.
TTemporaryFile::TTemporaryFile(TTemporaryFile&& other) noexcept
    : target_(std::move(other.target_)),
      path_(std::exchange(other.path_, {})),
      fd_(std::exchange(other.fd_, -1)),
      lockFd_(std::exchange(other.lockFd_, -1)),
      committed_(other.committed_) {}

TTemporaryFile& TTemporaryFile::operator=(TTemporaryFile&& other) noexcept {
    if (this != &other) {
        Discard();
        target_ = std::move(other.target_);
        path_ = std::exchange(other.path_, {});
        fd_ = std::exchange(other.fd_, -1);
        lockFd_ = std::exchange(other.lockFd_, -1);
        committed_ = other.committed_;
    }
    return *this;
}

// Unlinks while the lock is still held, and can be called again harmlessly because each member is
// reset.
void TTemporaryFile::Discard() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!committed_ && !path_.empty()) ::unlink(path_.c_str());
    path_.clear();
    ReleaseLock();
}

void TTemporaryFile::ReleaseLock() noexcept {
    if (lockFd_ >= 0) ::close(lockFd_);
    lockFd_ = -1;
}

// Takes the whole content in one call: success closes the descriptor, so a second Write throws
// EBADF. After a failure the file stays uncommitted and Discard removes it.
void TTemporaryFile::Write(std::string_view bytes) {
    const auto fail = [this](int error) { throw EFOpenError::FromErrno(target_, error); };
    if (fd_ < 0) fail(EBADF);
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        // write may accept only part of the bytes; the loop goes on with the rest.
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    // Space and quota errors of delayed allocation show up here at the latest.
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) fail(errno);
    // Given up before close, so that a failing close is not repeated by Discard.
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0 && errno != EINTR) fail(errno);
}

void TTemporaryFile::Commit() {
    // Refuses a file that Write has not finished, or one already committed or moved away.
    if (fd_ >= 0 || path_.empty()) throw EFOpenError::FromErrno(target_, EBADF);
    // Both names are in one folder, so the rename stays on one file system and readers see either
    // the old file or the new one. If it fails, the target is untouched and the temporary file is
    // still this object's to remove.
    if (::rename(path_.c_str(), target_.c_str()) != 0) throw EFOpenError::FromErrno(target_, errno);
    committed_ = true;
    path_.clear();
    ReleaseLock();
}

// Finds out before any work is done whether a later Commit could succeed, throwing the error it
// would meet.
void TTemporaryFile::CheckReplaceable(const std::string& target) {
    const auto [folder, name] = SplitPath(target);
    if (name.empty() || name == "." || name == "..") throw EFOpenError::FromErrno(target, EISDIR);
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) throw EFOpenError::FromErrno(target, EISDIR);
    // pathconf also returns -1 when there is no limit, leaving errno alone; only a changed errno
    // means failure.
    errno = 0;
    const long nameMax = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (nameMax < 0 && errno != 0) throw EFOpenError::FromErrno(target, errno);
    if (nameMax > 0 && name.size() > static_cast<size_t>(nameMax)) throw EFOpenError::FromErrno(target, ENAMETOOLONG);
    TTemporaryFile probe(target);  // the folder takes a new file; removed again
}

// Returns how many files were removed, 0 if the folder cannot be opened. Entries that fail a check
// are skipped without an error.
int TTemporaryFile::RemoveStale(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return 0;
    int removed = 0;
    const time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        // ".shapetrace-" twelve hexadecimal digits ".tmp"
        constexpr std::string_view kHead = ".shapetrace-", kTail = ".tmp";
        if (name.size() != kHead.size() + 12 + kTail.size() || !name.starts_with(kHead) || !name.ends_with(kTail) ||
            name.substr(kHead.size(), 12).find_first_not_of("0123456789abcdef") != std::string_view::npos)
            continue;
        const std::string path = (folder == "/" ? folder : folder + "/") + std::string(name);
        // O_NOFOLLOW refuses symbolic links, and O_NONBLOCK keeps a FIFO of that name from
        // blocking the open.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) continue;
        // The name may change hands between open and flock, so device and inode are compared once
        // the lock is held.
        struct stat held {}, named {};
        // Unlocked, old, and still the file of that name: its writer is gone.
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && now - held.st_mtime >= kStaleAfterSeconds &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &named) == 0 &&
            named.st_dev == held.st_dev && named.st_ino == held.st_ino && ::unlink(path.c_str()) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
}

}  // namespace shapetrace
