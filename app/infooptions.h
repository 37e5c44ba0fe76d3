#pragma once

#include <iosfwd>

// `tavisk --help` and `tavisk --version`: answered on `out` before any window or display is
// needed. Returns the exit status when the command line was one of them (1 when the answer could
// not be written), -1 otherwise.
int AnswerInfoOption(int argc, char** argv, std::ostream& out);

extern const char* const kWindowUsageText;
