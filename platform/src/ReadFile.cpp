/*
 * Opens a path as a plain descriptor first, so that a failure carries its errno, and then hands it
 * to the QFile, which closes it.
 */
#include "shapetrace/ReadFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "shapetrace/Errors.h"

namespace shapetrace {

void OpenFileForReading(QFile& file, const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw EFOpenError::FromErrno(path, errno);
    struct stat st {};
    // A read-only open() of a directory succeeds, so it is refused here.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw EFOpenError::FromErrno(path, EISDIR);
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw EFOpenError(path, file.errorString().toStdString());
    }
}

}  // namespace shapetrace
