// File > Open Recent: the files loaded last, kept in the settings.
#include <QDir>
#include <QFileInfo>
#include <QMenu>

#include "Application.h"
#include "Settings.h"
#include "Unit1.h"

using namespace shapetrace;

QStringList TForm1::RecentFiles() const {
    return WindowSettings().value(kRecentKey).toStringList();
}

void TForm1::NoteRecentFile(const std::string& fileName) {
    const QString path = QFileInfo(LocalPath(fileName)).absoluteFilePath();
    QStringList files = RecentFiles();
    files.removeAll(path);
    files.prepend(path);
    while (files.size() > kRecentFiles) files.removeLast();
    WindowSettings().setValue(kRecentKey, files);
    FillRecentMenu();
}

void TForm1::ForgetRecentFile(const QString& path) {
    QStringList files = RecentFiles();
    files.removeAll(path);
    WindowSettings().setValue(kRecentKey, files);
    FillRecentMenu();
}

void TForm1::FillRecentMenu() {
    // The menu may be refilled from one of its own items: they go later.
    for (QAction* item : OpenRecent1->actions()) {
        OpenRecent1->removeAction(item);
        item->deleteLater();
    }
    const QStringList files = RecentFiles();
    for (const QString& path : files) {
        QAction* item = OpenRecent1->addAction(QDir::toNativeSeparators(path));
        connect(item, &QAction::triggered, this, [this, path] {
            RunHandler([&] { LoadFile(FromLocalPath(path)); }, FromLocalPath(path));
            // A file that is gone leaves the list once it has failed.
            if (!QFileInfo::exists(path)) ForgetRecentFile(path);
        });
    }
    OpenRecent1->setEnabled(!files.isEmpty());
}
