// The site checks on one page: the input is the start page of a small fixture site, read with
// the HTML parser, its references resolved and sorted into the reports, orphans read in turn.

#include "check/sitecheck.h"
#include "fuzz/fuzzcheck.h"

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Mixed case, a folder with its start page and one without, orphans that link each other.
std::string MakeFixture() {
    std::string root = FuzzScratchFolder("check") + "Site/";
    for (const char* dir : {"", "Docs", "Docs/Deep", "empty", "old"})
        mkdir((root + dir).c_str(), 0700);
    FuzzWriteFile(root + "About.HTM",
                  "<p id=\"top\"><a href=\"docs/#x\">d</a><img src=\"pic.gif\">");
    FuzzWriteFile(root + "Docs/index.htm", "<a name=\"x\" href=\"../about.htm#top\">up</a>");
    FuzzWriteFile(root + "Docs/Deep/Page.html", "<base href=\"/\"><a href=\"Docs/\">x</a>");
    FuzzWriteFile(root + "pic.gif", "GIF89a");
    FuzzWriteFile(root + "old/a.htm", "<a href=\"b.htm\">");
    FuzzWriteFile(root + "old/b.htm", "<a href=\"a.htm\"><a href=\"../pic.gif\">");
    return root;
}

bool Below(const std::string& path, const std::string& root) {
    return path.compare(0, root.size(), root) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string kRoot = MakeFixture();
    FuzzWriteFile(kRoot + "index.htm", std::string(reinterpret_cast<const char*>(data), size));
    SiteCheck c = CheckSite(kRoot + "index.htm", kRoot);
    FUZZ_CHECK(c.pages.count(kRoot + "index.htm"));
    for (const auto& [target, from] : c.broken) {
        // A reference with an empty source is listed under its own name, not a path.
        FUZZ_CHECK((target == kEmptySource || (!target.empty() && target[0] == '/')) &&
                   !from.empty());
        for (const Referrer& r : from)
            FUZZ_CHECK(c.pages.count(r.page) && r.line >= 0);
    }
    for (const auto& [target, from] : c.anchors)
        FUZZ_CHECK(target.find('#') != std::string::npos && !from.empty());
    for (const auto& [target, found] : c.caseOnly) {
        struct stat st;
        FUZZ_CHECK(stat(found.first.c_str(), &st) == 0 && target != found.first);
    }
    for (size_t i = 0; i < c.orphans.size(); ++i) {
        FUZZ_CHECK(Below(c.orphans[i].path, kRoot) && !c.pages.count(c.orphans[i].path));
        FUZZ_CHECK(i == 0 || c.orphans[i - 1].path < c.orphans[i].path);
    }
    for (const std::string& page : c.pages)
        FUZZ_CHECK(Below(page, kRoot));
    return 0;
}
