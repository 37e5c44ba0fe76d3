// The page reader on any bytes, read as HTML and as XML: it ends, and every reference it gives
// stands inside the page, with a line and column, as the repairs rely on.

#include "check/pagerefs.h"
#include "check/xmlrefs.h"
#include "fuzz/fuzzcheck.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

void CheckRefs(const PageRefs& page, size_t size) {
    for (const PageRef& r : page.refs) {
        FUZZ_CHECK(r.begin <= r.end && r.end <= size);
        FUZZ_CHECK(r.line >= 1 && r.column >= 1);
    }
    for (const PageRef& m : page.missingMaps)
        FUZZ_CHECK(!m.text.empty() && m.text[0] == '#');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view page(reinterpret_cast<const char*>(data), size);
    CheckRefs(CollectPageRefs(page, true), size);
    std::string error;
    CheckRefs(CollectXmlRefs(page, error, true), size);
    return 0;
}
