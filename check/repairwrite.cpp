#include "check/filepieces.h"
#include "check/movestub.h"
#include "check/pagereplace.h"
#include "check/repair.h"
#include "check/repairjournal.h"
#include "check/repairrecover.h"
#include "check/repairundo.h"
#include "check/rootlock.h"
#include "check/stopsignals.h"
#include "site/paths.h"
#include "site/sha256.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <unistd.h>

namespace {

// The page as it is now, so that one changed since the plan was made is not overwritten.
// It is compared piece by piece, never read whole beside the text the plan holds.
bool Unchanged(const PageEdits& page, std::string& error) {
    FilePieces file(page.page);
    std::string_view stored = page.stored;
    bool same = true;
    char buf[1 << 16];
    while (size_t got = file.Read(buf, sizeof buf)) {
        same = same && got <= stored.size() && stored.substr(0, got) == std::string_view(buf, got);
        stored.remove_prefix(std::min(got, stored.size()));
    }
    error = file.Error();
    if (error.empty() && (!same || !stored.empty()))
        error = "it changed since it was read";
    return error.empty();
}

// The page's new text as the pieces it is made of: what stays of the old, and each edit's.
TextPieces RewrittenPieces(const PageEdits& page) {
    TextPieces pieces;
    size_t at = 0;
    std::string_view stored = page.stored;
    for (const Edit& e : page.edits) {
        pieces.push_back(stored.substr(at, e.begin - at));
        pieces.emplace_back(e.text);
        at = e.end;
    }
    pieces.push_back(stored.substr(at));
    return pieces;
}

// The hash of the page's new text, summed piece by piece rather than made whole.
std::string RewrittenHash(const PageEdits& page) {
    Sha256 sum;
    for (std::string_view piece : RewrittenPieces(page))
        sum.Add(piece);
    return sum.HexDigest();
}

std::string Moved(const std::string& path, const std::string& from, const std::string& to) {
    if (path == from)
        return to;
    if (path.size() > from.size() && path.compare(0, from.size(), from) == 0 &&
        path[from.size()] == '/')
        return to + path.substr(from.size());
    return path;
}

// One application of a plan: the lock, the handle on the root, the journal and the signals.
class Writer {
public:
    Writer(const RepairPlan& plan, ApplyOutcome& outcome) : m_plan(plan), m_out(outcome) {}
    void Run(const StopReport& report);

private:
    bool Fail(const std::string& what, const std::string& error) {
        m_out.failed = what;
        m_out.error = error.empty() ? "the write failed" : error;
        return false;
    }
    bool Prepare();
    bool MakeFolders();
    bool WritePages(const StopSignals& stop);
    bool Rename();
    void LeaveStub();
    void Finish(bool ok);
    void Undo();
    TempNote Note() {
        return [this](const std::string& folder, const std::string& name) {
            m_log.NoteTemp(folder, name);
        };
    }

