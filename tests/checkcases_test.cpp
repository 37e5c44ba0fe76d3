// The check on one small page per case a browser reads its own way: what it reports, whole.
// Every reference of these pages that a browser follows leads to a missing file, so the
// broken report lists exactly what a browser would ask for (tests/browser checks the same
// pages against chromium).

#include "cli/scancli.h"
#include "tests/support/tempsite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

namespace {

// Builds small sites in temporary folders, runs the command line check on them and compares the
// text it prints. Single pages with their whole report are rows of a table that one parameterized
// test writes, scans and compares. The tests after it need more than that: several runs on one
// site, symbolic links, other output formats or UTF-16 text. They share no state, as each makes
// its own site and streams. Expected reports depend on the exact line breaks and byte counts of
// the pages, so an edit to a page's text can change them.
struct CheckCase {
    const char* what;
    // Keys are paths below the site root and may name a folder, as in "sub/target.html". Values
    // are raw bytes and may hold NULs.
    std::map<std::string, std::string> files; // "index.htm" is the start page
    std::string report;                       // --report broken,anchors,local
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CheckCase. Without it a failing row would be printed as the bytes of the struct and not by its
// description.
void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.what;
}

class CheckCases : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckCases, ReportWhatABrowserLoads) {
    const CheckCase& c = GetParam();
    TempSite site("CheckCase");
    // All files must exist before the scan starts, since a file still to be written would be
    // reported as broken.
    for (const auto& [rel, text] : c.files)
        site.Write(rel, text);
    std::ostringstream out, err;
    // Messages are collected in err and the return value is left alone; only the report is
    // compared here.
    runScan({"--check", "--quiet", "--report", "broken,anchors,local", site.Path("index.htm")}, out,
            err);
    // PARENT stands for the folder that holds the root.
    std::string want = c.report;
    std::string root = site.Root();
    // Root() ends in "/", so the search starts one character before it. For a root of "/tmp/x/",
    // of size 7, it starts at index 5, finds the slash at index 4 and leaves "/tmp".
    std::string parent = root.substr(0, root.rfind('/', root.size() - 2));
    // Puts the real folder in place of each PARENT, whose length is the 6 given to replace:
    // "PARENT/outside.html" becomes "/tmp/outside.html". The loop ends because the text put in
    // does not hold the word itself.
    for (size_t at; (at = want.find("PARENT")) != std::string::npos;)
        want.replace(at, 6, parent);
    EXPECT_EQ(out.str(), want) << c.what;
}

const std::string kCss =
    "<style>\n"
    "a{background:url(\"data:image/svg+xml,%3Csvg fill='rgba(0,0,0,.5)'%3E\")}\n"
    "/* url(comment.png) */ b{content:\"url(string.png)\"}\n"
    "c{background:url(\"q)1.png\")} d{background:url(e\\)2.png)}\n"
    "e{background:url(e\\ 3.png)} f{content:\"/*\"} g{background:url(after.png)}\n"
    "h{background-image:image-set(\"set1.png\" 1x, url(set2.png) 2x)}\n"
    "</style>";

