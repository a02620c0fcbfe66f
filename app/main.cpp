// The window program: no arguments are read (the toolkit may consume its own),
// the main form runs until it is closed, and the process returns 0.
#include <QApplication>
#include <QIcon>

#include "Application.h"
#include "Unit1.h"
#include "shapetrace/Errors.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("shapetrace"));
    QGuiApplication::setDesktopFileName(QStringLiteral("shapetrace-gui"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/shapetrace-gui.svg")));
    try {
        TForm1 form;
        Form1 = &form;
        form.show();
        QApplication::exec();
        Form1 = nullptr;
    } catch (const shapetrace::Exception& error) {
        Form1 = nullptr;
        shapetrace::ShowException(error);
    }
    return 0;
}
