// The keyword loop over one page: the input is the text of the start page of a small fixture
// site. Every reference becomes a child, is resolved and classified, and pages and folders of
// the fixture that it names are read in turn.

#include "fuzz/fuzzcheck.h"
#include "site/disk.h"
#include "site/node.h"
#include "site/pagetext.h"
#include "site/paths.h"
#include "site/scanstate.h"

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kLinkLimit = 200;

// The fixture: mixed-case names, a folder with its own start page, one without, and pages
// that refer back up and across, so that repeats and folder walks are reached.
std::string MakeFixture() {
    std::string root = FuzzScratchFolder("extract") + "Site/";
    mkdir(root.c_str(), 0700);
    mkdir((root + "Docs").c_str(), 0700);
    mkdir((root + "Docs/Deep").c_str(), 0700);
    mkdir((root + "pics").c_str(), 0700);
    FuzzWriteFile(root + "index.htm", "<a href=\"about.htm\">about</a>");
    FuzzWriteFile(root + "About.HTM", "<a href=\"docs/\">docs</a> <img src=\"Pics/Logo.GIF\">");
    FuzzWriteFile(root + "Docs/index.htm",
                  "<a href=\"../index.htm\">up</a> <a href=\"Deep/\">d</a>");
    FuzzWriteFile(root + "Docs/Deep/Page.html", "<a href=\"/about.htm#top\">x</a>");
    FuzzWriteFile(root + "Docs/notes.txt", "plain");
    FuzzWriteFile(root + "pics/Logo.GIF", "GIF89a");
    FuzzWriteFile(root + "pics/photo.jpg", "");
    FuzzWriteFile(root + "sitemap.html", "<a href=\"never.htm\">");
    return root;
}

const std::string& FixtureRoot() {
    static const std::string kRoot = MakeFixture();
    return kRoot;
}

bool HasScheme(const std::string& s) {
    size_t at = s.find("://");
    return at != std::string::npos && at > 0;
}

void CheckNode(const tre& n) {
    FUZZ_CHECK(n.m_nKind >= 0 && n.m_nKind < kNodeKindCount);
    if (n.m_strPath == "#") {
        FUZZ_CHECK(n.m_strDir == "#" && n.m_strName == "#");
        FUZZ_CHECK(n.m_nKind == KIND_ANCHOR || n.m_nKind == KIND_REPEAT);
        return;
    }
    FUZZ_CHECK(n.m_nKind != KIND_ANCHOR);
    if (!HasScheme(n.m_strPath))
        FUZZ_CHECK(n.m_strDir.find("//") == std::string::npos);
    const std::string& p = n.m_strPath;
    bool folderDir = !p.empty() && (n.m_strDir == p + "/" || (p.back() == '/' && n.m_strDir == p));
    if (n.m_nKind == KIND_FOLDER)
        FUZZ_CHECK(folderDir);
    else if (n.m_nKind != KIND_REPEAT || !folderDir)
        FUZZ_CHECK(p == n.m_strDir + n.m_strName);
    if (!n.m_bScanned)
        FUZZ_CHECK(n.m_pChild == nullptr);
}

// Pre-order walk: ids consecutive from the root's, each child one level below its parent.
int CheckTree(tre* root) {
    struct Item {
        tre* node;
        int level;
    };
    std::vector<Item> stack{{root, 0}};
    int expectId = root->m_nId;
    int count = 0;
    while (!stack.empty()) {
        Item it = stack.back();
        stack.pop_back();
        FUZZ_CHECK(it.node->m_nId == expectId);
        FUZZ_CHECK(it.node->m_nLevel == it.level);
        CheckNode(*it.node);
        ++expectId;
        ++count;
        std::vector<tre*> kids;
        for (tre* c = it.node->m_pChild; c; c = c->m_pNext)
            kids.push_back(c);
        for (auto k = kids.rbegin(); k != kids.rend(); ++k)
            stack.push_back({*k, it.level + 1});
    }
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& root = FixtureRoot();
    ScanState& scan = TheScanState();
    scan.DestroyTree();
    g_nNextNodeId = 1; // nothing of the last run is left, so ids may start over
    ScanChoice choice;
    choice.startFile = root + "index.htm";
    choice.rootDir = root;
    choice.maxLink = kLinkLimit;
    PrepareScan(scan, choice);

    {
        disk::CacheScope cache;
        FUZZ_CHECK(scan.TakeLink(1));
        tre* node = new tre(&scan.m_pRoot, "index.htm", scan.m_strRoot.c_str(), 0);
        scan.m_index.Start(node);
        node->m_bScanned = true;
        scan.m_index.Accept(node);
        FUZZ_CHECK(node->m_nKind == KIND_HTML);

        // The page as ReadPage leaves it, held in exactly its own bytes: a mapped page has no
        // zero after it, so any read past its end is caught.
        node->ExtractLinks(
            PageText::FromString(std::string(reinterpret_cast<const char*>(data), size)));

        FUZZ_CHECK(scan.m_pRoot == node && node->m_pNext == nullptr);
        int count = CheckTree(node);
        FUZZ_CHECK(count <= kLinkLimit + 1);
    }
    scan.DestroyTree();
    FUZZ_CHECK(scan.m_pRoot == nullptr);
    return 0;
}
