#pragma once
// The application's error display: an exception that ends a command is shown
// in a message box titled with the application's name.
#include <exception>
#include <functional>
#include <string>

#include <QString>

namespace shapetrace {

// The application's title: its name.
QString ApplicationTitle();

// The text shown for an exception message: a full stop is appended when the
// message's last character comes after "." in character order.
QString ErrorBoxText(const QString& message);

// Why the error happened to the file, as far as can be told: the reason the
// error carries, else what the file system says about opening the file,
// else what is wrong with a bitmap's headers or, for a file whose content
// is another picture format than its extension says, that format ("the
// file holds a PNG picture, not a BMP one: ..."). Empty when nothing more
// is known.
std::string ErrorReason(const std::exception& error, const std::string& file);

// The message box text of an error about the file: the message (with its
// full stop), then a blank line and "FILE: REASON" when a reason is known.
// The file is the one the error names (the one that could not be opened or
// written), else the given one.
QString ErrorBoxText(const std::exception& error, const std::string& file);

// Shows the exception's message in the error box (with the file and the
// reason when a file is given).
void ShowException(const std::exception& error, const std::string& file = {});

// Replaces the modal error box (tests): receives title and text.
using TErrorBoxHook = std::function<void(const QString& title, const QString& text)>;
void SetErrorBoxHook(TErrorBoxHook hook);

// Runs an event handler the way the message loop does: an exception ends the
// handler and is shown in the error box, about the file when one is given;
// the application goes on.
void RunHandler(const std::function<void()>& handler, const std::string& file = {});

}  // namespace shapetrace