// In a report each section starts with a count of targets, not of references: three empty sources
// give "broken: 1" with three places below it. Under a target stand the page, the line and the
// reference after entity decoding, so "/f.htm" is listed under f.htm. Targets are in byte order,
// which puts "#Nav" before "#nomap". The UTF-16 rows pass the length 30 to std::string because the
// text is full of NULs: a mark of 2 bytes and 14 characters of 2 bytes make 30. Without the length
// the string would end at the first NUL.
INSTANTIATE_TEST_SUITE_P(
    Browser, CheckCases,
    ::testing::Values(
        CheckCase{"CSS read by its tokenizer",
                  {{"index.htm", kCss}},
                  "broken: 6\n  after.png\n    index.htm:5  after.png\n"
                  "  e 3.png\n    index.htm:5  e 3.png\n  e)2.png\n    index.htm:4  e)2.png\n"
                  "  q)1.png\n    index.htm:4  q)1.png\n  set1.png\n    index.htm:6  set1.png\n"
                  "  set2.png\n    index.htm:6  set2.png\nanchors: 0\nlocal: 0\n"},
        CheckCase{"a base document: fragment, query and empty references lead to it",
                  {{"index.htm", "<base href=\"sub/target.html\"><a href=\"#frag\"></a>"
                                 "<a href=\"\"></a><a href=\"?q\"></a><a href=\"x.htm\"></a>"},
                   {"sub/target.html", "<p id=\"other\">"}},
                  "broken: 1\n  sub/x.htm\n    index.htm:1  x.htm\n"
                  "anchors: 1\n  sub/target.html#frag\n    index.htm:1  #frag\nlocal: 0\n"},
        CheckCase{"a refresh without url=",
                  {{"index.htm", "<meta http-equiv=refresh content=\"0; next.html\">"
                                 "<meta http-equiv=refresh content=\"5,'quoted.html'\">"
                                 "<meta http-equiv=refresh content=\"1; urn.html\">"
                                 "<meta http-equiv=refresh content=\"7\">"}},
                  "broken: 3\n  next.html\n    index.htm:1  next.html\n"
                  "  quoted.html\n    index.htm:1  quoted.html\n"
                  "  urn.html\n    index.htm:1  urn.html\nanchors: 0\nlocal: 0\n"},
        CheckCase{"an empty src asks for the page itself; an empty href is fine",
                  {{"index.htm", "<img src=\"\">\n<script src=\" \"></script><iframe src=\"\">"
                                 "</iframe><a href=\"\">"}},
                  "broken: 1\n  empty source\n    index.htm:1  src=\"\"\n"
                  "    index.htm:2  src=\"\"\n    index.htm:2  src=\"\"\nanchors: 0\nlocal: 0\n"},
        CheckCase{
            "a UTF-16 page, either byte order",
            {{"index.htm", std::string("\xFF\xFE<\0a\0 \0h\0r\0e\0f\0=\0x\0.\0h\0t\0m\0>\0", 30) +
                               std::string("<\0a\0 \0h\0r\0e\0f\0=\0b\0e\0.\0h\0t\0m\0>\0", 30)},
             {"be.htm", std::string("\xFE\xFF\0<\0a\0 \0h\0r\0e\0f\0=\0y\0.\0h\0t\0m\0>", 30)}},
            "broken: 2\n  x.htm\n    index.htm:1  x.htm\n  y.htm\n    be.htm:1  y.htm\n"
            "anchors: 0\nlocal: 0\n"},
        CheckCase{"formaction, and pages a server sends as HTML",
                  {{"index.htm", "<form><button formaction=\"send.cgi\"></button></form>"
                                 "<a href=\"x.shtml\"></a><a href=\"y.xhtml\"></a>"},
                   {"x.shtml", "<a href=\"from-shtml.htm\"></a>"},
                   {"y.xhtml", "<a xmlns=\"http://www.w3.org/1999/xhtml\" "
                               "href=\"from-xhtml.htm\"></a>"}},
                  "broken: 3\n  from-shtml.htm\n    x.shtml:1  from-shtml.htm\n"
                  "  from-xhtml.htm\n    y.xhtml:1  from-xhtml.htm\n"
                  "  send.cgi\n    index.htm:1  send.cgi\nanchors: 0\nlocal: 0\n"},
        CheckCase{"usemap names a map of the same page, by name or id, in its case",
                  {{"index.htm", "<img usemap=\"#nav\"><img usemap=\"#byid\">\n"
                                 "<img usemap=\"#nomap\"><img usemap=\"#Nav\">"
                                 "<map name=\"nav\"></map><map id=\"byid\"></map>"}},
                  "broken: 0\nanchors: 2\n  index.htm#Nav\n    index.htm:2  #Nav\n"
                  "  index.htm#nomap\n    index.htm:2  #nomap\nlocal: 0\n"},
        CheckCase{"a CDATA section: a bogus comment to the first \">\", in SVG text to \"]]>\"",
                  {{"index.htm", "<p><![CDATA[ <a href=\"in-cdata.htm\"> ]]><a href=\"a.htm\">\n"
                                 "<![CDATA[ x > <a href=\"after-gt.htm\"> ]]><svg><text><![CDATA["
                                 " <a href=\"in-svg.htm\"> > ]]></text></svg><a href=\"b.htm\">"
                                 "<script>//<![CDATA[\n</script><a href=\"c.htm\">"}},
                  "broken: 4\n  a.htm\n    index.htm:1  a.htm\n"
                  "  after-gt.htm\n    index.htm:2  after-gt.htm\n  b.htm\n    index.htm:2  b.htm\n"
                  "  c.htm\n    index.htm:3  c.htm\nanchors: 0\nlocal: 0\n"},
        CheckCase{"a legacy reference without \";\" in an attribute",
                  {{"index.htm", "<a href=\"a&amp.htm\"><a href=\"b&amp\"><a href=\"c&ampx.htm\">"
                                 "<a href=\"d&amp=e.htm\"><img src=\"f&AMP;g&lt.png\">"
                                 "<a href=\"h&amp;amp.htm\">"}},
                  "broken: 6\n  a&.htm\n    index.htm:1  a&.htm\n  b&\n    index.htm:1  b&\n"
                  "  c&ampx.htm\n    index.htm:1  c&ampx.htm\n"
                  "  d&amp=e.htm\n    index.htm:1  d&amp=e.htm\n"
                  "  f&g<.png\n    index.htm:1  f&g<.png\n"
                  "  h&amp.htm\n    index.htm:1  h&amp.htm\nanchors: 0\nlocal: 0\n"},
        CheckCase{
            "SVG documents opened by a page are read; one shown as an image is not",
            {{"index.htm", "<object data=\"o.svg\"></object><embed src=\"e.svg\">"
                           "<iframe src=\"f.svg\"></iframe><a href=\"a.svg\"></a>\n"
                           "<img src=\"i.svg\"><p style=\"background:url(c.svg)\"></p>"
                           "<svg><use href=\"o.svg#r\"/><use xlink:href=\"o.svg#no\"/>"
                           "<image href=\"i.svg#no\"/></svg>"},
             {"o.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" "
                       "xmlns:xlink=\"http://www.w3.org/1999/xlink\"><image href=\"o.png\"/><rect "
                       "id=\"r\"/></svg>"},
             {"e.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" "
                       "xmlns:xlink=\"http://www.w3.org/1999/xlink\"><style>r{fill:url(e.png)}</"
                       "style></svg>"},
             {"f.svg",
              "<svg xmlns=\"http://www.w3.org/2000/svg\" "
              "xmlns:xlink=\"http://www.w3.org/1999/xlink\"><a xlink:href=\"f.htm\"></a></svg>"},
             {"a.svg",
              "<svg xmlns=\"http://www.w3.org/2000/svg\" "
              "xmlns:xlink=\"http://www.w3.org/1999/xlink\"><image xlink:href=\"a.png\"/></svg>"},
             {"i.svg",
              "<svg xmlns=\"http://www.w3.org/2000/svg\" "
              "xmlns:xlink=\"http://www.w3.org/1999/xlink\"><image href=\"i.png\"/></svg>"},
             {"c.svg",
              "<svg xmlns=\"http://www.w3.org/2000/svg\" "
              "xmlns:xlink=\"http://www.w3.org/1999/xlink\"><image href=\"c.png\"/></svg>"}},
            "broken: 4\n  a.png\n    a.svg:1  a.png\n  e.png\n    e.svg:1  e.png\n"
            "  f.htm\n    f.svg:1  f.htm\n  o.png\n    o.svg:1  o.png\n"
            "anchors: 1\n  o.svg#no\n    index.htm:2  o.svg#no\nlocal: 0\n"},
        CheckCase{"an iframe's srcdoc is a document: the page's base, or its own",
                  {{"index.htm", "<base href=\"sub/\"><iframe srcdoc=\"<a href=&quot;in.htm&quot;>"
                                 "<img src='in.png'>\"></iframe>\n<iframe srcdoc='<base "
                                 "href=\"other/\"><a href=\"own.htm\"></a>'></iframe>"}},
                  "broken: 3\n  sub/in.htm\n    index.htm:1  in.htm\n"
                  "  sub/in.png\n    index.htm:1  in.png\n"
                  "  sub/other/own.htm\n    index.htm:2  own.htm\nanchors: 0\nlocal: 0\n"},
        CheckCase{"every name of the HTML table, in attributes, style attributes and srcdoc",
                  {{"index.htm", "<a href=\"a&lpar;1&rpar;.htm\"></a><a href=\"p.htm&num;frag\">"
                                 "<a href=\"p.htm#&lpar;i&rpar;\"><a href=\"p.htm&num;gone\">\n"
                                 "<img src=\"b&sol;c&period;png\"><p style=\"background:url("
                                 "d&sol;e.png)\"><iframe srcdoc=\"<a href=&quot;f&lpar;&rpar;.htm"
                                 "&quot;>\"></iframe><a href=\"&notit;&notin;.htm\">"},
                   {"a(1).htm", ""},
                   {"p.htm", "<p id=\"frag\"><p id=\"&lpar;i&rpar;\">"}},
                  "broken: 4\n  &notit;\xE2\x88\x89.htm\n    index.htm:2  &notit;\xE2\x88\x89.htm\n"
                  "  b/c.png\n    index.htm:2  b/c.png\n  d/e.png\n    index.htm:2  d/e.png\n"
                  "  f().htm\n    index.htm:2  f().htm\n"
                  "anchors: 1\n  p.htm#gone\n    index.htm:1  p.htm#gone\nlocal: 0\n"},
        CheckCase{
            "comments end as a browser ends them: \"<!-->\", \"<!--->\", \"--!>\"",
            {{"index.htm", "<p><!--><a href=\"a.htm\"><!---><a href=\"b.htm\">\n"
                           "<!-- <a href=\"in.htm\"> --!><a href=\"c.htm\"><!---->"
                           "<a href=\"d.htm\"><!-- <a href=\"in2.htm\"> ---><a href=\"e.htm\">"}},
            "broken: 5\n  a.htm\n    index.htm:1  a.htm\n  b.htm\n    index.htm:1  b.htm\n"
            "  c.htm\n    index.htm:2  c.htm\n  d.htm\n    index.htm:2  d.htm\n"
            "  e.htm\n    index.htm:2  e.htm\nanchors: 0\nlocal: 0\n"},
        CheckCase{
            "a \"/\" that closes nothing parts attributes, as a space does",
            {{"index.htm", "<a/href=\"a.htm\"><img src=\"b.png\"/alt=\"x\"><a href=c.htm/>\n"
                           "<img/src=\"d.png\"/><a title=\"t\"/href=\"e.htm\"><a href= /f.htm>"}},
            "broken: 6\n  a.htm\n    index.htm:1  a.htm\n  b.png\n    index.htm:1  b.png\n"
            "  c.htm/\n    index.htm:1  c.htm/\n  d.png\n    index.htm:2  d.png\n"
            "  e.htm\n    index.htm:2  e.htm\n  f.htm\n    index.htm:2  /f.htm\n"
            "anchors: 0\nlocal: 0\n"},
        CheckCase{"references that work only on this machine",
                  {{"index.htm", "<a href=\"../outside.html\"></a><a href=\"C:\\site\\page.html\">"
                                 "</a><a href=\"/../../../../../../../../../zz/passwd\"></a>"}},
                  "broken: 0\nanchors: 0\nlocal: 3\n  PARENT/outside.html\n"
                  "    index.htm:1  ../outside.html\n  /zz/passwd\n"
                  "    index.htm:1  /../../../../../../../../../zz/passwd\n"
                  "  C:\\site\\page.html\n    index.htm:1  C:\\site\\page.html\n"}));

} // namespace

