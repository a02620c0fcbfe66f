#include "Application.h"

#include <new>
#include <utility>

#include <QApplication>
#include <QMessageBox>

#include "shapetrace/Errors.h"

namespace shapetrace {

namespace {
TErrorBoxHook& ErrorBoxHook() {
    static TErrorBoxHook hook;
    return hook;
}
}  // namespace

QString ApplicationTitle() { return QCoreApplication::applicationName(); }

QString ErrorBoxText(const QString& message) {
    if (!message.isEmpty() && message.back() > QLatin1Char('.')) return message + QLatin1Char('.');
    return message;
}

void ShowException(const std::exception& error) {
    const QString text = ErrorBoxText(QString::fromStdString(error.what()));
    if (ErrorBoxHook()) {
        ErrorBoxHook()(ApplicationTitle(), text);
        return;
    }
    QMessageBox::critical(QApplication::activeWindow(), ApplicationTitle(), text);
}

void SetErrorBoxHook(TErrorBoxHook hook) { ErrorBoxHook() = std::move(hook); }

void RunHandler(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const Exception& error) {
        ShowException(error);
    } catch (const std::bad_alloc&) {
        ShowException(EOutOfMemory());
    } catch (const std::exception& error) {
        ShowException(error);
    }
}

}  // namespace shapetrace
