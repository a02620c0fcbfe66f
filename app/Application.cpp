/*
 * Turns an exception into the text of an error box and shows it. RunHandler catches what a handler
 * throws and passes it to ShowException, which has ErrorBoxText build the text and gives it to the
 * installed hook or, without one, to a modal message box. The reason below the message is the one
 * the exception carries; when that is empty, ErrorReason looks at the file again, by opening it or
 * reading its first bytes. This second look comes after the failure, so it tells the file's state
 * at that later moment. The hook is the only state kept between calls.
 */
#include "Application.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string_view>
#include <system_error>
#include <utility>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>

#include "shapetrace/BitmapIO.h"
#include "shapetrace/Errors.h"
#include "shapetrace/Picture.h"

namespace shapetrace {

namespace {

// The static is made on the first call, so a hook can be set at any time, even while other statics
// are still being built. It starts empty, which ShowException takes as no hook.
TErrorBoxHook& ErrorBoxHook() {
    static TErrorBoxHook hook;
    return hook;
}

// Changes only A to Z, whatever the locale; other bytes, such as those of UTF-8 letters, stay as
// they are.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Picture formats told by their first bytes, with the extension they go by.
struct TSignature {
    std::string_view Start;
    size_t At;  // where Start begins
    const char* Name;       // with its article
    const char* Extension;  // the usual one
    const char* Other;      // another one it goes by, or ""
};
// Starts that contain a zero byte give their length, because a string_view made from the bare
// literal would end at that byte. WEBP begins at byte 8, so matching it takes at least 12 bytes.
constexpr std::array<TSignature, 8> kSignatures{{
    {"\x89PNG\r\n\x1a\n", 0, "a PNG", "png", ""},
    {"\xFF\xD8\xFF", 0, "a JPEG", "jpg", "jpeg"},
    {"GIF8", 0, "a GIF", "gif", ""},
    {std::string_view("II*\0", 4), 0, "a TIFF", "tif", "tiff"},
    {std::string_view("MM\0*", 4), 0, "a TIFF", "tif", "tiff"},
    {"WEBP", 8, "a WebP", "webp", ""},
    {"BM", 0, "a BMP", "bmp", ""},
    {std::string_view("\0\0\1\0", 4), 0, "an icon", "ico", ""},
}};

// The signature the file's first bytes match, or null.
const TSignature* ContentFormat(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[16] = {};
    in.read(head, sizeof head);
    // Only the bytes really read are compared. A file that cannot be opened gives an empty view,
    // which matches no entry.
    const std::string_view bytes(head, static_cast<size_t>(in.gcount()));
    for (const TSignature& s : kSignatures)
        if (bytes.size() >= s.At + s.Start.size() && bytes.substr(s.At, s.Start.size()) == s.Start) return &s;
    return nullptr;
}

// Why the file cannot be opened for reading, or "" when it can.
std::string OpenProblem(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::system_category().message(errno);
    ::close(fd);
    return {};
}

// What a damaged picture file's content says about it.
std::string InvalidPictureReason(const std::string& path) {
    const std::string ext = Lower(ExtractFileExt(path));
    const TSignature* content = ContentFormat(path);
    if (content && ext != content->Extension && ext != content->Other) {
        const std::string usual = content->Extension;
        // A raster name lets the content pick its decoder; a metafile name
        // does not, so raster content there wants its own name.
        std::string reason = std::string("the file holds ") + content->Name + " picture, not a ." + ext + " one";
        if (ext == "emf" || ext == "wmf") reason += ": renamed to ." + usual + " it can be loaded";
        return reason;
    }
    if (ext == "bmp") {
        std::ifstream in(path, std::ios::binary);
        std::string head(kBmpHeadBytes, '\0');
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        // A file shorter than kBmpHeadBytes leaves a shorter head, without the zero padding.
        head.resize(static_cast<size_t>(in.gcount()));
        std::error_code ec;
        const auto size = std::filesystem::file_size(path, ec);
        // The header is parsed only for the reason in the exception it may throw; the result is
        // dropped. When the file size cannot be read, the number of bytes read takes its place.
        try {
            (void)ParseBmpHeader(head, ec ? head.size() : size);
        } catch (const EInvalidGraphic& e) {
            return e.Reason();
        }
    }
    return {};
}

}  // namespace

QString ApplicationTitle() { return QCoreApplication::applicationName(); }

QString ErrorBoxText(const QString& message) {
    // "d" comes after "." and gets a full stop, while a message ending in ".", "!" or ")" stays as
    // it is. The empty check has to come first, as back() needs a character.
    if (!message.isEmpty() && message.back() > QLatin1Char('.')) return message + QLatin1Char('.');
    return message;
}

std::string ErrorReason(const std::exception& error, const std::string& file) {
    if (const auto* open = dynamic_cast<const EFOpenError*>(&error))
        return open->Reason().empty() ? OpenProblem(open->Path()) : open->Reason();
    if (const auto* invalid = dynamic_cast<const EInvalidGraphic*>(&error)) {
        if (!invalid->Reason().empty() || file.empty()) return invalid->Reason();
        return InvalidPictureReason(file);
    }
    return {};
}

QString ErrorBoxText(const std::exception& error, const std::string& file) {
    const QString message = ErrorBoxText(QString::fromStdString(error.what()));
    const auto* open = dynamic_cast<const EFOpenError*>(&error);
    const std::string about = open ? open->Path() : file;
    const std::string reason = ErrorReason(error, file);
    if (about.empty() || reason.empty()) return message;
    // The path is a file name's bytes and is decoded as such, while fromStdString reads the reason
    // as UTF-8.
    const QString path = QDir::toNativeSeparators(QFile::decodeName(QByteArray::fromStdString(about)));
    return message + QStringLiteral("\n\n") + path + QStringLiteral(": ") + QString::fromStdString(reason);
}

void ShowException(const std::exception& error, const std::string& file) {
    const QString text = ErrorBoxText(error, file);
    if (ErrorBoxHook()) {
        ErrorBoxHook()(ApplicationTitle(), text);
        return;
    }
    // activeWindow() is null when no window of the program has the focus; the box then has no
    // parent.
    QMessageBox::critical(QApplication::activeWindow(), ApplicationTitle(), text);
}

// Setting an empty hook brings the message box back.
void SetErrorBoxHook(TErrorBoxHook hook) { ErrorBoxHook() = std::move(hook); }

void RunHandler(const std::function<void()>& handler, const std::string& file) {
    try {
        handler();
    } catch (const Exception& error) {
        ShowException(error, file);
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so this clause must stay ahead of the general one
        // for the box to show EOutOfMemory's message. Something thrown that is not a
        // std::exception leaves RunHandler uncaught.
        ShowException(EOutOfMemory(), file);
    } catch (const std::exception& error) {
        ShowException(error, file);
    }
}

}  // namespace shapetrace
