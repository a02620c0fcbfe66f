// File > Save Result As.
#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include "Settings.h"
#include "Unit1.h"
#include "shapetrace/Errors.h"
#include "shapetrace/Export.h"

using namespace shapetrace;

namespace {

// The save dialog's entries, in the order of kSaveFormats.
constexpr const char* kSaveFilter =
    "SVG drawing (*.svg)|*.svg|DXF drawing (*.dxf)|*.dxf|PNG picture (*.png)|*.png|BMP picture (*.bmp)|*.bmp|"
    "JSON data (*.json)|*.json";
// FilterIndex, the entry chosen in the dialog, is used as an index here, so a format added or
// moved must take the same place in kSaveFilter.
constexpr TOutputFormat kSaveFormats[] = {TOutputFormat::Svg, TOutputFormat::Dxf, TOutputFormat::Png, TOutputFormat::Bmp,
                                         TOutputFormat::Json};
}  // namespace

void TForm1::SetUpSaveDialog() { SavePictureDialog1.Filter = QString::fromLatin1(kSaveFilter); }

void TForm1::SaveResultAs1Click() {
    if (!completed_ || Running()) return;
    QSettings settings = WindowSettings();
    const QFileInfo picture(LocalPath(shownFile_));
    // The folder last saved to, else the picture's.
    QDir folder = picture.dir();
    // A remembered folder that no longer exists is passed over.
    if (const QString last = settings.value(kSaveFolderKey).toString(); !last.isEmpty() && QDir(last).exists())
        folder = QDir(last);
    // completeBaseName drops only the last extension: "plan.v2.png" is offered as "plan.v2.svg".
    SavePictureDialog1.FileName = FromLocalPath(folder.filePath(picture.completeBaseName() + QStringLiteral(".svg")));
    if (!SavePictureDialog1.Execute()) return;
    std::string path = SavePictureDialog1.FileName;
    std::optional<TOutputFormat> format = FormatFromPath(path);
    if (!format) {
        // The name did not tell a format, so the chosen filter entry decides: index 2 gives Png.
        // The clamp keeps the index inside the table.
        const int index = std::clamp(SavePictureDialog1.FilterIndex, 0, static_cast<int>(std::size(kSaveFormats)) - 1);
        format = kSaveFormats[index];
        path += std::string(".") + FormatName(*format);
    }
    // The bytes are made before the file is opened, so an export that throws leaves an existing
    // file alone.
    const std::string bytes = ExportResult(*format, Result);
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // write keeps the earlier file.
    QSaveFile file(LocalPath(path));
    if (!file.open(QIODevice::WriteOnly)) throw EFOpenError(path, file.errorString().toStdString());
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
        // The reason is copied first because cancelWriting sets an error of its own.
        const std::string reason = file.errorString().toStdString();
        file.cancelWriting();
        throw EFOpenError(path, reason);
    }
    if (!file.commit()) throw EFOpenError(path, file.errorString().toStdString());
    // Reached only after a successful commit, so a failed save does not change the remembered
    // folder.
    settings.setValue(kSaveFolderKey, QFileInfo(LocalPath(path)).absolutePath());
    SetStatus(QStringLiteral("Saved %1").arg(QDir::toNativeSeparators(LocalPath(path))));
}
