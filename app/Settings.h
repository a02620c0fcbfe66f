#pragma once
// What the window keeps between its runs (QSettings), and file names
// between the system's bytes and Qt's text.
#include <string>

#include <QSettings>
#include <QString>

namespace shapetrace {

// The window's settings store.
QSettings WindowSettings();

// Keys of the window's settings.
inline const QString kRecentKey = QStringLiteral("RecentFiles");        // File > Open Recent
inline const QString kPairWithinBlobsKey = QStringLiteral("PairWithinBlobs");
inline const QString kCleanShapesKey = QStringLiteral("CleanShapes");
inline const QString kPictureColoursKey = QStringLiteral("PictureColours");  // View > Picture Colours
// The clean parameters' group: one key a parameter (CleanParameters/SpeckSize, ...).
inline const QString kCleanParametersGroup = QStringLiteral("CleanParameters");
inline const QString kGeometryKey = QStringLiteral("Geometry");         // where and how large the window was
inline const QString kSaveFolderKey = QStringLiteral("SaveFolder");     // the folder last saved to

// A file name as Qt shows it, and back.
QString LocalPath(const std::string& path);
std::string FromLocalPath(const QString& path);

}  // namespace shapetrace
