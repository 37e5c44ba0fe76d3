#pragma once

// The command line run in the test's own process, its output and status kept, for the tests of
// the repairs.

#include "cli/scancli.h"

#include <sstream>
#include <string>
#include <vector>

struct Ran {
    int status;
    std::string out, err;
};

inline Ran Scan(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    int status = runScan(args, out, err);
    return {status, out.str(), err.str()};
}

inline bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}
