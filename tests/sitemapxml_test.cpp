// sitemap.xml: the pages' addresses escaped, the split into parts with an index beyond the
// limit, each file valid against the protocol's schema (read by xmllint), and a file that
// tavisk did not write kept unless forced.

#include "cli/scancli.h"
#include "sitemap/sitemapxml.h"
#include "tests/support/files.h"
#include "tests/support/tempsite.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <sstream>

namespace {

// Drives the command line in this process, and the sitemap writer directly, over temporary sites,
// then reads the files back from disk. Scan hands back the exit status with both output streams,
// so a test can check what was reported as well as what was written. The files are judged two
// ways: ValidAgainst leaves the schema to xmllint, while Locs pulls out the addresses to compare
// with the expected ones. The fixture ends a test before its body when xmllint can not be run.
struct ScanRun {
    int status;
    std::string out, err;
};

ScanRun Scan(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    int status = runScan(args, out, err);
    return {status, out.str(), err.str()};
}

// xmllint's verdict on `file` against one of the schemas in tests/sitemaps/.
bool ValidAgainst(const std::string& schema, const std::string& file) {
    std::string command = "xmllint --noout --schema '" TAVISK_SOURCE_DIR "/tests/sitemaps/" +
                          schema + "' '" + file + "' 2>/dev/null";
    // The exit status is 0 only for a well-formed file that fits the schema. An unreadable file or
    // schema also counts as invalid, and since the messages are dropped, xmllint must be run by
    // hand to see the reason.
    return std::system(command.c_str()) == 0;
}

// Matches the loc elements of a urlset and of an index alike, in file order. Entities are not
// decoded, so the result equals the input addresses only when those hold no markup characters.
std::vector<std::string> Locs(const std::string& xml) {
    std::vector<std::string> locs;
    std::regex loc("<loc>([^<]*)</loc>");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), loc); it != std::sregex_iterator();
         ++it)
        locs.push_back((*it)[1]);
    return locs;
}

class SitemapXml : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(std::system("xmllint --version >/dev/null 2>&1"), 0)
            << "xmllint (libxml2-utils) is needed to read the sitemaps back";
    }
};

TEST_F(SitemapXml, EveryPageBelowTheRootOnceEscapedAndValid) {
    // The root folder listed: names that a reference could not hold are pages too.
    TempSite site;
    // Only pages found on disk may reach the map: the picture, the outside address and the missing
    // page must not. The link to sub/ must come out as Sub/index.htm, in the spelling of the
    // folder on disk.
    site.Write("index.htm", "<a href=\"index.htm\"><img src=\"p.gif\"><a href=\"http://x.org/\">"
                            "<a href=\"gone.htm\"><a href=\"sub/\">");
    site.Write("My Page.htm", "");
    site.Write("a&b'.htm", "");
    site.Write("caf\xc3\xa9.htm", "");
    site.Write("Sub/index.htm", "");
    site.Write("100%.htm", "");
    site.Write("p.gif", "");
    // The base is given without a closing slash; the expected addresses show that one is added.
    ScanRun run = Scan(
        {"--quiet", "--explore-folders", "--sitemap-xml", "https://example.org/site", site.Root()});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string path = site.Path("sitemap.xml");
    const std::string base = "https://example.org/site/";
    std::string expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<!-- sitemap written by tavisk -->\n"
                           "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
    // In the listing's order, each page once however often it is met.
    for (const char* rel : {"100%25.htm", "a%26b%27.htm", "caf%C3%A9.htm", "index.htm",
                            "Sub/index.htm", "My%20Page.htm"})
        expected += "  <url>\n    <loc>" + base + rel + "</loc>\n  </url>\n";
    expected += "</urlset>\n";
    EXPECT_EQ(ReadFile(path), expected);
    EXPECT_TRUE(ValidAgainst("urlset.xsd", path));

    // The base's own markup characters are entities.
    ASSERT_EQ(
        Scan({"--quiet", "--sitemap-xml", "http://h/?a=1&b='2'", site.Path("index.htm")}).status,
        0);
    std::string xml = ReadFile(path);
    // In the base, & and ' stay and become entities, whereas in the file names above they turned
    // into %26 and %27. The joining slash is added even after a query.
    EXPECT_NE(xml.find("<loc>http://h/?a=1&amp;b=&apos;2&apos;/index.htm</loc>"),
              std::string::npos);
    EXPECT_TRUE(ValidAgainst("urlset.xsd", path));
}

