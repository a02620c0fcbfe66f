#include "DeclaredSize.h"

#include <QByteArray>

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace shapetrace {

namespace {

uint32_t Be32(const QByteArray& b, qsizetype at) {
    uint32_t v = 0;
    for (qsizetype i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(b[at + i]);
    return v;
}
uint32_t Le16(const QByteArray& b, qsizetype at) {
    return static_cast<uint8_t>(b[at]) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8;
}
uint32_t Le32(const QByteArray& b, qsizetype at) { return Le16(b, at) | Le16(b, at + 2) << 16; }

const QByteArray kPngSignature("\x89PNG\r\n\x1a\n", 8);

// The pixels of a size, exact for any two sides (a header's sides may be
// as large as 2^32 - 1 each, or negative, which counts as none).
unsigned __int128 Area(const TDeclaredSize& s) {
    if (s.Width <= 0 || s.Height <= 0) return 0;
    return static_cast<unsigned __int128>(s.Width) * static_cast<unsigned __int128>(s.Height);
}

// Keeps the size of more pixels in largest.
void KeepLargest(std::optional<TDeclaredSize>& largest, const TDeclaredSize& s) {
    if (!largest || Area(s) > Area(*largest)) largest = s;
}

// The PNG chunk checksum (CRC-32) of bytes.
uint32_t Crc32(const QByteArray& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<uint8_t>(c);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// PNG's IHDR or MNG's MHDR: width and height right after the chunk's type.
// A header whose checksum fails is left to the decoder, which names that.
std::optional<TDeclaredSize> FirstChunkSize(const QByteArray& head, const char* signatureTail, const char* chunk) {
    if (head.size() < 16 || head.mid(1, 3) != signatureTail || head.mid(12, 4) != chunk) return std::nullopt;
    const uint32_t length = Be32(head, 8);
    if (length < 8 || length > 64 || head.size() < 20 + static_cast<qsizetype>(length)) return std::nullopt;
    if (Crc32(head.mid(12, 4 + length)) != Be32(head, 16 + length)) return std::nullopt;
    return TDeclaredSize{Be32(head, 16), Be32(head, 20)};
}

// The size of the PNG picture at offset of the file, if one starts there.
std::optional<TDeclaredSize> EmbeddedPngSize(QIODevice& file, qint64 offset) {
    if (!file.seek(offset)) return std::nullopt;
    const QByteArray head = file.read(64);
    if (!head.startsWith(kPngSignature)) return std::nullopt;
    return FirstChunkSize(head, "PNG", "IHDR");
}

// MNG: the frame size of MHDR, and the pictures its stream embeds, which
// may be far larger: PNG (IHDR), JNG (JHDR), basis objects (BASI) and
// delta blocks (DHDR), each as large as MAGN chunks magnify objects.
std::optional<TDeclaredSize> MngSize(QIODevice& file, const QByteArray& head) {
    std::optional<TDeclaredSize> frame = FirstChunkSize(head, "MNG", "MHDR");
    std::optional<TDeclaredSize> embedded;
    long long widen = 1, heighten = 1;
    // Chunks are at least 12 bytes each, so the walk ends with the file.
    for (qint64 at = 8; file.seek(at);) {
        const QByteArray chunk = file.read(8 + 17);
        if (chunk.size() < 12) break;
        const uint32_t length = Be32(chunk, 0);
        if (length > 0x7FFFFFFFu) break;
        const QByteArray type = chunk.mid(4, 4);
        const qsizetype have = std::min<qsizetype>(chunk.size() - 8, length);
        const auto field16 = [&](qsizetype offset) -> std::optional<long long> {
            if (offset + 2 > have) return std::nullopt;
            return static_cast<long long>(static_cast<uint8_t>(chunk[8 + offset])) << 8 |
                   static_cast<uint8_t>(chunk[8 + offset + 1]);
        };
        if ((type == "IHDR" || type == "JHDR" || type == "BASI") && have >= 8)
            KeepLargest(embedded, {Be32(chunk, 8), Be32(chunk, 12)});
        else if (type == "DHDR" && have >= 12)
            KeepLargest(embedded, {Be32(chunk, 12), Be32(chunk, 16)});
        else if (type == "MAGN" && have >= 5 && chunk[8 + 4] != 0) {
            // Factors MX, MY, then those of the left, right, top and
            // bottom edges; a missing one repeats MX (MY for vertical ones).
            const long long mx = field16(5).value_or(1), my = field16(7).value_or(mx);
            widen = std::max({widen, mx, field16(9).value_or(mx), field16(11).value_or(mx)});
            heighten = std::max({heighten, my, field16(13).value_or(my), field16(15).value_or(my)});
        } else if (type == "MEND")
            break;
        at += 12 + static_cast<qint64>(length);
    }
    if (embedded) {
        embedded->Width *= widen;
        embedded->Height *= heighten;
        if (frame) KeepLargest(embedded, *frame);
        return embedded;
    }
    return frame;
}

// P1 to P6: the magic number, then width and height, with # comments.
std::optional<TDeclaredSize> PnmSize(const QByteArray& head) {
    if (head.size() < 2 || head[0] != 'P' || head[1] < '1' || head[1] > '6') return std::nullopt;
    long long numbers[2] = {};
    qsizetype at = 2;
    for (long long& number : numbers) {
        for (;;) {
            while (at < head.size() && std::isspace(static_cast<unsigned char>(head[at]))) ++at;
            if (at < head.size() && head[at] == '#') {
                while (at < head.size() && head[at] != '\n' && head[at] != '\r') ++at;
                continue;
            }
            break;
        }
        if (at >= head.size() || !std::isdigit(static_cast<unsigned char>(head[at]))) return std::nullopt;
        // Digits beyond 2^40 only make the number larger: it stays there.
        for (; at < head.size() && std::isdigit(static_cast<unsigned char>(head[at])); ++at)
            if (number < (1LL << 40)) number = number * 10 + (head[at] - '0');
    }
    return TDeclaredSize{numbers[0], numbers[1]};
}

// XPM: the first string holds "width height colours characters-per-pixel".
std::optional<TDeclaredSize> XpmSize(const QByteArray& head) {
    const qsizetype brace = head.indexOf('{');
    const qsizetype quote = brace < 0 ? -1 : head.indexOf('"', brace);
    if (quote < 0) return std::nullopt;
    const QByteArray text = head.mid(quote + 1, head.indexOf('"', quote + 1) - quote - 1);
    const QList<QByteArray> fields = text.simplified().split(' ');
    if (fields.size() < 2) return std::nullopt;
    bool wide = false, high = false;
    const long long width = fields[0].toLongLong(&wide), height = fields[1].toLongLong(&high);
    if (!wide || !high) return std::nullopt;
    return TDeclaredSize{width, height};
}

// The size a bitmap inside an icon declares, if its info header (40 bytes
// or more, without a file header) starts at offset: its height counts the
// colour rows and the mask rows, half each.
std::optional<TDeclaredSize> EmbeddedDibSize(QIODevice& file, qint64 offset) {
    if (!file.seek(offset)) return std::nullopt;
    const QByteArray info = file.read(12);
    if (info.size() < 12 || Le32(info, 0) < 40 || Le32(info, 0) > 124) return std::nullopt;
    const long long width = static_cast<int32_t>(Le32(info, 4));
    const long long height = static_cast<int32_t>(Le32(info, 8));
    return TDeclaredSize{width, height < 0 ? -height / 2 : height / 2};
}

// ICO and CUR: a directory of pictures, each 1 to 256 pixels a side by the
// directory, but as large as its own header (PNG or bitmap) says.
std::optional<TDeclaredSize> IconSize(QIODevice& file, const QByteArray& head) {
    if (head.size() < 6) return std::nullopt;
    const uint32_t count = std::min<uint32_t>(Le16(head, 4), 1024);
    std::optional<TDeclaredSize> largest;
    for (uint32_t i = 0; i < count; ++i) {
        if (!file.seek(6 + 16 * static_cast<qint64>(i))) break;
        const QByteArray entry = file.read(16);
        if (entry.size() < 16) break;
        const auto side = [&entry](qsizetype at) { return entry[at] == 0 ? 256 : static_cast<uint8_t>(entry[at]); };
        KeepLargest(largest, {side(0), side(1)});
        const qint64 offset = Le32(entry, 12);
        if (const auto png = EmbeddedPngSize(file, offset))
            KeepLargest(largest, *png);
        else if (const auto dib = EmbeddedDibSize(file, offset))
            KeepLargest(largest, *dib);
    }
    return largest;
}

// ICNS: "icns", the length, then elements of a type and a length each; the
// large ones are PNG (or JPEG 2000) pictures.
std::optional<TDeclaredSize> IcnsSize(QIODevice& file, const QByteArray& head) {
    if (head.size() < 8 || !head.startsWith("icns")) return std::nullopt;
    const qint64 end = std::min<qint64>(Be32(head, 4), file.size());
    std::optional<TDeclaredSize> largest;
    qint64 at = 8;
    for (int elements = 0; at + 8 <= end && elements < 4096; ++elements) {
        if (!file.seek(at)) break;
        const QByteArray element = file.read(8);
        if (element.size() < 8) break;
        const uint32_t length = Be32(element, 4);
        if (length < 8) break;
        if (const auto png = EmbeddedPngSize(file, at + 8)) KeepLargest(largest, *png);
        at += length;
    }
    return largest;
}

}  // namespace

std::optional<TDeclaredSize> DeclaredSize(QIODevice& file, const QByteArray& format) {
    if (!file.seek(0)) return std::nullopt;
    const QByteArray head = file.read(4096);
    std::optional<TDeclaredSize> size;
    if (format == "png")
        size = FirstChunkSize(head, "PNG", "IHDR");
    else if (format == "mng")
        size = MngSize(file, head);
    else if (format == "gif" && head.size() >= 10 && head.startsWith("GIF8"))
        size = TDeclaredSize{Le16(head, 6), Le16(head, 8)};  // the logical screen, the decoder's canvas
    else if (format.startsWith("pbm") || format.startsWith("pgm") || format.startsWith("ppm"))
        size = PnmSize(head);
    else if (format == "xpm")
        size = XpmSize(head);
    else if (format == "ico" || format == "cur")
        size = IconSize(file, head);
    else if (format == "icns")
        size = IcnsSize(file, head);
    file.seek(0);
    return size;
}

}  // namespace shapetrace
