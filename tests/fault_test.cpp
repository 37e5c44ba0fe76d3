// The scan against a disk that fails under it: opens that fail, files that shrink while read,
// listings that break off, entries that vanish or change type between listing and use.

#include "site/disk.h"
#include "site/node.h"
#include "site/scanstate.h"
#include "tests/support/recorder.h"
#include "tests/support/tempsite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>

namespace {

using Rows = std::vector<std::string>;

std::string NoTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The real file system with faults injected per on-disk path.
class FaultFs : public disk::FileSystem {
public:
    struct Shrink {
        size_t bytes; // delivered before the file "ends"
        bool error;   // then -1 (a read error) instead of 0 (the end)
    };
    std::set<std::string> failOpen;        // OpenRead fails: gone between listing and open
    std::map<std::string, Shrink> shrink;  // reads deliver fewer bytes than Describe said
    std::map<std::string, size_t> listCut; // the listing fails after this many entries
    std::vector<std::string> delivered;    // names handed out by the last cut listing

    bool List(const std::string& path, std::vector<disk::RawEntry>& out) override {
        auto cut = listCut.find(NoTrailingSlash(path));
        if (cut == listCut.end())
            return FileSystem::List(path, out);
        std::vector<disk::RawEntry> all;
        FileSystem::List(path, all);
        delivered.clear();
        for (size_t i = 0; i < std::min(cut->second, all.size()); ++i) {
            delivered.push_back(all[i].name);
            out.push_back(all[i]);
        }
        return false;
    }

    int OpenRead(const std::string& path) override {
        if (failOpen.count(path)) {
            errno = ENOENT;
            return -1;
        }
        int fd = FileSystem::OpenRead(path);
        auto s = shrink.find(path);
        if (fd >= 0 && s != shrink.end())
            m_left[fd] = s->second;
        return fd;
    }

    long Read(int fd, char* buf, size_t n) override {
        auto left = m_left.find(fd);
        if (left == m_left.end())
            return FileSystem::Read(fd, buf, n);
        if (left->second.bytes == 0)
            return left->second.error ? -1 : 0;
        long got = FileSystem::Read(fd, buf, std::min(n, left->second.bytes));
        if (got > 0)
            left->second.bytes -= size_t(got);
        return got;
    }

