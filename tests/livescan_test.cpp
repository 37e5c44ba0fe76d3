// A scan run again in the same process with its pages kept by file identity, against a scan
// that reads every page: after each edit of a table, and of random edits, the tree, the tsv,
// the JSON and the site map are the same byte for byte (node ids counted from the root's, as a
// fresh process counts them), and only the pages that changed are read again.

#include "cli/formats.h"
#include "site/node.h"
#include "site/scanpages.h"
#include "site/scanstate.h"
#include "sitemap/sitemapwriter.h"
#include "tests/support/files.h"
#include "tests/support/tempsite.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

void Settle() {
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
}

// The ids of a scan in the same process go on from the last one: each id is written as a
// fresh process would number it, counted from the root's.
std::string Renumbered(const std::string& text, int first) {
    std::istringstream lines(text);
    std::string out;
    for (std::string line; std::getline(lines, line);) {
        size_t tab = line.find('\t');
        out += std::to_string(std::stoi(line.substr(0, tab)) - first + 1) + line.substr(tab) + "\n";
    }
    return out;
}

// Every output of the scan the state holds.
std::string Outputs(const TempSite& site, const TempSite& maps, const char* name) {
    const ScanState& scan = TheScanState();
    std::ostringstream tsv, tree;
    WriteTsv(scan, tsv);
    WriteTree(scan, tree);
    std::string error;
    std::string map = maps.Path(name);
    EXPECT_EQ(WriteSiteMap(scan, map, MapFilter{}, 0, error), MapResult::Written) << error;
    int first = scan.m_pRoot ? scan.m_pRoot->m_nId : 1;
    (void)site;
    return Renumbered(tsv.str(), first) + tree.str() + ReadFile(map);
}

class LiveScan {
public:
    LiveScan(const TempSite& site, int order) : m_site(site), m_order(order) {}
    ~LiveScan() { UseScanPages(nullptr); }
    LiveScan(const LiveScan&) = delete;
    LiveScan& operator=(const LiveScan&) = delete;

    // Scans with the pages kept and afresh; returns the pages found kept.
    size_t Step(const std::string& what) {
        ScanRequest request{m_site.Path("index.htm"), m_site.Root()};
        request.shortestPaths = m_order;
        UseScanPages(&m_cache);
        RunScan(request);
        std::string kept = Outputs(m_site, m_maps, "kept.html");
        UseScanPages(nullptr);
        RunScan(request);
        EXPECT_EQ(kept, Outputs(m_site, m_maps, "fresh.html")) << what;
        return m_cache.TakeHits();
    }
    ScanPageCache& Cache() { return m_cache; }

private:
    const TempSite& m_site;
    TempSite m_maps{"LiveScanMaps"};
    int m_order;
    ScanPageCache m_cache;
};

TEST(LiveScan, EveryEditGivesWhatAFreshScanGives) {
    for (int order : {0, 1}) {
        TempSite site("LiveScan");
        site.Write("index.htm", "<a href=\"a.htm\">a</a><a href=\"docs/\">d</a>\n"
                                "<img src=\"pic.gif\"><a href=\"c.htm\">c</a>\n");
        site.Write("a.htm", "<a href=\"index.htm\">home</a>\n");
        site.Write("c.htm", "<a href=\"docs/b.htm\">b</a>\n");
        site.Write("docs/index.htm", "<a href=\"b.htm\">b</a><a href=\"../a.htm\">a</a>\n");
        site.Write("docs/b.htm", "<a href=\"http://example.org/\">out</a>\n");
        site.Write("pic.gif", "gif");
        LiveScan live(site, order);
        Settle();
        live.Step("first");
        struct Edit {
            const char* what;
            void (*apply)(const TempSite&);
        };
        const Edit edits[] = {
            {"a link added",
             [](const TempSite& s) { s.Write("a.htm", "<a href=\"new.htm\">n</a>"); }},
            {"its target made",
             [](const TempSite& s) { s.Write("new.htm", "<a href=\"c.htm\">"); }},
            {"a page removed", [](const TempSite& s) { fs::remove(s.Path("c.htm")); }},
            {"a folder renamed",
             [](const TempSite& s) { fs::rename(s.Path("docs"), s.Path("papers")); }},
            {"renamed back",
             [](const TempSite& s) { fs::rename(s.Path("papers"), s.Path("docs")); }},
            {"a page grew",
             [](const TempSite& s) {
                 std::string text;
                 for (int i = 0; i < 50; ++i)
                     text += "<a href=\"p" + std::to_string(i) + ".htm\">x</a>\n";
                 s.Write("docs/b.htm", text);
             }},
        };
        for (const Edit& e : edits) {
            e.apply(site);
            Settle();
            live.Step(e.what);
        }
        // Nothing changed: every page read (index, a, new, docs/index, docs/b) is found kept.
        EXPECT_EQ(live.Step("no edit"), 5u);
    }
}

