// Where references lead, as a browser resolves them, for the site checks.

#include "check/browsertarget.h"

#include <gtest/gtest.h>

namespace {

// Resolves references as if they stood on one fixed page, /site/docs/page.htm under the root
// /site/, and compares the kind, the place and the decoded fragment with a table. Each row passes
// through one parameterized test; a second test adds the site's own address, so that absolute
// links can turn into local files. The last test checks CleanPath and PercentDecode by themselves,
// so a failure there points at the helper and not at the resolving.
struct ResolveCase {
    const char* ref;
    const char* base;
    RefTarget::Kind kind;
    const char* where; // the local path or the external address
    const char* fragment;
};

class RefResolveTest : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(RefResolveTest, Resolves) {
    const ResolveCase& c = GetParam();
    // The fourth argument is left out, so no address counts as the site's own and absolute http
    // links stay External.
    RefTarget t = BrowserTargetOf("/site/docs/page.htm", {c.ref, 1, c.base}, "/site/");
    EXPECT_EQ(t.kind, c.kind) << c.ref;
    // An External target is compared by its url, the others by their path. For Other the expected
    // text is empty, so a mailto: or javascript: reference must leave the path empty too.
    EXPECT_EQ(t.kind == RefTarget::External ? t.url : t.path,
              c.kind == RefTarget::Other ? "" : c.where)
        << c.ref;
    EXPECT_EQ(t.fragment, c.fragment) << c.ref;
}

// A plain name starts from the page's folder, or from the base if there is one; a leading "/"
// starts from the site root. So "../img/x.png" goes from /site/docs/ up to /site/img/x.png, and
// "z.htm" with base "../other/" gives /site/other/z.htm. The query is dropped and the fragment
// decoded: "b.htm?x=1#part%202" gives b.htm and "part 2". Backslashes act as slashes, tabs and
// newlines vanish, and a bad escape such as "%zz" stays as written.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefResolveTest,
    ::testing::Values(
        ResolveCase{"a.htm", "", RefTarget::Local, "/site/docs/a.htm", ""},
        ResolveCase{"../img/x.png", "", RefTarget::Local, "/site/img/x.png", ""},
        ResolveCase{"/about.htm", "", RefTarget::Local, "/site/about.htm", ""},
        ResolveCase{"b.htm?x=1#part%202", "", RefTarget::Local, "/site/docs/b.htm", "part 2"},
        ResolveCase{"my%20file.htm", "", RefTarget::Local, "/site/docs/my file.htm", ""},
        ResolveCase{"100%zz.htm", "", RefTarget::Local, "/site/docs/100%zz.htm", ""},
        // An escaped "/" is no folder separator: a browser refuses such a file address.
        ResolveCase{"sub%2Fa.htm#x%2Fy", "", RefTarget::Local, "/site/docs/sub%2Fa.htm", "x/y"},
        ResolveCase{"sub%2fa.htm", "/top/", RefTarget::Local, "/site/top/sub%2fa.htm", ""},
        ResolveCase{"sub/", "", RefTarget::Local, "/site/docs/sub/", ""},
        ResolveCase{"..\\img\\X.png", "", RefTarget::Local, "/site/img/X.png", ""},
        ResolveCase{"./sub/../c.htm", "", RefTarget::Local, "/site/docs/c.htm", ""},
        ResolveCase{"pa\tge\n.htm", "", RefTarget::Local, "/site/docs/page.htm", ""},
        ResolveCase{"//cdn.example.org/x.js", "", RefTarget::External, "//cdn.example.org/x.js",
                    ""},
        ResolveCase{"#top", "", RefTarget::InPage, "/site/docs/page.htm", "top"},
        ResolveCase{"", "", RefTarget::Local, "/site/docs/page.htm", ""},
        ResolveCase{"HTTP://Example.org/x", "", RefTarget::External, "HTTP://Example.org/x", ""},
        ResolveCase{"ftp://h/f.zip", "", RefTarget::External, "ftp://h/f.zip", ""},
        ResolveCase{"mailto:me@example.org", "", RefTarget::Other, "", ""},
        ResolveCase{"javascript:void(0)", "", RefTarget::Other, "", ""},
        ResolveCase{"file:///etc/hosts", "", RefTarget::Local, "/etc/hosts", ""},
        ResolveCase{"x.htm", "http://cdn.example.org/lib/", RefTarget::External,
                    "http://cdn.example.org/lib/x.htm", ""},
        ResolveCase{"/y.htm", "http://cdn.example.org/lib/", RefTarget::External,
                    "http://cdn.example.org/y.htm", ""},
        ResolveCase{"z.htm", "../other/", RefTarget::Local, "/site/other/z.htm", ""},
        ResolveCase{"z.htm", "/top/", RefTarget::Local, "/site/top/z.htm", ""}));