    void Close(int fd) override {
        m_left.erase(fd);
        FileSystem::Close(fd);
    }

private:
    std::map<int, Shrink> m_left;
};

// Installs a file system for the scope; the real one is back even when an assertion fails.
class UseFileSystem {
public:
    explicit UseFileSystem(disk::FileSystem& fs) { disk::SetFileSystem(&fs); }
    ~UseFileSystem() { disk::SetFileSystem(nullptr); }
    UseFileSystem(const UseFileSystem&) = delete;
    UseFileSystem& operator=(const UseFileSystem&) = delete;
};

const tre* FindNode(const std::string& path) {
    for (const tre* n : TreeNodes())
        if (n->m_strPath == path && n->m_nKind != KIND_REPEAT)
            return n;
    return nullptr;
}

// --- pages that cannot be opened -------------------------------------------------------------

// The page is there by every test the scan makes before the open, and the open fails: a file
// deleted between listing and open, or one that cannot be opened at all.
struct OpenCase {
    const char* what;
    int lookForFile;
    std::string start; // relative to the root; "" scans the root folder itself
    Rows rows;
};

void PrintTo(const OpenCase& c, std::ostream* os) {
    *os << c.what;
}

class FailedOpen : public ::testing::TestWithParam<OpenCase> {};

TEST_P(FailedOpen, IsReportedAndTheScanGoesOn) {
    const OpenCase& c = GetParam();
    TempSite site;
    site.Write("index.htm", "<a href=\"gone.htm\"><a href=\"ok.htm\">");
    site.Write("gone.htm", "<a href=\"behind.htm\">");
    site.Write("ok.htm", "<a href=\"next.htm\">");
    site.Write("next.htm", "");
    site.Write("behind.htm", "");
    FaultFs fs;
    fs.failOpen.insert(site.Path("gone.htm"));
    RecordingReporter rec;
    {
        UseFileSystem use(fs);
        ReporterScope reporting(TheScanState(), rec);
        ScanRequest request{site.Path(c.start), site.Root(), c.lookForFile, 10000, "index.htm"};
        ASSERT_EQ(RunScan(request), 1);
    }
    EXPECT_EQ(TreeRows(), c.rows);
    EXPECT_EQ(rec.failures, Rows{"Invalid Open|filer|" + site.LowerRoot() + "gone.htm"});
    const tre* gone = FindNode(site.LowerRoot() + "gone.htm");
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(gone->m_nSize, 0);
    EXPECT_EQ(gone->m_pChild, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Fault, FailedOpen,
    ::testing::Values(OpenCase{"referenced from a page",
                               1,
                               "index.htm",
                               {"0 1 1 ~/index.htm", "1 1 1 ~/gone.htm", "1 1 1 ~/ok.htm",
                                "2 1 1 ~/next.htm"}},
                      OpenCase{"listed in an explored folder",
                               0,
                               "",
                               {"0 6 1 ~/", "1 1 1 ~/behind.htm", "1 1 1 ~/gone.htm",
                                "1 1 1 ~/index.htm", "2 3 0 ~/gone.htm", "2 1 1 ~/ok.htm",
                                "3 1 1 ~/next.htm", "1 3 0 ~/next.htm", "1 3 0 ~/ok.htm"}}));

// The start page itself cannot be opened: the root stays, alone.
TEST(Fault, TheStartPageCannotBeOpened) {
    TempSite site;
    site.Write("index.htm", "<a href=\"a.htm\">");
    site.Write("a.htm", "");
    FaultFs fs;
    fs.failOpen.insert(site.Path("index.htm"));
    RecordingReporter rec;
    {
        UseFileSystem use(fs);
        ReporterScope reporting(TheScanState(), rec);
        ASSERT_EQ(RunScan(site, "index.htm"), 1);
    }
    EXPECT_EQ(TreeRows(), Rows{"0 1 1 ~/index.htm"});
    EXPECT_EQ(rec.failures, Rows{"Invalid Open|filer|" + site.LowerRoot() + "index.htm"});
    EXPECT_EQ(TheScanState().m_pRoot->m_nSize, 0);
    EXPECT_EQ(TheScanState().m_nScanned, 0);
}

// --- pages that shrink while read ------------------------------------------------------------

struct ShrinkCase {
    const char* what;
    size_t bytes; // delivered of the page
    bool error;
    Rows children;
};

void PrintTo(const ShrinkCase& c, std::ostream* os) {
    *os << c.what;
}

class ShortRead : public ::testing::TestWithParam<ShrinkCase> {};

const std::string kShrinking = "<a href=\"first.htm\">" + std::string(3000, ' ') +
                               "<a href=\"second.htm\">" + std::string(100, 'x');
const size_t kSecondEnd = kShrinking.find("second.htm\">") + 11; // at its closing '>'

TEST_P(ShortRead, GivesThePageTheTextThatWasRead) {
    const ShrinkCase& c = GetParam();
    TempSite site;
    site.Write("index.htm", "<a href=\"page.htm\"><a href=\"after.htm\">");
    site.Write("page.htm", kShrinking);
    FaultFs fs;
    fs.shrink[site.Path("page.htm")] = {c.bytes, c.error};
    {
        UseFileSystem use(fs);
        ASSERT_EQ(RunScan(site, "index.htm"), 1);
    }
    const tre* page = TheScanState().m_pRoot->m_pChild;
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->m_nSize, int32_t(kShrinking.size())) << "the size Describe gave";
    EXPECT_EQ(ChildLinks(page), c.children);
    ASSERT_NE(page->m_pNext, nullptr) << "the scan goes on after the short page";
    EXPECT_EQ(page->m_pNext->m_strLink, "after.htm");
}

INSTANTIATE_TEST_SUITE_P(
    Fault, ShortRead,
    ::testing::Values(
        ShrinkCase{"nothing read", 0, false, {}},
        ShrinkCase{"nothing read, then an error", 0, true, {}},
        ShrinkCase{"cut between the references", 1000, false, {"first.htm"}},
        ShrinkCase{"cut just before the second's end", kSecondEnd, false, {"first.htm"}},
        ShrinkCase{"cut just after the second's end, then an error",
                   kSecondEnd + 1,
                   true,
                   {"first.htm", "second.htm"}},
        ShrinkCase{"whole page", kShrinking.size(), false, {"first.htm", "second.htm"}}));

// --- listings that break off -----------------------------------------------------------------

TEST(Fault, AListingThatFailsHalfWayGivesTheEntriesRead) {
    TempSite site;
    std::vector<std::string> all;
    for (int i = 0; i < 10; ++i) {
        all.push_back("p" + std::to_string(i) + ".htm");
        site.Write("sub/" + all.back(), "");
    }
    site.Write("index.htm", "<a href=\"sub/\"><a href=\"after.htm\">");
    for (size_t cut : {size_t(0), size_t(4), size_t(9)}) {
        FaultFs fs;
        fs.listCut[site.Path("sub")] = cut;
        RecordingReporter rec;
        {
            UseFileSystem use(fs);
            ReporterScope reporting(TheScanState(), rec);
            ASSERT_EQ(RunScan(site, "index.htm", 0), 1);
        }
        EXPECT_EQ(rec.failures, Rows{"Cannot list the folder|filer|" + site.LowerRoot() + "sub/"});
        ASSERT_EQ(fs.delivered.size(), cut);
        std::vector<std::string> want = fs.delivered;
        std::sort(want.begin(), want.end(), disk::ListingLess);
        const tre* sub = TheScanState().m_pRoot->m_pChild;
        ASSERT_NE(sub, nullptr);
        EXPECT_EQ(sub->m_nKind, KIND_FOLDER);
        EXPECT_EQ(ChildLinks(sub), want) << "cut after " << cut;
        ASSERT_NE(sub->m_pNext, nullptr);
        EXPECT_EQ(sub->m_pNext->m_strLink, "after.htm");
    }
}

// Listed as a folder by its parent, but gone or turned into a file when it is listed itself.
TEST(Fault, AFolderThatCannotBeListedHasNoChildren) {
    TempSite site;
    site.Write("index.htm", "<a href=\"sub/\"><a href=\"after.htm\">");
    site.Write("sub/index.htm", "<a href=\"inner.htm\">");
    site.Write("sub/inner.htm", "");
    site.Write("after.htm", "");
    for (int policy : {0, 1}) {
        FaultFs fs;
        fs.listCut[site.Path("sub")] = 0;
        RecordingReporter rec;
        {
            UseFileSystem use(fs);
            ReporterScope reporting(TheScanState(), rec);
            ASSERT_EQ(RunScan(site, "index.htm", policy), 1);
        }
        Rows want{"0 1 1 ~/index.htm", "1 6 1 ~/sub/", "1 1 1 ~/after.htm"};
        EXPECT_EQ(TreeRows(), want) << "policy " << policy;
        EXPECT_EQ(rec.failures, Rows{"Cannot list the folder|filer|" + site.LowerRoot() + "sub/"})
            << "policy " << policy;
    }
}

} // namespace