// Random edits of a generated site, in both orders: pages rewritten with random links, removed,
// folders renamed; after each the scan with pages kept agrees with a fresh one.
TEST(LiveScan, RandomEditSequencesAgreeWithAFreshScan) {
    for (unsigned seed : {1u, 2u}) {
        TempSite site("LiveScanRandom");
        std::mt19937 rng(seed);
        auto name = [&](unsigned n) {
            return (n % 3 == 0 ? "f/" : n % 3 == 1 ? "g/" : "") + std::to_string(n % 12) + ".htm";
        };
        auto page = [&] {
            std::string text;
            for (unsigned k = rng() % 5; k > 0; --k)
                text += "<a href=\"/" + name(rng()) + "\">x</a><img src=\"p.gif\">\n";
            return text;
        };
        site.Write("index.htm", "<a href=\"f/0.htm\"></a><a href=\"1.htm\"></a><a href=\"g/\">");
        for (unsigned n = 0; n < 12; ++n)
            site.Write(name(n), page());
        Settle();
        LiveScan live(site, int(seed % 2));
        for (int step = 0; step < 10; ++step) {
            unsigned what = rng() % 4, n = rng();
            if (what == 0 && fs::exists(site.Path(name(n))))
                fs::remove(site.Path(name(n)));
            else if (what == 1 && fs::exists(site.Path("g")) && !fs::exists(site.Path("h")))
                fs::rename(site.Path("g"), site.Path("h"));
            else if (what == 1 && fs::exists(site.Path("h")) && !fs::exists(site.Path("g")))
                fs::rename(site.Path("h"), site.Path("g"));
            else
                site.Write(name(n), page());
            if (rng() % 2)
                Settle();
            live.Step("seed " + std::to_string(seed) + " step " + std::to_string(step));
        }
    }
}

// The link limit cuts a page's references short: what was kept under a lower limit is not
// used for a scan with a higher one.
TEST(LiveScan, AHigherLinkLimitReadsThePagesAgain) {
    TempSite site("LiveScanLimit");
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "<a href=\"p" + std::to_string(i) + ".htm\">x</a>\n";
    site.Write("index.htm", text);
    Settle();
    ScanPageCache cache;
    UseScanPages(&cache);
    RunScan(site, "index.htm", 1, 5);
    UseScanPages(&cache);
    RunScan(site, "index.htm", 1, 100);
    std::ostringstream kept;
    WriteTsv(TheScanState(), kept);
    int first = TheScanState().m_pRoot->m_nId;
    UseScanPages(nullptr);
    RunScan(site, "index.htm", 1, 100);
    std::ostringstream fresh;
    WriteTsv(TheScanState(), fresh);
    EXPECT_EQ(Renumbered(kept.str(), first),
              Renumbered(fresh.str(), TheScanState().m_pRoot->m_nId));
}

} // namespace
