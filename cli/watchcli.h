#pragma once

#include <iosfwd>

class CheckJob;

// `tavisk-scan --check --watch`: the report once, then after every change of the site's files
// the findings gone and new, until SIGINT or SIGTERM; returns the last check's exit status.
int RunCheckWatch(CheckJob& job, std::ostream& out, std::ostream& err, bool errIsTerminal);
