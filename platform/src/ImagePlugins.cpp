#include "ImagePlugins.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

namespace shapetrace {

namespace {

// Makes the reader's and the writer's plugin loaders and every plugin:
// deciding a format from content asks each plugin in turn.
void MakePlugins() {
    QImageReader::supportedImageFormats();
    QByteArray bytes("\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16);
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    QImageReader reader(&in);
    reader.setDecideFormatFromContent(true);
    reader.format();
    QByteArray written;
    QBuffer out(&written);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "png");
    writer.canWrite();
    QImageWriter::supportedImageFormats();
}

struct Ready {
    std::mutex Mutex;
    std::condition_variable Changed;
    bool Done = false;
};

extern "C" void* PluginKeeper(void* arg) {
    auto* ready = static_cast<Ready*>(arg);
    MakePlugins();
    {
        const std::lock_guard lock(ready->Mutex);
        ready->Done = true;
    }
    ready->Changed.notify_all();
    // Stays, so that the plugins' thread outlives them.
    for (;;) ::pause();
    return nullptr;
}

}  // namespace

void PrepareImagePlugins() {
    static std::once_flag once;
    std::call_once(once, [] {
        Ready ready;
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
        pthread_attr_setstacksize(&attributes, 1 << 20);
        // The thread takes no signals: they stay with the process's own threads.
        sigset_t all, previous;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &previous);
        pthread_t thread;
        const bool started = ::pthread_create(&thread, &attributes, PluginKeeper, &ready) == 0;
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        pthread_attr_destroy(&attributes);
        if (!started) {
            MakePlugins();  // no thread to be had: on this one, as before
            return;
        }
        std::unique_lock lock(ready.Mutex);
        ready.Changed.wait(lock, [&ready] { return ready.Done; });
    });
}

}  // namespace shapetrace
