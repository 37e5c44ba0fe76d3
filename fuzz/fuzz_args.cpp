// Command line parsing: the input is the argument list, split at NUL bytes.

#include "cli/options.h"
#include "fuzz/fuzzcheck.h"
#include "site/scanstate.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Splits the input into arguments, has ParseScanOptions read them, and checks that a refusal
// carries a message and that accepted options lie within their ranges.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args;
    const char* p = reinterpret_cast<const char*>(data);
    std::string current;
    for (size_t i = 0; i < size; ++i) {
        if (p[i] == '\0') {
            args.push_back(current);
            current.clear();
        } else {
            current += p[i];
        }
    }
    // The last piece has no NUL after it, so it is added here even when empty: "a\0" gives "a" and
    // "", an empty input no arguments.
    if (size > 0)
        args.push_back(current);

    ScanOptions options;
    std::string error;
    if (!ParseScanOptions(args, options, error)) {
        // After a refusal the options are not looked at.
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    FUZZ_CHECK(options.maxLink >= kMaxLinkLeast && options.maxLink <= kMaxLinkCommandLine);
    FUZZ_CHECK(!options.startName.empty());
    FUZZ_CHECK(options.externalJobs >= 1 && options.externalJobs <= 1000);
    FUZZ_CHECK(options.externalTimeout >= 1 && options.externalMaxAge >= 0);
    FUZZ_CHECK(options.absolute == 0 || options.absolute == 1);
    for (int box : {options.filter.m_bFolders, options.filter.m_bExternal,
                    options.filter.m_bPictures, options.filter.m_bInDoc, options.filter.m_bOther})
        FUZZ_CHECK(box == 0 || box == 1);
    // Asking for help or the version needs no start file.
    if (!options.help && !options.version)
        FUZZ_CHECK(!options.startFile.empty());
    return 0;
}
