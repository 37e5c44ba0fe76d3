// The references a browser would follow, as the page reader of the site checks finds them.

#include "check/charrefs.h"
#include "check/cssrefs.h"
#include "check/pagebytes.h"
#include "check/pagerefs.h"

#include <gtest/gtest.h>

namespace {

struct RefCase {
    const char* what;
    std::string html;
    std::vector<std::string> refs; // "line text"
};

void PrintTo(const RefCase& c, std::ostream* os) {
    *os << c.what;
}

class PageRefsTest : public ::testing::TestWithParam<RefCase> {};

TEST_P(PageRefsTest, FindsWhatABrowserWouldLoad) {
    const RefCase& c = GetParam();
    std::vector<std::string> got;
    for (const PageRef& r : CollectPageRefs(c.html).refs)
        got.push_back(std::to_string(r.line) + " " + r.text);
    EXPECT_EQ(got, c.refs) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, PageRefsTest,
    ::testing::Values(
        RefCase{"links, images, scripts, frames",
                "<a href=\"a.htm\">x</a>\n<img src='i.png'>\n<script src=s.js></script>\n"
                "<iframe src=\"f.htm\"></iframe>",
                {"1 a.htm", "2 i.png", "3 s.js", "4 f.htm"}},
        RefCase{"every srcset candidate",
                "<img srcset=\"small.png 1x, large.png 2x,huge.png\">",
                {"1 small.png", "1 large.png", "1 huge.png"}},
        RefCase{"form, backgrounds, poster, object data",
                "<body background=\"bg.gif\"><form action=\"do.cgi\"></form>"
                "<video poster=\"p.jpg\"></video><object data=\"movie.swf\"></object>",
                {"1 bg.gif", "1 do.cgi", "1 p.jpg", "1 movie.swf"}},
        RefCase{"meta refresh",
                "<meta http-equiv=\"Refresh\" content=\"5; URL='next.htm'\">",
                {"1 next.htm"}},
        RefCase{"url() in a style attribute and a style element",
                "<div style=\"background: url('d.png')\"></div>\n<style>\nbody { background: "
                "URL(b.png) }\n</style>",
                {"1 d.png", "3 b.png"}},
        RefCase{"a tag over several lines has the line it starts on",
                "<p>\n<a class=\"x\"\n   href=\"a.htm\">a</a> <img\nsrc=\"i.png\"\n alt=\"i\">\n"
                "<style\n type=\"text/css\">\nb { background: url(s.png) }</style>",
                {"2 a.htm", "3 i.png", "8 s.png"}},
        RefCase{"svg image", "<svg><image xlink:href=\"s.png\"/></svg>", {"1 s.png"}},
        RefCase{"entities decoded, blanks trimmed", "<a href=\" a&amp;b.htm \">", {"1 a&b.htm"}},
        RefCase{"text and comments are no references",
                "<p>see href=\"no.htm\"</p><!-- <a href=\"c.htm\"> -->",
                {}},
        RefCase{"markup inside elements a browser reads as text",
                "<title><a href=\"t.htm\"></title><textarea><img src=\"t.png\"></textarea>\n"
                "<iframe src=\"frame.htm\"><a href=\"no.htm\"></iframe><xmp><a href=\"x.htm\">"
                "</xmp><a href=\"after.htm\">",
                {"2 frame.htm", "2 after.htm"}},
        RefCase{"srcset candidates as a browser splits them: a comma inside parentheses "
                "stays in the descriptor, a candidate with a bad descriptor is dropped",
                "<img srcset=\"p1.png 1x(a,b), p2.png 2x, p3.png 2x 3x, p4.png 100w,p5.png,\">"
                "<link rel=\"preload\" as=\"image\" imagesrcset=\"pre.png 1x\">"
                "<link rel=\"icon\" imagesrcset=\"no.png 1x\" href=\"icon.png\">",
                {"1 p2.png", "1 p4.png", "1 p5.png", "1 pre.png", "1 icon.png"}},
        RefCase{"only what loads: no href on elements that are no links, an input's src only "
                "for an image",
                "<div href=\"d.htm\"></div><GTKDOCLINK HREF=\"g.htm\">x</GTKDOCLINK>"
                "<input src=\"text.png\"><input type=\"IMAGE\" src=\"img.png\">"
                "<span src=\"s.png\" background=\"b.png\"></span><td background=\"td.png\">",
                {"1 img.png"}},
        RefCase{"empty values: the page itself, and an empty source",
                "<a href=\"\"><img src=\" \">",
                {"1 ", "1 "}}));

// A frameset that replaces a body the parser made for a link takes the body's references and
// ids out of the document; what the head held stays. (A <body> tag of the page's own keeps
// its body: no frameset comes after it.)
TEST(PageRefs, AFramesetThatReplacesTheBodyTakesItsContent) {
    PageRefs page = CollectPageRefs("<head><link href=\"s.css\" id=\"h\"></head>"
                                    "<a href=\"gone.htm\" id=\"b\"></a><frameset>"
                                    "<frame src=\"f.htm\"></frameset>");
    std::vector<std::string> got;
    for (const PageRef& r : page.refs)
        got.push_back(r.text);
    EXPECT_EQ(got, (std::vector<std::string>{"s.css", "f.htm"}));
    EXPECT_EQ(page.anchors, (std::set<std::string>{"h"}));
}

// usemap names a map by what follows its first "#"; without one there is no map at all.
TEST(PageRefs, UsemapNamesAMapAfterItsHash) {
    PageRefs page = CollectPageRefs("<img usemap=\"m\"><img usemap=\"x#m\"><img usemap=\"#gone\">"
                                    "<map name=\"m\"></map>");
    ASSERT_EQ(page.missingMaps.size(), 1u);
    EXPECT_EQ(page.missingMaps[0].text, "#gone");
}

// The first base element sets the base of every link of the page, those before it too.
TEST(PageRefs, BaseHrefAndAnchors) {
    PageRefs page = CollectPageRefs("<a href=\"before.htm\"><base href=\"http://x.org/d/\">"
                                    "<a href=\"after.htm\" id=\"top\"><a name=\"part2\">"
                                    "<base href=\"other/\"><h2 id=\"sec\">");
    ASSERT_EQ(page.refs.size(), 2u);
    EXPECT_EQ(page.refs[0].base, "http://x.org/d/");
    EXPECT_EQ(page.refs[1].base, "http://x.org/d/");
    EXPECT_EQ(page.anchors, (std::set<std::string>{"top", "part2", "sec"}));
}

TEST(PageRefs, BrokenAndBinaryInputIsSurvived) {
    std::string junk;
    for (int i = 0; i < 100000; ++i)
        junk += char((i * 7919) % 256);
    PageRefs page = CollectPageRefs(junk + "<a href=\"end.htm\">");
    ASSERT_FALSE(page.refs.empty());
    EXPECT_EQ(page.refs.back().text, "end.htm");
    EXPECT_TRUE(CollectPageRefs("<a href=\"unclosed").refs.size() <= 1);
}

// Pages that nest or repeat one tag a hundred thousand times are read without a walk down the
// stack of open elements for each tag: the test would time out otherwise.
TEST(PageRefs, DeepNestingIsReadInLinearTime) {
    for (const char* open : {"<div>", "<b>", "<a href=x>", "<table>", "<p><b>", "<svg>",
                             "<template>", "<li>", "<font color=1>", "<td>", "<x>", "<h1>"}) {
        std::string page;
        for (int i = 0; i < 100000; ++i)
            page += open;
        for (int i = 0; i < 20000; ++i)
            page += "</div></b></a></y><div></b>";
        page += "<img src=\"end.png\">";
        PageRefs refs = CollectPageRefs(page);
        if (std::string(open) == "<template>") {
            EXPECT_TRUE(refs.refs.empty()); // all of it template contents
            continue;
        }
        ASSERT_FALSE(refs.refs.empty()) << open;
        EXPECT_EQ(refs.refs.back().text, "end.png") << open;
    }
}

// A tag of a hundred thousand attributes, and a late <body> with as many, in linear time: the
// first of each name counts, and the late body adds those the body lacks.
TEST(PageRefs, ManyAttributesAreReadInLinearTime) {
    std::string tag = "<img";
    for (int i = 0; i < 100000; ++i)
        tag += " a" + std::to_string(i % 50000) + "=x";
    std::string page =
        "<body>" + tag + " src=\"i.png\">" + "<body" + tag.substr(4) + " background=\"b.png\">";
    std::vector<std::string> got;
    for (const PageRef& r : CollectPageRefs(page).refs)
        got.push_back(r.text);
    EXPECT_EQ(got, (std::vector<std::string>{"i.png", "b.png"}));
}

TEST(PageRefs, CssUrls) {
    EXPECT_EQ(CssUrls("a{b:url(x.png)} c{d:url( \"y.png\" )} e{f:url()} g{h:url(z"),
              (std::vector<std::string>{"x.png", "y.png", "z"})); // the end closes url(
}

// A style sheet file: url() and @import strings with their lines, nothing from comments, and
// no @import after another rule, which CSS ignores.
TEST(PageRefs, StyleSheetFile) {
    PageRefs sheet = CollectCssRefs("@import \"base.css\";\n@import url(print.css) print;\n"
                                    "/* a { background: url(old.png) }\n */\n"
                                    "b { background: URL('b g.png') } @import 'late.css'\n"
                                    "c { src: url(f.woff2#x) /* url(no.png)");
    std::vector<std::string> got;
    for (const PageRef& r : sheet.refs)
        got.push_back(std::to_string(r.line) + " " + r.text);
    EXPECT_EQ(got,
              (std::vector<std::string>{"1 base.css", "2 print.css", "5 b g.png", "6 f.woff2#x"}));
}

// A browser reads on after "</html>", takes a CDATA section for a bogus comment (text inside
// SVG) and guesses UTF-8 for an undeclared page whose bytes are UTF-8; fed in any pieces, the
// page gives the same references.
TEST(PageRefs, AfterTheRootCdataAndUndeclaredUtf8) {
    std::string page = "<html><body><a href=\"one.htm\"></a></body></HTML>\n"
                       "<![CDATA[ <a href=\"no.htm\"> ]]><svg><![CDATA[ > <a href=\"no.htm\"> ]]>"
                       "</svg><a title='>' href=\"two.htm\"></a></html><script>'</html><'"
                       "</script><a href=\"caf\xC3\xA9.htm\" id=\"x\">";
    for (size_t piece : {size_t(1), size_t(3), size_t(7), page.size()}) {
        PageParser parser;
        for (size_t at = 0; at < page.size(); at += piece)
            parser.Feed(std::string_view(page).substr(at, piece));
        PageRefs refs = parser.Finish();
        std::vector<std::string> got;
        for (const PageRef& r : refs.refs)
            got.push_back(std::to_string(r.line) + " " + r.text);
        EXPECT_EQ(got, (std::vector<std::string>{"1 one.htm", "2 two.htm", "2 caf\xC3\xA9.htm"}))
            << "pieces of " << piece;
    }
}

TEST(PageRefs, EncodingGuess) {
    struct {
        const char* head;
        bool utf8;
    } cases[] = {
        {"<p>plain ASCII", true},
        {"<a href=\"caf\xC3\xA9.htm\">", true},
        {"<a href=\"caf\xE9.htm\">", false},                   // Latin-1 bytes
        {"<p>cut at the end \xE2\x82", true},                  // the rest comes with the next piece
        {"<meta charset=\"windows-1252\">caf\xC3\xA9", false}, // declared: the parser decides
        {"<?xml version=\"1.0\" encoding=\"utf-8\"?>", false},
        {"\xEF\xBB\xBF<p>a byte order mark", false},
        {"\xED\xA0\x80 a surrogate", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LooksUndeclaredUtf8(c.head), c.utf8) << c.head;
}

} // namespace

// Attribute values decoded by a browser's rules where the parser leaves references as written:
// every name of the table with ";", the longest that matches, the legacy ones without.
TEST(PageRefs, AttributeReferencesAsABrowserDecodesThem) {
    struct {
        const char *raw, *decoded;
    } cases[] = {
        {"a&amp.htm", "a&.htm"},
        {"b&amp", "b&"},
        {"c&ampx&amp=&notin.htm", "c&ampx&amp=&notin.htm"},
        {"&AMP;&copy;&copy", "&\xC2\xA9\xC2\xA9"},
        {"&amp;&lt;", "&<"},
        {"&#128;&#x26&#0;&#xD800;x&#", "\xE2\x82\xAC&\xEF\xBF\xBD\xEF\xBF\xBDx&#"},
        {"&frac12;&frac14x&frac34", "\xC2\xBD&frac14x\xC2\xBE"},
        {"a&lpar;1&rpar;&sol;&period;&quest;&num;&colon;", "a(1)/.?#:"},
        {"&NewLine;&Tab;x\r\ny", "\n\tx\ny"},
        // the longest name; a legacy prefix where no name with ";" matches
        {"&notin;&notinva;&notit;&not;", "\xE2\x88\x89\xE2\x88\x89&notit;\xC2\xAC"},
        {"&CounterClockwiseContourIntegral;", "\xE2\x88\xB3"},
        {"&lpar&Lpar;&LPAR;&bogus;&;&", "&lpar&Lpar;&LPAR;&bogus;&;&"}, // no such names
        {"&lang;&NotEqualTilde;&fjlig;", "\xE2\x9F\xA8\xE2\x89\x82\xCC\xB8"
                                         "fj"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeAttributeValue(c.raw), c.decoded) << c.raw;
}
