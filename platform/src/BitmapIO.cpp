#include "shapetrace/BitmapIO.h"
#include "shapetrace/Errors.h"
namespace shapetrace {
TBitmap LoadBitmapFile(const std::string&) { throw EInvalidGraphic::Bitmap(); }
TBitmap LoadPictureFile(const std::string&) { throw EInvalidGraphic::Bitmap(); }
std::vector<std::string> SupportedPictureFormats() { return {}; }
void SaveBitmapBmp24(const TBitmap&, const std::string& path) { throw EFOpenError(path); }
void SaveBitmapPng(const TBitmap&, const std::string& path) { throw EFOpenError(path); }
}  // namespace shapetrace
