#pragma once
// The application's error display: an exception that ends a command is shown
// in a message box titled with the application's name.
#include <exception>
#include <functional>

#include <QString>

namespace shapetrace {

// The application's title: its name.
QString ApplicationTitle();

// The text shown for an exception message: a full stop is appended when the
// message's last character comes after "." in character order.
QString ErrorBoxText(const QString& message);

// Shows the exception's message in the error box.
void ShowException(const std::exception& error);

// Replaces the modal error box (tests): receives title and text.
using TErrorBoxHook = std::function<void(const QString& title, const QString& text)>;
void SetErrorBoxHook(TErrorBoxHook hook);

// Runs an event handler the way the message loop does: an exception ends the
// handler and is shown in the error box; the application goes on.
void RunHandler(const std::function<void()>& handler);

}  // namespace shapetrace
