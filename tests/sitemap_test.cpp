// The HTML site map: byte-exact maps against small golden files (rows, colours, the kind filter,
// relative and absolute links, escaping), and safe writing.

#include "cli/scancli.h"
#include "site/node.h"
#include "site/scanstate.h"
#include "sitemap/mapheader.h"
#include "sitemap/maphref.h"
#include "sitemap/sitemapwriter.h"
#include "tests/support/files.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/tempsite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The map byte for byte against tests/expected/sitemap/NAME, each of `roots` written ROOT/
// there (a node without a name shows its full path, an absolute link the root). With
// TAVISK_UPDATE_GOLDEN=1 in the environment the file is written instead, after an intended
// change.
void ExpectGolden(const std::string& name, std::string map,
                  const std::vector<std::string>& roots = {}) {
    for (const std::string& root : roots)
        for (size_t at = 0; (at = map.find(root, at)) != std::string::npos; at += 5)
            map.replace(at, root.size(), "ROOT/");
    const std::string path = std::string(TAVISK_SOURCE_DIR) + "/tests/expected/sitemap/" + name;
    if (std::getenv("TAVISK_UPDATE_GOLDEN")) {
        std::ofstream(path, std::ios::binary) << map;
        return;
    }
    EXPECT_EQ(map, ReadFile(path)) << "the site map differs from " << path;
}

std::string WriteMap(const TempSite& site, const MapFilter& filter = {}, int absolute = 0) {
    std::string error;
    std::string path = site.Path("SiteMap.html");
    EXPECT_EQ(WriteSiteMap(TheScanState(), path, filter, absolute, error), MapResult::Written)
        << error;
    return ReadFile(path);
}

TEST(SiteMap, ThreeNodesByteForByteWithAndWithoutTheRepeat) {
    TempSite site;
    site.Write("index.htm", "<a href=\"a.htm\">");
    site.Write("a.htm", "<img src=\"pic.gif\">");
    site.Write("pic.gif", "");
    RunScan(site, "index.htm");
    ExpectGolden("three-nodes.html", WriteMap(site));
    site.Write("a.htm", "<img src=\"pic.gif\"><a href=\"index.htm\">");
    RunScan(site, "index.htm"); // a second scan: ids no longer start at 1
    ExpectGolden("three-nodes-repeat.html", WriteMap(site));
}

TEST(SiteMap, ATreeOfTheRootAloneHasOneCell) {
    TempSite site;
    site.Write("index.htm", "nothing here");
    RunScan(site, "index.htm");
    ExpectGolden("root-alone.html", WriteMap(site));
}

TEST(SiteMap, FilterUsesTheAcceptedKindOfARepeat) {
    TempSite site;
    site.Write("index.htm", "<img src=p.gif ><a href=\"b.htm\"><a href=\"http://x.org/\">"
                            "<a href=\"#t\"><a href=\"no.htm\"><a href=\"sub/\">");
    site.Write("b.htm", "<img src=p.gif ><a href=\"index.htm\"><a href=\"no.htm\">");
    site.Write("p.gif", "");
    site.Write("sub/index.htm", "");
    RunScan(site, "index.htm");
    MapFilter none{0, 0, 0, 0, 0};
    ExpectGolden("filter-none.html", WriteMap(site, none));
    // Every kind: the picture's repeat pink in italics, the folder (whose name is empty: its row
    // shows the full path), the external address, the anchor and the missing page.
    MapFilter all;
    ExpectGolden("filter-all.html", WriteMap(site, all), {site.LowerRoot()});
}

TEST(SiteMap, LinksRelativeOrAbsoluteInTheirSpellingOnDisk) {
    TempSite site("MapLinks");
    site.Write("Web/index.htm", "<a href=\"sub/b.htm\"><a href=\"http://Host/X.htm\">");
    site.Write("Web/Sub/B.htm", "");
    ScanRequest request{site.Path("Web/index.htm"), site.Path("Web/"), 1, 10000, "index.htm"};
    RunScan(request);
    std::string error;
    std::string root = TheScanState().m_strRoot;
    // The map goes to the real folder although the model holds the root in lower case.
    ASSERT_EQ(WriteSiteMap(TheScanState(), root + "SiteMap.html", {}, 0, error),
              MapResult::Written);
    ExpectGolden("links-relative.html", ReadFile(site.Path("Web/SiteMap.html")));
    ASSERT_EQ(WriteSiteMap(TheScanState(), root + "SiteMap.html", {}, 1, error),
              MapResult::Written);
    ExpectGolden("links-absolute.html", ReadFile(site.Path("Web/SiteMap.html")), {site.Root()});
}

TEST(SiteMap, NamesAndLinksAreEscaped) {
    TempSite site;
    site.Write("index.htm", "");
    site.Write("<img src=x onerror=alert(1)>.htm", "");
    site.Write("a&b\".htm", "");
    RunScan(site, "", 0); // list the root folder
    std::string map = WriteMap(site);
    EXPECT_EQ(map.find("<img"), std::string::npos);
    ExpectGolden("escaped.html", map, {site.LowerRoot()});
}