namespace {

// A page a browser reads as XML is read to its first error, where the browser stops, and is
// listed as unreadable with the line of the error; a "/>" closes any element there.
TEST(CheckCases, AnXmlPageEndsAtItsFirstError) {
    TempSite site("XmlPage");
    site.Write("index.htm", "<a href=\"p.xhtml\"></a>");
    site.Write("p.xhtml",
               "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><script src=\"s.js\"/>"
               "</head><body>\n<a href=\"before.htm\">a</a>\n<p>&nbsp;</p>"
               "<a href=\"after.htm\">b</a></body></html>");
    std::ostringstream out, err;
    runScan({"--check", "--quiet", "--report", "broken,unreadable", site.Path("index.htm")}, out,
            err);
    // That after.htm is absent shows that reading stopped at the error, while what was found
    // before it is kept.
    EXPECT_EQ(out.str(), "broken: 2\n  before.htm\n    p.xhtml:2  before.htm\n"
                         "  s.js\n    p.xhtml:1  s.js\nunreadable: 1\n"
                         "  p.xhtml  (not well-formed XML at line 3: Entity 'nbsp' not defined; a "
                         "browser reads no further)\n");
    // HTML's names where the DOCTYPE names an XHTML DTD, as a browser supplies them, and the
    // entities a page declares; no entity from outside the page. (The orphan p.xhtml is read
    // too.)
    site.Write("q.xhtml", "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" \"x.dtd\">"
                          "<html xmlns=\"http://www.w3.org/1999/xhtml\"><p>&nbsp;&own;</p>"
                          "<a href=\"q.htm\">q</a></html>");
    // The entity is declared in the page itself, so this page is well-formed and its link to r.htm
    // must be reported.
    site.Write("r.xhtml", "<!DOCTYPE html [<!ENTITY own \"mine\">]>"
                          "<html xmlns=\"http://www.w3.org/1999/xhtml\"><p>&own;</p>"
                          "<a href=\"r.htm\">r</a></html>");
    // XML forbids a reference to an external entity in an attribute value, so the page fails at
    // its link and nothing from the named file can appear in the report.
    site.Write("s.xhtml",
               "<!DOCTYPE html [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
               "<html xmlns=\"http://www.w3.org/1999/xhtml\"><a href=\"&x;\">s</a></html>");
    // The new start page no longer links to p.xhtml. It stays in the unreadable list, but its
    // before.htm and s.js leave the broken list, since nothing in use asks for them.
    site.Write("index.htm",
               "<a href=\"q.xhtml\"></a><a href=\"r.xhtml\"></a><a href=\"s.xhtml\"></a>");
    // A fresh stream is needed, as out still holds the first report.
    std::ostringstream entities;
    runScan({"--check", "--quiet", "--report", "broken,unreadable", site.Path("index.htm")},
            entities, err);
    // The error in q.xhtml names "own" and not "nbsp", which shows that the DOCTYPE supplied the
    // latter. Its link to q.htm follows the error and is not listed.
    EXPECT_EQ(entities.str(),
              "broken: 1\n  r.htm\n    r.xhtml:1  r.htm\nunreadable: 3\n"
              "  p.xhtml  (not well-formed XML at line 3: Entity 'nbsp' not defined; a browser "
              "reads no further)\n"
              "  q.xhtml  (not well-formed XML at line 1: Entity 'own' not defined; a browser "
              "reads no further)\n"
              "  s.xhtml  (not well-formed XML at line 1: Attribute references external entity "
              "'x'; a browser reads no further)\n");
}

// A self-closed <iframe/>, <script/>, <textarea/> or <title/> hides the page up to its end
// tag in a browser: a warning per tag, page and line; what the element's text hides is not
// read, what follows its end tag is.
TEST(CheckCases, MarkupThatHidesThePageIsAWarning) {
    TempSite site("Markup");
    // The links t.htm and i.htm stand inside the text of title and iframe, so they must not be
    // reported, while a.htm follows the iframe's end tag and must be. The "/>" on br and img hides
    // nothing, since these elements have no content, and gives no warning.
    site.Write("index.htm", "<html><head><title/><a href=\"t.htm\"></title></head><body>\n"
                            "<iframe/><a href=\"i.htm\"></iframe><a href=\"a.htm\"></a>\n"
                            "<script src=\"s.js\"/></script><textarea /></textarea><br/>"
                            "<img src=\"s.js\"/>");
    // With this file present neither the script nor the image is broken, which leaves a.htm as the
    // one broken target.
    site.Write("s.js", "");
    std::ostringstream out, err;
    // This run is not quiet, yet out must hold the report and nothing else.
    EXPECT_EQ(runScan({"--check", "--report", "broken,markup", site.Path("index.htm")}, out, err),
              1);
    EXPECT_EQ(out.str(), "broken: 1\n  a.htm\n    index.htm:2  a.htm\nmarkup: 1\n  index.htm\n"
                         "    index.htm:1  <title/>\n    index.htm:2  <iframe/>\n"
                         "    index.htm:3  <script/>\n    index.htm:3  <textarea/>\n");
    std::ostringstream byDefault;
    runScan({"--check", site.Path("index.htm")}, byDefault, err);
    // Without --report the markup section is left out and has to be asked for by name. The search
    // is case-sensitive and covers the whole output, so a lower-case "markup" in a printed path
    // would also make it fail.
    EXPECT_EQ(byDefault.str().find("markup"), std::string::npos);
}

} // namespace