    const RepairPlan& m_plan;
    ApplyOutcome& m_out;
    RootLock m_lock;
    BeneathRoot m_root;
    JournalPlan m_journal;
    RepairJournal m_log;
};

// The journal's plan: every page below the root with the hashes of both its texts.
bool Writer::Prepare() {
    std::string error;
    if (m_plan.root.empty())
        return Fail(m_plan.pages.empty() ? m_plan.moveFrom : m_plan.pages.front().page,
                    "the plan names no root folder");
    if (!m_lock.Take(m_plan.root, error))
        return Fail(m_plan.root, error);
    if (!m_root.Open(m_plan.root, error))
        return Fail(m_plan.root, error);
    // A plan made while an earlier repair lay cut short saw a site that is no more.
    std::string said;
    if (RecoverRepair(m_plan.root, said)) {
        m_out.recovered = said;
        return Fail(m_plan.root, said + "; plan the repair again");
    }
    m_journal.root = m_root.Root();
    m_journal.pid = long(::getpid());
    for (const PageEdits& page : m_plan.pages) {
        JournalPage j{m_root.Relative(page.page), Sha256Hex(page.stored), RewrittenHash(page), {}};
        if (j.rel.empty())
            return Fail(page.page, "the page lies outside the root folder");
        for (const Edit& e : page.edits)
            j.edits.push_back({e.begin, page.stored.substr(e.begin, e.end - e.begin), e.text});
        m_journal.pages.push_back(std::move(j));
    }
    if (m_plan.moveFrom.empty())
        return true;
    m_journal.moveFrom = m_root.Relative(m_plan.moveFrom);
    m_journal.moveTo = m_root.Relative(m_plan.moveTo);
    if (m_journal.moveFrom.empty() || m_journal.moveTo.empty())
        return Fail(m_plan.moveFrom, "it lies outside the root folder");
    // NEW's missing folders, outermost first.
    const std::string& to = m_journal.moveTo;
    for (size_t slash = to.find('/'); slash != std::string::npos; slash = to.find('/', slash + 1))
        if (!m_root.Exists(to.substr(0, slash)))
            m_journal.folders.push_back(to.substr(0, slash));
    return true;
}

bool Writer::MakeFolders() {
    for (const std::string& folder : m_journal.folders)
        if (!m_root.MakeFolder(folder))
            return Fail(m_root.Root() + folder, std::strerror(errno));
    return true;
}

// Every page of the plan, in order; stops at the first that cannot be written, or at a
// signal. Each folder is synced once, after its pages: until the journal goes, a page whose
// new name a power loss took is put right by its hashes.
bool Writer::WritePages(const StopSignals& stop) {
    std::set<std::string> folders; // one page of each
    bool ok = true;
    for (size_t i = 0; ok && i < m_plan.pages.size(); ++i) {
        const PageEdits& page = m_plan.pages[i];
        const std::string& rel = m_journal.pages[i].rel;
        std::string error;
        if (stop.Caught())
            ok = false;
        else if (!Unchanged(page, error) ||
                 !ReplaceBeneath(m_root, rel, RewrittenPieces(page), Note(), error, false))
            ok = Fail(page.page, error);
        else {
            m_out.written.push_back(page.page);
            folders.insert(FolderOf(rel) + "x");
        }
    }
    for (const std::string& folder : folders)
        SyncFolderOf(m_root, folder);
    return ok && !stop.Caught();
}

bool Writer::Rename() {
    std::string error;
    // An undo takes the page its move left at the old place away first, and puts it back
    // should the move back fail.
    const std::string& stub = m_plan.dropStub;
    if (!stub.empty() && !DropStub(m_root, m_journal.moveTo, stub, error))
        return Fail(m_plan.moveTo, error);
    if (!m_root.Rename(m_journal.moveFrom, m_journal.moveTo, true)) {
        int why = errno;
        if (!stub.empty())
            WriteStub(m_root, m_journal.moveTo, stub, error);
        return Fail(m_plan.moveFrom, std::strerror(why));
    }
    m_log.NoteRenamed();
    SyncFolderOf(m_root, m_journal.moveTo);
    SyncFolderOf(m_root, m_journal.moveFrom);
    m_out.moved = true;
    for (std::string& page : m_out.written)
        page = Moved(page, m_plan.moveFrom, m_plan.moveTo);
    return true;
}

void Writer::LeaveStub() {
    if (m_plan.stub.empty())
        return;
    std::string error;
    if (WriteStub(m_root, m_journal.moveFrom, m_plan.stub, error))
        m_log.NoteStub(Sha256Hex(m_plan.stub));
    else
        m_out.stubError = error;
}

// A repair made is kept for undo (a case fix stopped part way too, for the pages it wrote); an
// undo made removes the repair it undid, and the folders that repair made.
void Writer::Finish(bool ok) {
    if (!ok || m_plan.undoes.empty()) {
        if (m_plan.undoes.empty() && (ok || !m_out.written.empty())) {
            m_log.Keep(m_out.keptId);
            PruneKept(m_plan.root);
        } else
            m_log.End();
        return;
    }
    for (auto it = m_plan.dropFolders.rbegin(); it != m_plan.dropFolders.rend(); ++it)
        m_root.RemoveFolder(*it); // only an empty one goes
    m_log.End();
    ::unlink(m_plan.undoes.c_str());
}

// The pages this repair wrote put back, by their hashes: one that someone else has written
// since is left as it is.
void Writer::Undo() {
    Settled back = SettleJournal(m_root, m_journal, false, false, Note());
    std::set<std::string> restored(back.written.begin(), back.written.end());
    std::vector<std::string> kept;
    for (const std::string& page : m_out.written)
        (restored.count(page) ? m_out.restored : kept).push_back(page);
    m_out.written = std::move(kept);
}

void Writer::Run(const StopReport& report) {
    if (!Prepare())
        return;
    StopSignals stop;
    std::string error;
    if (!m_log.Begin(m_journal, error)) {
        Fail(m_plan.root, error);
        return;
    }
    bool move = !m_plan.moveFrom.empty();
    bool ok = (!move || MakeFolders()) && WritePages(stop) && (!move || Rename());
    if (!ok && (move || stop.Caught()))
        Undo();
    if (ok && move)
        LeaveStub();
    m_out.stopped = stop.Caught();
    Finish(ok);
    // A caller whose handler lets the process go on sees a failure, not a repair made.
    if (m_out.stopped && !m_out.moved && m_out.failed.empty())
        Fail(m_plan.root, "stopped by signal " + std::to_string(m_out.stopped));
    if (m_out.stopped && report)
        report(m_out);
}

} // namespace

ApplyOutcome ApplyPlan(const RepairPlan& plan, const StopReport& report) {
    ApplyOutcome outcome;
    if (plan.pages.empty() && plan.moveFrom.empty())
        return outcome;
    Writer(plan, outcome).Run(report);
    return outcome;
}