TEST(SiteMap, OnlyFilesAndWebAddressesAreLinked) {
    struct {
        const char* href;
        bool links;
    } cases[] = {
        {"a.htm", true},
        {"sub/a:b.htm", true},
        {"/site/x:y.htm", true},
        {"http://x.org/", true},
        {"HTTPS://x.org/", true},
        {"ftp://x.org/f", true},
        {"#", true},
        {"./mailto:x.htm", true},
        {"javascript:alert(1)", false},
        {"JavaScript:x", false},
        {" \x01javascript:x", false},
        {"java\tscr\nipt:x", false},
        {"data:text/html,x", false},
        {"mailto:a@b", false},
        {"vbscript:x", false},
        {"gopher://x/", false},
        {"file:///usr/a.htm", true},
        {"h\tttp://x/", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MapHrefLinks(c.href), c.links) << c.href;

    TempSite site;
    const std::string root = site.LowerRoot();
    site.Write("index.htm", "<a href=\"javascript:alert(1)\"><a href=\"mailto:x.htm\">"
                            "<a href=\"http://mirror.example.org" +
                                root + "page.htm\">");
    site.Write("mailto:x.htm", "");
    RunScan(site, "index.htm");
    std::string map = WriteMap(site);
    // The script is text in its cell, the page named like a scheme a path, and an address that
    // holds the root folder further on is kept whole.
    EXPECT_EQ(map.find("href=\"javascript"), std::string::npos);
    ExpectGolden("schemes.html", map, {root});
}

TEST(SiteMap, AFailedWriteLeavesTheOldFile) {
    TempSite site;
    std::string page;
    for (int i = 0; i < 2000; ++i)
        page += "<a href=\"p" + std::to_string(i) + ".htm\">";
    site.Write("index.htm", page);
    site.Write("SiteMap.html", "old map");
    RunScan(site, "index.htm");
    std::string error;
    // A file-size limit stands in for a full disk.
    MapResult result = MapResult::Written;
    {
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.Set());
        result = WriteSiteMap(TheScanState(), site.Path("SiteMap.html"), {}, 0, error);
    }
    EXPECT_EQ(result, MapResult::WriteFailed);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadFile(site.Path("SiteMap.html")), "old map");
    EXPECT_EQ(WriteSiteMap(TheScanState(), site.Path("none/SiteMap.html"), {}, 0, error),
              MapResult::CannotCreate);
    EXPECT_EQ(WriteSiteMap(TheScanState(), site.Root(), {}, 0, error), MapResult::CannotCreate);
    // Nothing but the old map is left in the folder: no temporary file.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(site.Root()))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names.size(), 2u);
}

TEST(SiteMap, CommandLineWritesItAndReportsWhatFails) {
    TempSite site("CliMap");
    site.Write("Site/index.htm", "<a href=\"a.htm\"><img src=\"p.gif\">");
    site.Write("Site/a.htm", "");
    site.Write("Site/p.gif", "");
    std::ostringstream out, err;
    EXPECT_EQ(
        runScan({"--quiet", "--sitemap", "--no-pictures", site.Path("Site/index.htm")}, out, err),
        0);
    ExpectGolden("no-pictures.html", ReadFile(site.Path("Site/SiteMap.html")));
    std::string bad = site.Path("missing/map.html");
    EXPECT_EQ(runScan({"--sitemap=" + bad, site.Path("Site/index.htm")}, out, err), 1);
    EXPECT_NE(err.str().find("the site map " + bad + " can not be created: No such file"),
              std::string::npos)
        << err.str();
    EXPECT_FALSE(std::filesystem::exists(bad));
}

TEST(SiteMap, TellsItsOwnFilesFromOthers) {
    TempSite site;
    const std::string head = "<html><head>\r\n<title> Site Map </title>\r\n"
                             "<!---- automatic site map generaret by\r\n";
    struct {
        const char* name;
        std::string content; // empty name of a content: made otherwise below
        bool foreign;
    } files[] = {
        {"ours.html", head + "tavisk --><body>\r\n</table></body></html>", false},
        {"ours-lf.html",
         "<html><head>\n<title> Site Map </title>\n"
         "<!---- automatic site map generaret by\nx",
         false},
        {"own.html", "<html><head><title>Our site map</title></head></html>", true},
        {"two-lines.html", head.substr(0, head.rfind("<!--")), true},
        {"no-line-end.html", head.substr(0, head.size() - 2), true},
        {"empty.html", "", true},
    };
    for (const auto& f : files) {
        site.Write(f.name, f.content);
        EXPECT_EQ(ReplacesForeignFile(site.Path(f.name)), f.foreign) << f.name;
    }
    site.MakeFifo("pipe.html");
    site.MakeDir("folder.html");
    std::filesystem::create_symlink("own.html", site.Path("link.html"));
    EXPECT_FALSE(ReplacesForeignFile(site.Path("missing.html")));
    EXPECT_FALSE(ReplacesForeignFile(site.Path("pipe.html")));
    EXPECT_FALSE(ReplacesForeignFile(site.Path("folder.html")));
    EXPECT_TRUE(ReplacesForeignFile(site.Path("link.html")));
    // The same name without regard to case is the file a write would replace.
    EXPECT_TRUE(ReplacesForeignFile(site.Path("OWN.HTML")));
}