namespace {

// An iframe that has a srcdoc shows that document and never asks for its src, in either
// order, with an empty or no value: its src is neither broken nor keeps a file from being an
// orphan. A frame has no srcdoc; in a page's body it is no element at all.
TEST(CheckCases, AnIframeThatShowsItsSrcdocNeverAsksForItsSrc) {
    TempSite site("Srcdoc");
    // The first iframe has srcdoc before src, the second has them the other way round and no
    // value. The third pairs an empty srcdoc with an empty src, which must not be reported as an
    // empty source. The missing files missing.htm and frame.htm must not be reported either, the
    // latter because a frame in a body is ignored. Only shown.htm, found inside a srcdoc, is
    // really asked for.
    site.Write("index.htm",
               "<iframe srcdoc=\"<a href='shown.htm'>\" src=\"never.htm\"></iframe>\n"
               "<iframe src=\"never2.htm\" srcdoc></iframe><iframe srcdoc=\"\" src=\"\">"
               "</iframe><iframe src=\"missing.htm\" srcdoc=''></iframe>"
               "<frame src=\"frame.htm\" srcdoc>");
    // Nothing links to this page, so the first run lists it as an orphan with its size; a change
    // to this text changes the 51 bytes expected below.
    site.Write("frames.htm", "<frameset><frame src=\"frame.htm\" srcdoc></frameset>");
    // These two files exist, so following a src by mistake would not show up as broken. It would
    // show up as a file missing from the orphan list.
    site.Write("never.htm", "");
    site.Write("never2.htm", "");
    std::ostringstream out, err;
    runScan({"--check", "--quiet", "--report", "broken,orphans", site.Path("index.htm")}, out, err);
    // The orphan frames.htm refers to a missing frame.htm, yet that is not in the broken list:
    // what an orphan asks for is not reported there.
    EXPECT_EQ(out.str(), "broken: 1\n  shown.htm\n    index.htm:1  shown.htm\n"
                         "orphans: 3\n  frames.htm  51 bytes\n  never.htm  0 bytes\n"
                         "  never2.htm  0 bytes\n");
    // Started from the frameset page itself, the same frame does load its src, and the srcdoc on
    // it changes nothing.
    std::ostringstream frames;
    runScan({"--check", "--quiet", "--report", "broken", site.Path("frames.htm")}, frames, err);
    EXPECT_EQ(frames.str(), "broken: 1\n  frame.htm\n    frames.htm:1  frame.htm\n");
}

} // namespace