// Links to the site's own address lead to its files below the root: scheme and host in any
// case (a default port is no other address), the path prefix exactly; http and https are two
// sites, a scheme-relative link takes the one the page is served by.
TEST(RefResolve, TheSitesOwnAddressIsAFileBelowTheRoot) {
    std::vector<SiteUrl> own(1);
    // The cases below compare against this parsed address, so a failure here ends the test.
    ASSERT_TRUE(ParseSiteUrl("HTTPS://Example.org:443/docs", own[0]));
    // Scheme and host come back in lower case, the default port leaves no trace in the host, and
    // the path gains a closing "/". That slash is what keeps /docsa/ from matching the prefix
    // /docs.
    EXPECT_EQ(own[0].scheme + " " + own[0].host + " " + own[0].path, "https example.org /docs/");
    // For a match, the prefix /docs/ is replaced by the root: /docs/sub/b%20c.htm becomes
    // /site/sub/b c.htm. The path is cleaned before the prefix is compared, so /docs/x/../y.htm is
    // inside and /docs/../c.htm is outside. An absolute link that stays external keeps its
    // spelling, while a relative one shows the resolved address.
    struct {
        const char* ref;
        const char* base;
        const char* where; // the local path, or the address for an external one
        const char* fragment;
    } cases[] = {
        {"https://example.org/docs/a.htm#x", "", "/site/a.htm", "x"},
        {"https://EXAMPLE.org:443/docs/sub/b%20c.htm?q", "", "/site/sub/b c.htm", ""},
        {"https://example.org/docs", "", "/site/", ""},
        {"https://example.org/docs/", "", "/site/", ""},
        {"https://example.org/docs/x/../y.htm", "", "/site/y.htm", ""},
        {"//example.org/docs/s/", "", "/site/s/", ""},
        {"https://user:pw@example.org/docs/u.htm", "", "/site/u.htm", ""},
        {"a.htm", "https://example.org/docs/sub/", "/site/sub/a.htm", ""},
        {"#top", "https://example.org/docs/b.htm", "/site/b.htm", "top"},
        {"http://example.org/docs/a.htm", "", "http://example.org/docs/a.htm", ""},
        {"https://example.org/Docs/a.htm", "", "https://example.org/Docs/a.htm", ""},
        {"https://example.org/docsa/b.htm", "", "https://example.org/docsa/b.htm", ""},
        {"https://example.org/docs/../c.htm", "", "https://example.org/docs/../c.htm", ""},
        {"https://example.org:8443/docs/a.htm", "", "https://example.org:8443/docs/a.htm", ""},
        {"https://www.example.org/docs/a.htm", "", "https://www.example.org/docs/a.htm", ""},
        {"../x.htm", "https://example.org/docs/", "https://example.org/x.htm", ""},
    };
    for (const auto& c : cases) {
        RefTarget t = BrowserTargetOf("/site/docs/page.htm", {c.ref, 1, c.base}, "/site/", own);
        // The first character of the expected place decides the kind, so an external address
        // listed here must begin with its scheme; a "//host" form would be taken for a local path.
        bool local = c.where[0] == '/';
        EXPECT_EQ(t.kind, local ? RefTarget::Local : RefTarget::External) << c.ref;
        EXPECT_EQ(local ? t.path : t.url, c.where) << c.ref;
        EXPECT_EQ(t.fragment, c.fragment) << c.ref;
        // This flag is separate from the kind Local: a file reached through the site's own address
        // must not set it.
        EXPECT_FALSE(t.local) << c.ref;
    }
    SiteUrl bad;
    // Rejected in turn: another scheme, no scheme, an empty host, a query, a fragment and an empty
    // text.
    for (const char* url : {"ftp://example.org/", "example.org/docs/", "https:///docs/",
                            "https://example.org/docs/?q", "https://example.org/#x", ""})
        EXPECT_FALSE(ParseSiteUrl(url, bad)) << url;
}

TEST(RefResolve, CleanPathAndDecode) {
    EXPECT_EQ(CleanPath("/a/./b/../c"), "/a/c");
    // A ".." with nothing left above it is dropped, so the path cannot climb over "/".
    EXPECT_EQ(CleanPath("/../../x"), "/x");
    // A final ".." or "." names a folder, so the result keeps a closing "/".
    EXPECT_EQ(CleanPath("/a/b/.."), "/a/");
    // Paths that need no cleaning come back as they are; names that only begin with dots are
    // names.
    for (const char* clean : {"/", "/a/b", "/a/b/", "/.a/..b/c.", "/a.../b"})
        EXPECT_EQ(CleanPath(clean), clean);
    EXPECT_EQ(CleanPath("//a//b"), "/a/b");
    EXPECT_EQ(CleanPath("/a/."), "/a/");
    EXPECT_EQ(CleanPath("a/b"), "/a/b");
    // %41 becomes "A" and %2f becomes "/"; the last "%" has no digits after it and stays.
    EXPECT_EQ(PercentDecode("%41%2f%"), "A/%");
    // With false, an escaped slash keeps its spelling, including the case of its hex digits, while
    // other escapes are decoded. The path cases above expect the same of "sub%2Fa.htm".
    EXPECT_EQ(PercentDecode("%41%2f%", false), "A%2f%");
}

} // namespace
