/*
 * Every call builds a new QSettings on the same two names, so callers share the stored values, not
 * an object.
 */
#include "Settings.h"

#include <QByteArray>
#include <QFile>

namespace shapetrace {

QSettings WindowSettings() { return QSettings(QStringLiteral("shapetrace"), QStringLiteral("shapetrace-gui")); }

QString LocalPath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }
std::string FromLocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace shapetrace
