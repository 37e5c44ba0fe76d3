#include "cli/scancli.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string_view>
#include <unistd.h>

namespace {

// A terminal that can take the progress line's escape sequences: not one that says it is dumb.
bool ErrIsTerminal() {
    const char* term = std::getenv("TERM");
    return ::isatty(STDERR_FILENO) != 0 && !(term && std::string_view(term) == "dumb");
}

} // namespace

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    // Past a file-size limit a write should fail and be reported, not end the program.
    std::signal(SIGXFSZ, SIG_IGN);
    std::vector<std::string> args(argv + 1, argv + argc);
    return runScan(args, std::cout, std::cerr, ErrIsTerminal());
}
