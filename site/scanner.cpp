// Reading pages and folders into child nodes.

#include "site/scanner.h"

#include "site/disk.h"
#include "site/linkcursor.h"
#include "site/linkrules.h"
#include "site/node.h"
#include "site/pagetext.h"
#include "site/paths.h"
#include "site/preorder.h"
#include "site/readahead.h"
#include "site/referencelist.h"
#include "site/scanpages.h"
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

std::string_view CleanedWord(std::string_view s) {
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
    return s.substr(begin, end - begin);
}

std::string CleanLinkText(std::string_view s) {
    std::string word(CleanedWord(s));
    std::replace(word.begin(), word.end(), '\\', '/');
    return word;
}

std::string_view ValueCopy(const char* pValue, const char* pEnd, const char* pTextEnd) {
    size_t left = pTextEnd && pValue <= pTextEnd
                      ? std::min(kMaxValueCopy, size_t(pTextEnd - pValue))
                      : strnlen(pValue, kMaxValueCopy);
    size_t length = (pEnd > pValue && size_t(pEnd - pValue) + 1 <= kMaxValueCopy)
                        ? size_t(pEnd - pValue) + 1
                        : left;
    return {pValue, length};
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
    std::string reference = scan.m_strStartReference.empty() ? RootReference(scan.m_strStartFile)
                                                             : scan.m_strStartReference;
    if (!scan.TakeLink(1))
        return 0;
    disk::CacheScope cache;
    ScanPageCache* kept = ActiveScanPages();
    if (kept)
        kept->Begin(scan.m_strRoot);
    ScanWalk walk(scan.m_bShortestPaths ? ScanOrder::ShortestPaths : ScanOrder::DepthFirst);
    walk.StartReadAhead();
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
    if (kept)
        kept->Sweep();
    return 1;
}

namespace {

// How many references of a page the walk can still take up.
size_t ReferencesWanted() {
    // The walk takes up a page's references until the counter passes the limit and then stops
    // at the next one: no more than this many can be reached, however the page goes on.
    const ScanState& scan = TheScanState();
    if (scan.m_nLinkCount > scan.m_nMaxLink)
        return 1;
    return size_t(int64_t(scan.m_nMaxLink) - scan.m_nLinkCount) + 2;
}

} // namespace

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
    bool regular = disk::TypeOf(m_strPath) == disk::EntryType::Regular;
    std::string onDisk = regular ? disk::OnDiskPath(m_strPath) : std::string();
    ReadAhead* ahead = ScanWalk::ActiveReadAhead();
    if (ahead && regular) {
        // Read ahead on a helper thread, as the page was when the helper opened it.
        if (std::unique_ptr<PageRead> read = ahead->Take(onDisk)) {
            ++scan.m_nScanned;
            m_nSize = int32_t(std::min<int64_t>(read->length, std::numeric_limits<int32_t>::max()));
            if (read->kept)
                KeepRead(onDisk, read->id, read->length, read->refs, read->most);
            TakeReferences(std::move(read->refs));
            return;
        }
    }
    if (regular && TakeKeptPage(onDisk))
        return;
    FileIdentity before;
    bool keep = regular && IdentifyForKeeping(onDisk, before);
    disk::File file;
    if (!regular || !file.OpenOnDisk(onDisk)) {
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
    ReferenceList refs;
    size_t wanted = ReferencesWanted();
    LinkCursor cursor(text->Data(), text->Size());
    const char* end = text->Data() ? text->Data() + text->Size() : nullptr;
    size_t handed = 0; // references already handed to the read-ahead
    if (ahead) {
        // The walk goes on to the first page named here as soon as it has this one: a helper
        // may read it while the rest of this page is taken out.
        ExtractReferences(cursor, end, std::min(wanted, ReadAhead::kFirstRefs), refs);
        if (refs.Count() == ReadAhead::kFirstRefs && refs.Count() < wanted) {
            ahead->Follow(refs, m_strDir.str());
            handed = refs.Count();
        }
    }
    ExtractReferences(cursor, end, wanted, refs);
    refs.ShrinkToFit(); // as a helper hands its pages over
    text.reset();
    if (keep)
        KeepRead(onDisk, before, length, refs, wanted);
    if (ahead && refs.Count() > handed)
        ahead->Follow(refs, m_strDir.str());
    TakeReferences(std::move(refs));
}

bool tre::TakeKeptPage(const std::string& onDisk) {
    ScanPageCache* kept = ActiveScanPages();
    int64_t length = 0;
    ReferenceList refs;
    if (!kept || !kept->Find(onDisk, ReferencesWanted(), length, refs))
        return false;
    ++TheScanState().m_nScanned;
    m_nSize = int32_t(std::min<int64_t>(length, std::numeric_limits<int32_t>::max()));
    TakeReferences(std::move(refs));
    return true;
}

void tre::ExtractLinks(std::unique_ptr<PageText> text) {
    ReferenceList refs;
    if (text)
        ExtractReferences(text->Data(), text->Size(), ReferencesWanted(), refs);
    text.reset();
    TakeReferences(std::move(refs));
}

void tre::TakeReferences(ReferenceList refs) {
    if (ScanWalk* walk = ScanWalk::Active()) {
        walk->PushPage(this, std::move(refs));
        return;
    }
    ScanWalk own;
    own.PushPage(this, std::move(refs));
    own.Run();
}

void tre::TakeLinkValue(const char* pValue, const char* pEnd, const char* pTextEnd,
                        const LinkRule& rule) {
    if (!YieldsReference(rule))
        return;
    // The page is searched as written; its references are taken in lower case.
    ReferenceList one;
    one.AddFound(pValue, pEnd, pTextEnd);
    AddChild(std::string(one.At(0)));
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
    // Only a page of the indexed tree asks its index: it is the tree of this scan.
    tre* child = m_bIndexed ? new tre(&m_pChild, strText.c_str(), m_strDir.c_str(), m_nLevel + 1,
                                      scan.m_index)
                            : new tre(&m_pChild, strText.c_str(), m_strDir.c_str(), m_nLevel + 1);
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
    ReferenceList items;
    for (const std::string& name : names)
        items.Add(name);
    names = {};
    if (ReadAhead* ahead = ScanWalk::ActiveReadAhead())
        ahead->Follow(items, m_strDir.str());
    if (ScanWalk* walk = ScanWalk::Active()) {
        walk->PushFolder(this, std::move(items));
        return;
    }
    ScanWalk own;
    own.PushFolder(this, std::move(items));
    own.Run();
}