TEST(SiteMap, CommandLineKeepsAFileItDidNotWriteUnlessForced) {
    TempSite site;
    site.Write("index.htm", "");
    site.Write("sitemap.html", "the site's own map");
    std::ostringstream out, err;
    EXPECT_EQ(runScan({"--quiet", "--sitemap", site.Path("index.htm")}, out, err), 1);
    EXPECT_NE(err.str().find(site.Path("sitemap.html") + " is not a site map written by tavisk"),
              std::string::npos)
        << err.str();
    EXPECT_EQ(ReadFile(site.Path("sitemap.html")), "the site's own map");
    EXPECT_EQ(runScan({"--quiet", "--sitemap", "--force", site.Path("index.htm")}, out, err), 0);
    std::string map = ReadFile(site.Path("sitemap.html"));
    EXPECT_EQ(map.rfind("<html><head>", 0), 0u);
    // Once it is ours, it is replaced without --force.
    std::ostringstream err2;
    EXPECT_EQ(runScan({"--quiet", "--sitemap", site.Path("index.htm")}, out, err2), 0);
    EXPECT_EQ(err2.str(), "");
    std::ostringstream err3;
    EXPECT_EQ(runScan({"--force", site.Path("index.htm")}, out, err3), 2);
}

// Runs `body` in a forked child and returns its exit status, or -signal when it was killed.
template <typename Body> int InChild(Body body) {
    pid_t child = ::fork();
    if (child == 0) {
        int code = 3;
        try {
            code = body();
        } catch (...) {
            code = 4;
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// Address space in use by this process now, in bytes.
rlim_t AddressSpaceInUse() {
    std::ifstream statm("/proc/self/statm");
    rlim_t pages = 0;
    statm >> pages;
    return pages * rlim_t(::sysconf(_SC_PAGESIZE));
}

// Caps the address space a little above what is in use: the writes below must fit in it.
void CapAddressSpace(rlim_t headroom) {
    rlimit cap{AddressSpaceInUse() + headroom, RLIM_INFINITY};
    ::setrlimit(RLIMIT_AS, &cap);
}

std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

TEST(SiteMap, ADeepChainIsWrittenInMemoryLinearInItsNodes) {
    if (kAddressSanitizer)
        GTEST_SKIP() << "the sanitizer's shadow memory defeats an address-space limit";
    // A chain of 1500 pages: the map is about 40 MB, each row as wide as the tree is deep.
    TempSite site;
    const int pages = 1500;
    for (int i = 0; i < pages; ++i)
        site.Write("p" + std::to_string(i) + ".htm",
                   i + 1 < pages ? "<a href=\"p" + std::to_string(i + 1) + ".htm\">" : "");
    RunScan(site, "p0.htm");
    std::string path = site.Path("SiteMap.html");
    int status = InChild([&] {
        CapAddressSpace(16 << 20);
        std::string error;
        return WriteSiteMap(TheScanState(), path, {}, 0, error) == MapResult::Written ? 0 : 1;
    });
    ASSERT_EQ(status, 0);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_GT(st.st_size, 30 << 20);
    EXPECT_EQ(BuildSiteMap(TheScanState(), {}, 0).size() + 5 + pages, size_t(st.st_size)); // CRs
}

TEST(SiteMap, RunningOutOfMemoryLeavesTheOldMapAndNoTemporaryFile) {
    if (kAddressSanitizer)
        GTEST_SKIP() << "the sanitizer's shadow memory defeats an address-space limit";
    TempSite site;
    site.Write("index.htm", "<a href=\"http://x.org/\">");
    site.Write("SiteMap.html", "old map");
    RunScan(site, "index.htm");
    std::string path = site.Path("SiteMap.html");
    int status = InChild([&] {
        // A name of 100 MB, made here so that no freed memory of that size lies about: its
        // row cannot be made under a cap of a few megabytes.
        TheScanState().m_pRoot->m_pChild->m_strName.assign(100 << 20, 'n');
        CapAddressSpace(4 << 20);
        std::string error;
        MapResult result = WriteSiteMap(TheScanState(), path, {}, 0, error);
        return result == MapResult::WriteFailed && error == std::strerror(ENOMEM) ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile(path), "old map");
    EXPECT_EQ(Entries(site.Root()), (std::vector<std::string>{"SiteMap.html", "index.htm"}));
}

} // namespace
