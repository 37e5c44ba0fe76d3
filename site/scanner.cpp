// Reading pages and folders into child nodes.

#include "site/scanner.h"

#include "site/disk.h"
#include "site/linkrules.h"
#include "site/node.h"
#include "site/pagetext.h"
#include "site/paths.h"
#include "site/preorder.h"
#include "site/scanstate.h"
#include "site/scanwalk.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <new>

namespace {

bool IsCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Characters that cleaning turns into a space.
bool CleansToSpace(char c) {
    return c == ' ' || c == '=' || c == '"' || c == '\'';
}

} // namespace

std::string CleanLinkText(std::string_view s) {
    // Same result as replacing = " ' by spaces and \ by /, trimming, and cutting at the first
    // space, but without touching more of the copy than the word it keeps.
    size_t begin = 0;
    while (begin < s.size() && (IsCSpace(s[begin]) || CleansToSpace(s[begin])))
        ++begin;
    size_t end = begin;
    while (end < s.size() && !CleansToSpace(s[end]))
        ++end;
    while (end > begin && IsCSpace(s[end - 1]))
        --end;
    std::string word(s.substr(begin, end - begin));
    std::replace(word.begin(), word.end(), '\\', '/');
    return word;
}

std::string RootReference(const std::string& strStartFile) {
    size_t slash = strStartFile.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return strStartFile;
    return strStartFile.substr(slash + 1);
}

int ScanSite() {
    ScanState& scan = TheScanState();
    scan.m_nScanned = 0;
    scan.DestroyTree();
    std::string reference = RootReference(scan.m_strStartFile);
    if (!scan.TakeLink(1))
        return 0;
    disk::CacheScope cache;
    ScanWalk walk(scan.m_bShortestPaths ? ScanOrder::ShortestPaths : ScanOrder::DepthFirst);
    tre* root = new tre(&scan.m_pRoot, reference.c_str(), scan.m_strRoot.c_str(), 0);
    scan.m_index.Start(root);
    root->m_bScanned = true;
    scan.m_index.Accept(root);
    if (root->m_nKind == KIND_FOLDER) {
        root->ExploreFolder();
    } else {
        // A missing start file is classified as "other" and would not reach the open; it is
        // told like a page that cannot be opened instead of passing for a complete scan.
        if (!FileExists(root->m_strPath) && scan.m_pScanDlg)
            scan.m_pScanDlg->ShowOpenFailure(kInvalidOpenText, kInvalidOpenCaption,
                                             root->m_strPath);
        root->ReadPage();
    }
    walk.Run();
    if (scan.m_bShortestPaths)
        GiveIdsInPreOrder(*root, scan.m_index);
    return 1;
}

void tre::ReadPage() {
    ScanState& scan = TheScanState();
    if (std::any_of(m_strPath.begin(), m_strPath.end(),
                    [](char c) { return c >= 'A' && c <= 'Z'; })) {
        std::string lower = m_strPath;
        ToLowerAscii(lower);
        scan.m_index.Repath(this, lower);
    }
    if (m_strPath.find("sitemap.html") != std::string::npos)
        return; // our own site map is never read
    if (m_nKind != KIND_HTML)
        return;
    if (!disk::WithinRoot(m_strPath))
        return; // "/../" or a link leads out of the site: shown, never read
    disk::File file;
    if (!file.Open(m_strPath)) {
        if (scan.m_pScanDlg)
            scan.m_pScanDlg->ShowOpenFailure(kInvalidOpenText, kInvalidOpenCaption, m_strPath);
        return;
    }
    ++scan.m_nScanned;
    int64_t length = file.Length();
    m_nSize = int32_t(std::min<int64_t>(length, std::numeric_limits<int32_t>::max()));
    // A page whose text cannot be held is a page without references, and the user is told.
    std::unique_ptr<PageText> text = PageText::Load(file, length);
    file.Close();
    if (!text) {
        if (scan.m_pScanDlg)
            scan.m_pScanDlg->ShowOpenFailure(kNoMemoryText, kInvalidOpenCaption, m_strPath);
        return;
    }
    ExtractLinks(std::move(text));
}

void tre::ExtractLinks(std::unique_ptr<PageText> text) {
    if (ScanWalk* walk = ScanWalk::Active()) {
        walk->PushPage(this, std::move(text));
        return;
    }
    ScanWalk own;
    own.PushPage(this, std::move(text));
    own.Run();
}

void tre::TakeLinkValue(const char* pValue, const char* pEnd, const char* pTextEnd,
                        const LinkRule& rule) {
    // Up to and including the first character of the context end when that is near enough,
    // else the first 5000 characters (fewer where the text ends).
    size_t left = pTextEnd && pValue <= pTextEnd
                      ? std::min(kMaxValueCopy, size_t(pTextEnd - pValue))
                      : strnlen(pValue, kMaxValueCopy);
    size_t length = (pEnd > pValue && size_t(pEnd - pValue) + 1 <= kMaxValueCopy)
                        ? size_t(pEnd - pValue) + 1
                        : left;
    if (!YieldsReference(rule))
        return;
    // The page is searched as written; its references are taken in lower case.
    std::string copy(pValue, length);
    ToLowerAscii(copy);
    AddChild(CleanLinkText(copy));
}

void tre::AddChild(const std::string& strText) {
    ScanState& scan = TheScanState();
    if (!scan.TakeLink(1))
        return;
    if (scan.m_pScanDlg) {
        ScanState::m_strCurLink = strText;
        char digits[16];
        auto [end, ec] = std::to_chars(digits, digits + sizeof digits, scan.m_nLinkCount);
        ScanState::m_strLinkCount.assign(digits, end);
        scan.m_pScanDlg->SetProgress(ScanState::m_strCurLink, ScanState::m_strLinkCount);
    }
    tre* child = new tre(&m_pChild, strText.c_str(), m_strDir.c_str(), m_nLevel + 1);
    scan.m_index.AddNode(this, child);
    if (scan.m_pRoot && scan.m_pRoot->FindByPath(child->m_strPath)) {
        child->m_nKind = KIND_REPEAT;
        return;
    }
    child->m_bScanned = true;
    scan.m_index.Accept(child);
    if (!FileExists(child->m_strPath))
        return;
    if (child->m_nKind == KIND_FOLDER && scan.m_bLookForFile) {
        std::string startFile = child->m_strPath;
        if (startFile.empty() || startFile.back() != '/')
            startFile += '/';
        startFile += scan.m_strStartName;
        if (!FileExists(startFile))
            return;
    }
    ScanWalk::Read(child);
}

void tre::ExploreFolder() {
    std::string folder = m_strPath;
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    if (m_nKind != KIND_FOLDER)
        return;
    if (!disk::WithinRoot(folder))
        return; // a folder outside the site is shown, never listed
    ++TheScanState().m_nScanned;
    std::vector<std::string> names;
    if (!disk::ListFolder(folder, names)) { // the entries read, if any, are still taken up
        ScanReporter* reporter = TheScanState().m_pScanDlg;
        if (reporter)
            reporter->ShowOpenFailure(kListFailedText, kInvalidOpenCaption, folder);
    }
    if (ScanWalk* walk = ScanWalk::Active()) {
        walk->PushFolder(this, std::move(names));
        return;
    }
    ScanWalk own;
    own.PushFolder(this, std::move(names));
    own.Run();
}
