#pragma once
// Keeps what Qt and the codecs behind its image plugins (libpng, libjpeg,
// libtiff...) say instead of letting them print to standard error.
#include <QtGlobal>

#include <string>
#include <vector>

namespace shapetrace {

class TMessageCapture {
public:
    enum class Sources {
        Qt,                  // Qt's messages (qWarning and the like), through a message handler
        QtAndStandardError,  // also what a codec prints itself (libpng's errors): standard
                             // error points at a scratch file meanwhile
    };
    // Captures nest: the previous handler (and standard error) are back
    // when the capture ends.
    explicit TMessageCapture(Sources sources);
    ~TMessageCapture();
    TMessageCapture(const TMessageCapture&) = delete;
    TMessageCapture& operator=(const TMessageCapture&) = delete;

    // The messages so far, a line each, oldest first; standard error is
    // back in place from here on.
    std::vector<std::string> Take();

private:
    void RestoreStandardError();
    static void Handle(QtMsgType, const QMessageLogContext&, const QString& text);

    TMessageCapture* outer_ = nullptr;
    QtMessageHandler previous_ = nullptr;
    int scratch_ = -1, savedStderr_ = -1;
    std::vector<std::string> messages_;
};

}  // namespace shapetrace
