/*
 * Reads the window program's arguments in one pass into a TGuiCommandLine and holds its help text.
 * The first unknown option ends the reading, while file names are collected and counted only at
 * the end, so two or more give an error and leave Picture empty.
 */
#include "CommandLine.h"

namespace shapetrace {

TGuiCommandLine ParseGuiCommandLine(const std::vector<std::string>& args) {
    TGuiCommandLine line;
    bool onlyFiles = false;
    std::vector<std::string> files;
    for (const std::string& arg : args) {
        // After "--" a name such as "-a.bmp" is a picture, and so is a lone "-", which the size
        // test below lets through.
        if (!onlyFiles && arg == "--") {
            onlyFiles = true;
        } else if (!onlyFiles && (arg == "-h" || arg == "--help")) {
            line.Help = true;
        } else if (!onlyFiles && (arg == "-V" || arg == "--version")) {
            line.Version = true;
        } else if (!onlyFiles && arg.size() > 1 && arg[0] == '-') {
            line.Error = "unknown option " + arg;
            return line;
        } else {
            files.push_back(arg);
        }
    }
    if (files.size() > 1)
        line.Error = "one picture at a time (the command-line tool 'shapetrace' analyses batches)";
    else if (!files.empty())
        line.Picture = files.front();
    return line;
}

std::string GuiHelpText() {
    return "Usage: shapetrace-gui [PICTURE]\n"
           "\n"
           "Opens the shapetrace window; with PICTURE, shows and analyses it at once.\n"
           "\n"
           "Options:\n"
           "  -h, --help     print this help and exit\n"
           "  -V, --version  print the version and exit\n"
           "\n"
           "The window's own options (-platform, -display, ...) are those of Qt.\n";
}

}  // namespace shapetrace
