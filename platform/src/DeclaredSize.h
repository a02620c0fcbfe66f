#pragma once
// The picture size a file's header declares, read before a decoder is let
// loose on it, for the formats whose decoders allocate before they announce
// a size (or announce a smaller one): PNG, MNG, GIF, PBM/PGM/PPM, XPM, ICO,
// CUR and ICNS.
#include <QIODevice>

#include <optional>

namespace shapetrace {

struct TDeclaredSize {
    long long Width = 0;
    long long Height = 0;
};

// The largest picture the header of a file of this format (a lower-case
// name as Qt gives it) declares, its own or one it holds (an icon's
// entries, an MNG stream's pictures), or none when the format is not one of
// the above or the header says nothing clear (the decoder judges it then).
// Reads from the start of the device and leaves its position at 0.
std::optional<TDeclaredSize> DeclaredSize(QIODevice& file, const QByteArray& format);

}  // namespace shapetrace
