// The CSS reader on any bytes: read whole or in pieces of any size it finds the same
// references, in the order of the text, at positions that lie inside it.

#include "check/cssrefs.h"
#include "fuzz/fuzzcheck.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

bool Same(const std::vector<CssRef>& a, const std::vector<CssRef>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].text != b[i].text || a[i].offset != b[i].offset || a[i].line != b[i].line ||
            a[i].column != b[i].column)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view css(reinterpret_cast<const char*>(data), size);
    std::vector<CssRef> whole = CssRefs(css);
    for (size_t i = 0; i < whole.size(); ++i) {
        FUZZ_CHECK(!whole[i].text.empty() && whole[i].offset < size);
        FUZZ_CHECK(whole[i].line >= 1 && whole[i].column >= 1);
        FUZZ_CHECK(i == 0 || whole[i - 1].offset < whole[i].offset);
    }
    // Pieces of a size the first byte picks, down to one byte at a time.
    size_t piece = size ? data[0] % 7 + 1 : 1, at = 0;
    CssSource source = [&](char* buf, size_t room) {
        size_t n = std::min({piece, room, size - at});
        std::copy(css.begin() + long(at), css.begin() + long(at + n), buf);
        at += n;
        return n;
    };
    FUZZ_CHECK(Same(whole, CssRefsFrom(source)));
    std::vector<CssRef> attribute = CssRefs(css, false);
    FUZZ_CHECK(attribute.size() <= whole.size());
    return 0;
}
