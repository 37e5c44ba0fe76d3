#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// Runs tavisk-scan with `args` (without the program name); returns the exit status.
// `errIsTerminal` turns on the live progress line on `err`.
int runScan(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
            bool errIsTerminal = false);