namespace {

// A file reached only through a symbolic link is in use: deleting it breaks the link. So it
// is when the link lies below a hidden folder, which the walk for orphans never enters.
TEST(CheckCases, TheTargetOfALinkedFileIsNoOrphan) {
    TempSite site("Symlink");
    site.Write("index.htm", "<a href=\"alias.htm\"></a><img src=\".hidden/pic.gif\">");
    // The missing link in this page proves that it is read through the alias and not just noted as
    // existing.
    site.Write("real.htm", "<a href=\"from-real.htm\"></a>");
    site.Write("unused.htm", "");
    site.Write("pic.gif", "GIF89a");
    // A relative link target is resolved from the folder of the link, so "real.htm" means the file
    // beside alias.htm, wherever the temporary site lies. The call throws if the link cannot be
    // made, which fails the test.
    std::filesystem::create_symlink("real.htm", site.Path("alias.htm"));
    // The folder has to exist before a link can be made in it.
    std::filesystem::create_directory(site.Path(".hidden"));
    // Seen from inside .hidden, "../pic.gif" is the picture in the site root.
    std::filesystem::create_symlink("../pic.gif", site.Path(".hidden/pic.gif"));
    std::ostringstream out, err;
    runScan({"--check", "--quiet", "--report", "broken,orphans", site.Path("index.htm")}, out, err);
    // The broken link is reported under alias.htm, the name by which the page was reached, not
    // under real.htm. Neither real.htm nor pic.gif may be listed as an orphan; unused.htm shows
    // that the orphan search did run.
    EXPECT_EQ(out.str(), "broken: 1\n  from-real.htm\n    alias.htm:1  from-real.htm\n"
                         "orphans: 1\n  unused.htm  0 bytes\n");
}

} // namespace

