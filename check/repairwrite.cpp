/*
 * Writes a plan's pages to disk and, for a move, then renames the file or folder. Each page is
 * compared with the bytes its plan was made from just before it is replaced. In a move, a failure
 * at any step leads to one undo, which works from the outcome's written pages and the list of
 * folders made. A case fix has only the page step and keeps what was written before a failure.
 */
#include "check/filepieces.h"
#include "check/repair.h"
#include "site/atomicfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The page as it is now, so that one changed since the plan was made is not overwritten.
bool Unchanged(const PageEdits& page, std::string& error) {
    FilePieces file(page.page);
    std::string now;
    char buf[1 << 16];
    while (size_t got = file.Read(buf, sizeof buf))
        now.append(buf, got);
    error = file.Error();
    if (error.empty() && now != page.stored)
        error = "it changed since it was read";
    return error.empty();
}

bool WriteWhole(const std::string& path, const std::string& text, std::string& error) {
    AtomicFile file;
    if (!file.Create(path, error))
        return false;
    file.Write(text);
    return file.Commit(error);
}

// Every page of the plan, in order; stops at the first that cannot be written.
void WritePages(const RepairPlan& plan, ApplyOutcome& outcome) {
    for (const PageEdits& page : plan.pages) {
        std::string error;
        if (Unchanged(page, error) && WriteWhole(page.page, page.Rewritten(), error)) {
            // Stopping at the first failure keeps this list a prefix of plan.pages, which `Undo`
            // counts on to find the stored bytes by index.
            outcome.written.push_back(page.page);
            continue;
        }
        outcome.failed = page.page;
        outcome.error = error.empty() ? "the write failed" : error;
        break;
    }
}

// The missing folders of `folder` (which ends in "/") made, outermost first, into `made`.
bool MakeFolders(const std::string& folder, std::vector<std::string>& made, ApplyOutcome& outcome) {
    // The search starts past the leading slash, so "/s/a/b/" tries /s, /s/a and /s/a/b.
    for (size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1)) {
        std::string path = folder.substr(0, slash);
        struct stat st;
        if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            continue;
        if (::mkdir(path.c_str(), 0777) != 0) {
            outcome.failed = path;
            outcome.error = std::strerror(errno);
            return false;
        }
        // Listed only once made here, so that undoing leaves alone the folders that stood before.
        made.push_back(path);
    }
    return true;
}

// Renames without replacing anything that stands at `to`.
bool RenameNew(const std::string& from, const std::string& to, std::string& error) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EINVAL || errno == ENOSYS) { // a file system without the flag
        struct stat st;
        // Asked of the name itself, so a symbolic link that leads nowhere also counts as standing
        // there; the errno set next becomes the message below.
        if (::lstat(to.c_str(), &st) == 0)
            errno = EEXIST;
        else if (::rename(from.c_str(), to.c_str()) == 0)
            return true;
    }
    error = std::strerror(errno);
    return false;
}

// A move that failed part way: the pages written are put back and the folders made removed.
void Undo(const RepairPlan& plan, const std::vector<std::string>& made, ApplyOutcome& outcome) {
    std::vector<std::string> kept;
    for (size_t i = 0; i < outcome.written.size(); ++i) {
        const PageEdits& page = plan.pages[i];
        std::string error;
        if (WriteWhole(page.page, page.stored, error))
            outcome.restored.push_back(page.page);
        else
            kept.push_back(page.page);
    }
    outcome.written = std::move(kept);
    // Innermost first, as rmdir removes only an empty folder; one that has gained other entries
    // stays.
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        ::rmdir(it->c_str());
}

std::string Moved(const std::string& path, const std::string& from, const std::string& to) {
    if (path == from)
        return to;
    if (path.size() > from.size() && path.compare(0, from.size(), from) == 0 &&
        path[from.size()] == '/')
        return to + path.substr(from.size());
    return path;
}

ApplyOutcome ApplyMove(const RepairPlan& plan) {
    ApplyOutcome outcome;
    std::vector<std::string> made;
    std::string folder = plan.moveTo.substr(0, plan.moveTo.rfind('/') + 1);
    if (MakeFolders(folder, made, outcome)) {
        WritePages(plan, outcome);
        std::string error;
        if (outcome.failed.empty() && RenameNew(plan.moveFrom, plan.moveTo, error)) {
            outcome.moved = true;
            // The pages were written at their old place; after the rename they are reported where
            // they now stand.
            for (std::string& page : outcome.written)
                page = Moved(page, plan.moveFrom, plan.moveTo);
            return outcome;
        }
        // A page that failed has already been named with its own error; otherwise it was the
        // rename that failed.
        if (outcome.failed.empty()) {
            outcome.failed = plan.moveFrom;
            outcome.error = error;
        }
    }
    Undo(plan, made, outcome);
    return outcome;
}

} // namespace

ApplyOutcome ApplyPlan(const RepairPlan& plan) {
    if (!plan.moveFrom.empty())
        return ApplyMove(plan);
    ApplyOutcome outcome;
    WritePages(plan, outcome);
    return outcome;
}
