#pragma once
// The window program's command line: shapetrace-gui [--help | --version] [PICTURE]
// (a file manager's "Open With" passes the picture).
#include <string>
#include <vector>

namespace shapetrace {

struct TGuiCommandLine {
    bool Help = false;
    bool Version = false;
    std::string Picture;  // empty: none given
    std::string Error;    // what is wrong with the command line, or empty
};

// Reads the arguments without the program name ("--" ends the options).
TGuiCommandLine ParseGuiCommandLine(const std::vector<std::string>& args);

// The --help text.
std::string GuiHelpText();

}  // namespace shapetrace
