#pragma once
// Keeps what Qt and the codecs behind its image plugins (libpng, libjpeg,
// libtiff...) say instead of letting them print to standard error.
#include <QtGlobal>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace shapetrace {

class TMessageCapture {
public:
    enum class Sources {
        Qt,                  // Qt's messages (qWarning and the like), through a message handler
        QtAndStandardError,  // also what a codec prints itself through the C library's
                             // stderr stream (libpng's errors, libtiff's messages): that
                             // stream points at a scratch file meanwhile. File
                             // descriptor 2 is left alone, so what other threads and
                             // the interpreter write to it still arrives.
    };
    // Captures nest: the previous handler (and standard error) are back
    // when the capture ends. Qt's handler and standard error belong to the
    // whole process, so one thread at a time captures: a capture begun on
    // another thread waits until the captures of the thread holding them
    // have ended. Only the outermost capture of the stderr stream takes it.
    explicit TMessageCapture(Sources sources);
    ~TMessageCapture();
    TMessageCapture(const TMessageCapture&) = delete;
    TMessageCapture& operator=(const TMessageCapture&) = delete;

    // The messages so far, a line each, oldest first; the stderr stream is
    // back in place from here on.
    std::vector<std::string> Take();

private:
    void RestoreStandardError();

    std::unique_lock<std::recursive_mutex> turn_;  // first: held while the capture lasts
    static void Handle(QtMsgType, const QMessageLogContext&, const QString& text);

    TMessageCapture* outer_ = nullptr;
    QtMessageHandler previous_ = nullptr;
    FILE* savedStderr_ = nullptr;  // the stream stderr was while this capture holds it
    std::vector<std::string> messages_;
};

}  // namespace shapetrace
