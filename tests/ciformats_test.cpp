// The CI formats of the check's reports on a result built by hand, for the findings a fixture
// site cannot give on every machine (a page that cannot be read to its end). Their syntax is
// read back by the consumers' own tools in ci_formats_test.py.

#include "cli/githubreport.h"
#include "cli/junitreport.h"
#include "cli/sarifreport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

SiteCheck UnreadableAndBroken() {
    SiteCheck c;
    c.pages = {"/site/index.htm", "/site/bad.htm"};
    c.unreadable["/site/bad.htm"] = "Input/output error";
    c.broken["/site/gone.htm"] = {{"/site/index.htm", 3, "gone.htm"}};
    return c;
}

TEST(CiFormats, AnUnreadablePageIsAFindingAboutTheWholeFile) {
    SiteCheck c = UnreadableAndBroken();
    ReportSet reports{"broken", "unreadable"};
    std::ostringstream sarif, junit, github;
    // The three writers get the same result, root and sets, so their outputs can be compared.
    // Messages name pages below the root "/site/" (bad.htm), while file locations are relative to
    // the base "/" (site/bad.htm).
    WriteCheckSarif(c, "/site/", reports, {"unreadable"}, "/", sarif);
    WriteCheckJunit(c, "/site/", reports, {"unreadable"}, "/", junit);
    WriteCheckGithub(c, "/site/", reports, {"unreadable"}, "/", github);

    // The level is error because unreadable is in the failing set. The location has no region, as
    // the finding has no line. ruleIndex is a position in the rules the log declares, so
    // reordering those rules changes the 6.
    EXPECT_NE(
        sarif.str().find("{\"ruleId\": \"unreadable\", \"ruleIndex\": 6, \"level\": \"error\", "
                         "\"message\": {\"text\": \"unreadable: bad.htm could not be read to "
                         "its end (Input/output error); what it refers to is not known\"}, "
                         "\"locations\": [{\"physicalLocation\": {\"artifactLocation\": "
                         "{\"uri\": \"site/bad.htm\"}}}]}"),
        std::string::npos)
        << sarif.str();
    EXPECT_NE(junit.str().find("<testcase classname=\"unreadable\" name=\"bad.htm: unreadable: "
                               "bad.htm could not be read to its end (Input/output error); what "
                               "it refers to is not known\" file=\"site/bad.htm\">\n"
                               "      <failure type=\"unreadable\""),
              std::string::npos)
        << junit.str();
    // The broken link does not fail this run: it is reported, skipped.
    EXPECT_NE(junit.str().find("<testcase classname=\"broken\" name=\"index.htm:3: broken link: "
                               "gone.htm does not exist (written &quot;gone.htm&quot;)\" "
                               "file=\"site/index.htm\" line=\"3\">\n      <skipped message="),
              std::string::npos)
        << junit.str();
    EXPECT_NE(junit.str().find("tests=\"2\" failures=\"1\" errors=\"0\" skipped=\"1\""),
              std::string::npos);
    // The failing set picks ::error or ::warning. In the title the colon is written %3A, since a
    // colon would end the properties; in the message it stays as it is.
    EXPECT_EQ(
        github.str(),
        "::warning file=site/index.htm,line=3,title=tavisk%3A Broken link::broken link: "
        "gone.htm does not exist (written \"gone.htm\")\n"
        "::error file=site/bad.htm,title=tavisk%3A Unreadable page::unreadable: bad.htm "
        "could not be read to its end (Input/output error); what it refers to is not known\n");
}

TEST(CiFormats, JunitReplacesWhatXmlCannotHold) {
    SiteCheck c;
    // The name holds a control byte, a byte that is not UTF-8 and U+FFFE, none of which XML 1.0
    // allows. The literal is cut into pieces because b, c and d are hex digits and would be taken
    // into the escape before them.
    c.orphans.push_back({"/site/a\x01"
                         "b\xff"
                         "c\xEF\xBF\xBE"
                         "d&.png",
                         1,
                         {}});
    std::ostringstream junit;
    WriteCheckJunit(c, "/site/", {"orphans"}, {}, "/", junit);
    // U+FFFD in UTF-8. The three bytes of U+FFFE become one replacement, not three.
    const std::string fffd = "\xEF\xBF\xBD";
    EXPECT_NE(junit.str().find("file=\"site/a" + fffd + "b" + fffd + "c" + fffd + "d&amp;.png\""),
              std::string::npos)
        << junit.str();
}

} // namespace