namespace {

// Every reference has the line and column (in bytes, of its tag) where it stands, on a page of
// one long line as on a page whose lines end in a lone CR or in CR LF, and the CI formats and
// JSON carry both.
TEST(CheckCases, LineAndColumnOfEveryReference) {
    TempSite site("Columns");
    site.Write("index.htm", "<a href=\"a.htm\"></a> <img src=\"b.png\">\r<a\n href=\"c.htm\">\r\n"
                            "<p style=\"background:url(d.png)\"><style>b{background:url(e.png)}"
                            "\r\nc{background:url(f.png)}</style><a href=\"css.css\">");
    // The sheet exists and so is not broken itself; it is there for the reference on its second
    // line.
    site.Write("css.css", "x{}\n  y{background:url(g.png)}");
    std::ostringstream json, github, sarif, err;
    runScan(
        {"--check", "--quiet", "--format", "json", "--report", "broken", site.Path("index.htm")},
        json, err);
    std::string got;
    // Cuts the text from each "line" up to the "ref" that follows it, which leaves the line and
    // column. The ++at steps past the start of the match; without it the same place would be found
    // again and the loop would not end.
    for (size_t at = 0; (at = json.str().find("\"line\": ", at)) != std::string::npos; ++at)
        got += json.str().substr(at, json.str().find(", \"ref\"", at) - at) + "\n";
    EXPECT_EQ(got, "\"line\": 1, \"column\": 1\n\"line\": 1, \"column\": 22\n"
                   "\"line\": 2, \"column\": 1\n\"line\": 4, \"column\": 1\n"
                   "\"line\": 4, \"column\": 54\n\"line\": 5, \"column\": 14\n"
                   "\"line\": 2, \"column\": 16\n");
    runScan(
        {"--check", "--quiet", "--format", "github", "--report", "broken", site.Path("index.htm")},
        github, err);
    EXPECT_NE(github.str().find("/index.htm,line=5,col=14,"), std::string::npos) << github.str();
    runScan(
        {"--check", "--quiet", "--format", "sarif", "--report", "broken", site.Path("index.htm")},
        sarif, err);
    EXPECT_NE(sarif.str().find("\"region\": {\"startLine\": 4, \"startColumn\": 54}"),
              std::string::npos)
        << sarif.str();
}

} // namespace

