#include "cli/scancli.h"

#include <iostream>
#include <unistd.h>

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    std::vector<std::string> args(argv + 1, argv + argc);
    return runScan(args, std::cout, std::cerr, ::isatty(STDERR_FILENO) != 0);
}
