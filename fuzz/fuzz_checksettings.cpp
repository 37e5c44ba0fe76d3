// A site's tavisk-check.toml: the input is the file's text. It is taken or refused with a
// message that names the file, never a crash, however deep or long it is.

#include "cli/checksettings.h"
#include "fuzz/fuzzcheck.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    CheckSettings settings;
    std::string error;
    bool ok = ParseCheckSettings(text, "site/tavisk-check.toml", settings, error);
    FUZZ_CHECK(ok == error.empty());
    if (!ok) {
        FUZZ_CHECK(error.rfind("site/tavisk-check.toml:", 0) == 0);
        return 0;
    }
    if (settings.ignore)
        for (const std::string& glob : *settings.ignore)
            FUZZ_CHECK(!glob.empty());
    if (settings.startName)
        FUZZ_CHECK(!settings.startName->empty());
    return 0;
}
