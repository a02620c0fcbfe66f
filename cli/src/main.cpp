#include <signal.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "shapetrace/cli/Cli.h"
#include "shapetrace/frontend/Process.h"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    // Past a file size limit (ulimit -f) a write fails with EFBIG, which the
    // tool reports, instead of the signal ending it with a partial file.
    ::signal(SIGXFSZ, SIG_IGN);
    // A closed pipe makes a write fail with EPIPE, which the tool reports
    // ("cannot write to standard output", status 1), instead of the signal
    // ending it without a word.
    ::signal(SIGPIPE, SIG_IGN);
    shapetrace::frontend::PrepareProcess();
    const std::vector<std::string> args(argv + 1, argv + argc);
    return shapetrace::cli::RunCli(args, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1);
}
