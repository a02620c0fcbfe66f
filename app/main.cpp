// The window program: shows the main form until it is closed and returns 0.
// --help and --version answer without a window; a picture named on the
// command line is loaded once the window shows.
#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QTimer>

#include <cstdio>
#include <string>
#include <vector>

#include "Application.h"
#include "CommandLine.h"
#include "Unit1.h"
#include "shapetrace/Errors.h"
#include "shapetrace/frontend/Process.h"

#ifndef SHAPETRACE_VERSION
#define SHAPETRACE_VERSION "unknown"
#endif

int main(int argc, char* argv[]) {
    shapetrace::frontend::PrepareProcess();
    // Answered before the toolkit starts: no display is needed for them.
    const std::vector<std::string> early(argv + 1, argv + argc);
    const shapetrace::TGuiCommandLine asked = shapetrace::ParseGuiCommandLine(early);
    if (asked.Help) {
        std::fputs(shapetrace::GuiHelpText().c_str(), stdout);
        return 0;
    }
    if (asked.Version) {
        std::fputs("shapetrace-gui " SHAPETRACE_VERSION "\n", stdout);
        return 0;
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("shapetrace"));
    QApplication::setApplicationVersion(QStringLiteral(SHAPETRACE_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("shapetrace-gui"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/shapetrace-gui.svg")));

    // The arguments Qt left (its own options are gone).
    std::vector<std::string> args;
    const QStringList rest = QApplication::arguments();
    for (qsizetype i = 1; i < rest.size(); ++i) args.push_back(QFile::encodeName(rest[i]).toStdString());
    const shapetrace::TGuiCommandLine line = shapetrace::ParseGuiCommandLine(args);
    if (!line.Error.empty()) {
        std::fprintf(stderr, "shapetrace-gui: %s\nTry 'shapetrace-gui --help' for more information.\n",
                     line.Error.c_str());
        return 2;
    }
    try {
        TForm1 form;
        Form1 = &form;
        form.show();
        if (!line.Picture.empty())
            QTimer::singleShot(0, &form, [&form, picture = line.Picture] {
                shapetrace::RunHandler([&] { form.LoadFile(picture); }, picture);
            });
        QApplication::exec();
        Form1 = nullptr;
    } catch (const shapetrace::Exception& error) {
        Form1 = nullptr;
        shapetrace::ShowException(error);
    }
    return 0;
}