namespace {

// Stores text as a page in UTF-16 with its byte order mark first. Each code unit gives two bytes,
// so U+00E9 becomes E9 00 in little-endian order and 00 E9 in big-endian order. A character
// outside the Basic Multilingual Plane already is two units in the input and gives four bytes.
// Bytes are appended one at a time, so the zero bytes are kept.
std::string Utf16(std::u16string_view text, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t u : text) {
        char hi = char(u >> 8), lo = char(u & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
    return out;
}

// On a UTF-16 page a column counts the stored bytes before it in its line, two for each code
// unit (four for a character outside the Basic Multilingual Plane), and the byte order mark's
// two on the first line, as a UTF-8 page's mark counts its three; a CR LF ends one line.
TEST(CheckCases, ColumnsOfAUtf16PageCountItsStoredBytes) {
    TempSite site("Utf16Columns");
    site.Write("index.htm", Utf16(u"<p>\r\n\u00e9\U0001F600<a href=\"a.htm\"></a><style>\u00e9"
                                  u"{background:url(b.png)}\r\nx{background:url(c.png)}</style>"
                                  u"\r</html><img src=\"d.png\"><a href=\"be.htm\">",
                                  false));
    // This page exists, so the link to it is not broken; it is read in the other byte order, and
    // e.htm is missing.
    site.Write("be.htm", Utf16(u"<a href=\"e.htm\">", true));
    std::ostringstream json, err;
    runScan(
        {"--check", "--quiet", "--format", "json", "--report", "broken", site.Path("index.htm")},
        json, err);
    std::string got;
    // The cut begins at "page" here, as the places come from two files and the line and column
    // alone would not tell them apart.
    for (size_t at = 0; (at = json.str().find("\"page\": ", at)) != std::string::npos; ++at)
        got += json.str().substr(at, json.str().find(", \"ref\"", at) - at) + "\n";
    EXPECT_EQ(got, "\"page\": \"index.htm\", \"line\": 2, \"column\": 7\n"
                   "\"page\": \"index.htm\", \"line\": 2, \"column\": 87\n"
                   "\"page\": \"index.htm\", \"line\": 3, \"column\": 27\n"
                   "\"page\": \"index.htm\", \"line\": 4, \"column\": 15\n"
                   "\"page\": \"be.htm\", \"line\": 1, \"column\": 3\n");
}

} // namespace