TEST_F(SitemapXml, BeyondTheLimitAnIndexListsTheParts) {
    TempSite site;
    std::vector<std::string> locs;
    for (int i = 0; i < 5; ++i)
        locs.push_back("https://example.org/p" + std::to_string(i) + ".htm");
    // Five addresses at two a file make parts of 2, 2 and 1. For the size case, the layout
    // expected in the first test takes 145 bytes without entries and 59 for each of these
    // 26-character addresses: one entry gives 204, two give 263, which is over 250.
    struct {
        size_t maxUrls, maxBytes, parts;
    } cases[] = {
        {5, kSitemapMaxBytes, 1},
        {2, kSitemapMaxBytes, 3},
        {50, 250, 5}, // by size: one address fills a file
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parts);
        SitemapXmlOptions options;
        options.maxUrls = c.maxUrls;
        options.maxBytes = c.maxBytes;
        std::vector<std::string> written;
        std::string error;
        ASSERT_TRUE(
            WriteSitemapXml(locs, "https://example.org", site.LowerRoot(), options, written, error))
            << error;
        // Without a split only sitemap.xml is written; otherwise the index adds one, so three
        // parts give four paths. The assertion also guards the indexing of written below.
        ASSERT_EQ(written.size(), c.parts == 1 ? 1 : c.parts + 1);
        EXPECT_EQ(written.back(), site.Path("sitemap.xml")); // the index last
        std::string index = ReadFile(site.Path("sitemap.xml"));
        if (c.parts == 1) {
            EXPECT_EQ(Locs(index), locs);
            EXPECT_TRUE(ValidAgainst("urlset.xsd", written[0]));
            continue;
        }
        EXPECT_TRUE(ValidAgainst("sitemapindex.xsd", written.back()));
        std::vector<std::string> listed = Locs(index), all;
        ASSERT_EQ(listed.size(), c.parts);
        for (size_t k = 0; k < c.parts; ++k) {
            std::string name = "sitemap-" + std::to_string(k + 1) + ".xml";
            EXPECT_EQ(listed[k], "https://example.org/" + name);
            EXPECT_EQ(written[k], site.Path(name));
            EXPECT_TRUE(ValidAgainst("urlset.xsd", written[k])) << name;
            for (const std::string& loc : Locs(ReadFile(written[k])))
                all.push_back(loc);
        }
        // Joined in part order, the addresses must equal the input, so none is lost, repeated or
        // moved where one part ends and the next begins.
        EXPECT_EQ(all, locs);
    }
}

TEST_F(SitemapXml, KeepsAFileItDidNotWriteUnlessForcedAndNeedsAWebAddress) {
    TempSite site;
    site.Write("index.htm", "");
    // Spelled in another case than sitemap.xml, yet it counts as the file to be replaced: the
    // refusal names it, and the forced run writes into it.
    site.Write("Sitemap.XML", "<urlset>the site's own</urlset>");
    std::string start = site.Path("index.htm");
    ScanRun kept = Scan({"--quiet", "--sitemap-xml", "https://example.org/", start});
    EXPECT_EQ(kept.status, 1);
    EXPECT_NE(kept.err.find(site.Path("Sitemap.XML") + " is not a sitemap written by tavisk"),
              std::string::npos)
        << kept.err;
    EXPECT_EQ(ReadFile(site.Path("Sitemap.XML")), "<urlset>the site's own</urlset>");
    EXPECT_EQ(Scan({"--quiet", "--force", "--sitemap-xml", "https://example.org/", start}).status,
              0);
    EXPECT_TRUE(ValidAgainst("urlset.xsd", site.Path("Sitemap.XML")));
    // No --force is needed now, because the forced run left a file that tavisk wrote.
    EXPECT_EQ(Scan({"--quiet", "--sitemap-xml", "https://example.org/", start}).status, 0);

    // A control byte or a byte that is not UTF-8 would make the XML ill-formed, and a base
    // past the protocol's length would leave every page out.
    for (const std::string& bad : std::vector<std::string>{
             "example.org", "ftp://example.org/", "https://", "http:///x", "https://ex ample.org/",
             "javascript:alert(1)", "https://example.org/\x01/", "https://example.org/caf\xe9/",
             "https://example.org/" + std::string(100000, 'a')}) {
        ScanRun run = Scan({"--sitemap-xml", bad, start});
        EXPECT_EQ(run.status, 2) << bad.substr(0, 40);
        EXPECT_NE(run.err.find("needs an http or https address"), std::string::npos) << run.err;
        // Holds for the base of 100020 characters too, so the message can not repeat the whole
        // address; nor may it pass a control byte on to the terminal.
        EXPECT_LT(run.err.size(), 300u);
        EXPECT_EQ(run.err.find('\x01'), std::string::npos);
    }
    // The longest base accepted here: 20 characters and 2028 more make 2048.
    EXPECT_EQ(Scan({"--quiet", "--force", "--sitemap-xml",
                    "https://example.org/" + std::string(2048 - 20, 'a'), start})
                  .status,
              0);
    EXPECT_EQ(Scan({"--check", "--sitemap-xml", "https://example.org/", start}).status, 2);
}

} // namespace
