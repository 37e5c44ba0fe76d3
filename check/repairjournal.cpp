/*
 * Writes, reads and replays the text journal of a repair. FormatJournal turns a plan into lines
 * and ParseJournal turns them back, with Quote and Unquote as inverses, so a change to one side of
 * the format needs the same change on the other. RepairJournal opens the file in Begin, which
 * writes and syncs the plan; the Note calls then append records to the same descriptor, and End or
 * Keep closes it and removes or renames the file. ApplyJournalEdits uses the recorded edits to
 * turn a page's text forward or back.
 */
#include "check/repairjournal.h"

#include "site/beneathroot.h"
#include "site/sha256.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Bytes outside printable ASCII become \xHH, so a newline in an edited text cannot end its record:
// it is written \x0a. The digits are lower case, the only case Hex accepts.
std::string Quote(const std::string& s) {
    std::string out = "\"";
    const char* hex = "0123456789abcdef";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\')
            out += {'\\', char(c)};
        else if (c < 0x20 || c >= 0x7f)
            out += {'\\', 'x', hex[c >> 4], hex[c & 15]};
        else
            out += char(c);
    }
    return out + "\"";
}

int Hex(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The next quoted string of `line` from `at`; false when there is none, whole.
bool Unquote(const std::string& line, size_t& at, std::string& out) {
    while (at < line.size() && line[at] == ' ')
        ++at;
    if (at >= line.size() || line[at] != '"')
        return false;
    out.clear();
    for (++at; at < line.size(); ++at) {
        char c = line[at];
        if (c == '"') {
            // `at` ends just past the closing quote, so calls in a row read the fields of a record
            // in turn.
            ++at;
            return true;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++at >= line.size())
            return false;
        if (line[at] == 'x') {
            if (at + 2 >= line.size() || Hex(line[at + 1]) < 0 || Hex(line[at + 2]) < 0)
                return false;
            out += char(Hex(line[at + 1]) * 16 + Hex(line[at + 2]));
            at += 2;
        } else
            out += line[at];
    }
    return false;
}

bool Word(const std::string& line, size_t& at, std::string& out) {
    while (at < line.size() && line[at] == ' ')
        ++at;
    size_t end = line.find(' ', at);
    if (end == std::string::npos)
        end = line.size();
    out = line.substr(at, end - at);
    at = end;
    return !out.empty();
}

bool IsHash(const std::string& s) {
    if (s.size() != 64)
        return false;
    for (char c : s)
        if (Hex(c) < 0)
            return false;
    return true;
}

// One record into `plan`; false when the line is not one.
bool ParseLine(const std::string& line, JournalPlan& plan) {
    size_t at = 0;
    std::string kind, a, b;
    if (!Word(line, at, kind))
        return false;
    if (kind == "root")
        return Unquote(line, at, plan.root);
    if (kind == "pid")
        return Word(line, at, a) && (plan.pid = std::strtol(a.c_str(), nullptr, 10)) > 0;
    if (kind == "move")
        return Unquote(line, at, plan.moveFrom) && Unquote(line, at, plan.moveTo);
    if (kind == "folder" && Unquote(line, at, a)) {
        plan.folders.push_back(a);
        return true;
    }
    if (kind == "page") {
        JournalPage page;
        if (!Unquote(line, at, page.rel) || !Word(line, at, page.oldHash) ||
            !Word(line, at, page.newHash) || !IsHash(page.oldHash) || !IsHash(page.newHash))
            return false;
        plan.pages.push_back(std::move(page));
        return true;
    }
    // An edit belongs to the last page read, so one that comes before any page is refused by
    // falling through to the end.
    if (kind == "edit" && !plan.pages.empty() && Word(line, at, a) && Unquote(line, at, b)) {
        JournalEdit edit{std::strtoull(a.c_str(), nullptr, 10), b, {}};
        if (!Unquote(line, at, edit.newText))
            return false;
        plan.pages.back().edits.push_back(std::move(edit));
        return true;
    }
    if (kind == "temp" && Unquote(line, at, a) && Unquote(line, at, b)) {
        plan.temps.emplace_back(a, b);
        return true;
    }
    if (kind == "planned")
        return (plan.planned = true);
    if (kind == "renamed")
        return (plan.renamed = true);
    if (kind == "stub")
        return Word(line, at, plan.stubHash) && IsHash(plan.stubHash);
    return false;
}

// `folder` has to end in "/": each slash after the first ends a path to make, so "/a/b/" makes
// "/a" and then "/a/b", while "/a/b" would make only "/a".
bool MakeFolders(const std::string& folder) {
    for (size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1)) {
        std::string path = folder.substr(0, slash);
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

void SyncFolder(const std::string& folder) {
    OwnedFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd)
        ::fsync(fd.Get());
}

} // namespace

bool ApplyJournalEdits(const JournalPage& page, bool forward, std::string& text) {
    std::string out;
    size_t at = 0;
    long long shift = 0; // where the new text stands against the old, so far
    for (const JournalEdit& e : page.edits) {
        // Going back, an edit stands where the earlier ones moved it: if the edit at 10 turned
        // "ab" into "abcd", the one recorded at 20 is found at 22. `shift` carries that
        // difference.
        size_t begin = forward ? e.begin : size_t((long long)e.begin + shift);
        const std::string& from = forward ? e.oldText : e.newText;
        const std::string& to = forward ? e.newText : e.oldText;
        // Refuses edits that overlap or are out of order, a place past the end, and bytes other
        // than those expected. `text` is replaced only after the loop, so it is unchanged on
        // false.
        if (begin < at || begin > text.size() || text.compare(begin, from.size(), from) != 0)
            return false;
        out.append(text, at, begin - at);
        out += to;
        at = begin + from.size();
        shift += (long long)e.newText.size() - (long long)e.oldText.size();
    }
    out.append(text, at);
    text = std::move(out);
    return true;
}

std::string StateFolder(std::string& error, bool make) {
    const char* state = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    std::string folder;
    // Only an absolute path counts; an unset, empty or relative XDG_STATE_HOME falls through to
    // HOME.
    if (state && state[0] == '/')
        folder = std::string(state) + "/tavisk/";
    else if (home && home[0] == '/')
        folder = std::string(home) + "/.local/state/tavisk/";
    else {
        error = "neither XDG_STATE_HOME nor HOME names a folder for the repair's journal";
        return {};
    }
    // Just looking: a missing folder gives an empty result and leaves `error` alone.
    if (!make) {
        struct stat st;
        return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? folder : std::string();
    }
    if (!MakeFolders(folder)) {
        error = folder + " can not be made: " + std::strerror(errno);
        return {};
    }
    return folder;
}

std::string JournalFileOf(const std::string& folder, const std::string& root) {
    char real[PATH_MAX];
    // The real path lets one root spelled two ways, or reached by a link, share one journal. When
    // it cannot be resolved, the spelling given is hashed instead.
    std::string key = ::realpath(root.c_str(), real) ? real : root;
    return folder + Sha256Hex(key).substr(0, 32) + ".journal";
}

std::string KeptPrefixOf(const std::string& folder, const std::string& root) {
    // KEY.journal gives KEY- here. Keep builds the same prefix from m_path, so the two must change
    // together.
    std::string journal = JournalFileOf(folder, root);
    return journal.substr(0, journal.size() - std::strlen(".journal")) + "-";
}

// The order of the lines carries meaning: edits follow their page, and "planned" comes after the
// whole plan, so a file cut short before it is known to be incomplete. Temps come later, as they
// are appended while the repair runs.
std::string FormatJournal(const JournalPlan& plan) {
    std::ostringstream s;
    s << "tavisk repair journal 1\n"
      << "root " << Quote(plan.root) << "\npid " << plan.pid << '\n';
    if (!plan.moveFrom.empty())
        s << "move " << Quote(plan.moveFrom) << ' ' << Quote(plan.moveTo) << '\n';
    for (const std::string& f : plan.folders)
        s << "folder " << Quote(f) << '\n';
    for (const JournalPage& p : plan.pages) {
        s << "page " << Quote(p.rel) << ' ' << p.oldHash << ' ' << p.newHash << '\n';
        for (const JournalEdit& e : p.edits)
            s << "edit " << e.begin << ' ' << Quote(e.oldText) << ' ' << Quote(e.newText) << '\n';
    }
    s << "planned\n";
    for (const auto& [folder, name] : plan.temps)
        s << "temp " << Quote(folder) << ' ' << Quote(name) << '\n';
    if (plan.renamed)
        s << "renamed\n";
    if (!plan.stubHash.empty())
        s << "stub " << plan.stubHash << '\n';
    return s.str();
}

bool ParseJournal(const std::string& text, JournalPlan& plan, std::string& error) {
    plan = {};
    // Killed while its first line was written: a journal of nothing planned yet.
    const std::string header = "tavisk repair journal 1\n";
    // Holds for any proper prefix of the header, an empty file too; the plan then stays empty,
    // with `planned` false.
    if (header.compare(0, text.size(), text) == 0 && text.size() < header.size())
        return true;
    size_t at = text.find('\n');
    if (at == std::string::npos || text.compare(0, at, "tavisk repair journal 1") != 0) {
        error = "it is not a journal of this version";
        return false;
    }
    for (++at; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            break; // cut short as it was appended
        if (!ParseLine(text.substr(at, end - at), plan)) {
            error =
                "line " + text.substr(at, std::min<size_t>(end - at, 40)) + " is not understood";
            return false;
        }
        at = end + 1;
    }
    if (plan.planned && (plan.root.empty() || plan.root.back() != '/')) {
        error = "it names no root";
        return false;
    }
    return true;
}

// Closes the file but leaves it on disk, so the journal of a repair that ended without End or Keep
// is still there for a later one to settle.
RepairJournal::~RepairJournal() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool RepairJournal::Begin(const JournalPlan& plan, std::string& error) {
    m_folder = StateFolder(error);
    if (m_folder.empty())
        return false;
    m_path = JournalFileOf(m_folder, plan.root);
    // O_TRUNC discards a journal already there, so an earlier repair has to be settled before
    // Begin. O_APPEND sends the later records to the end.
    m_fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC | O_NOFOLLOW,
                  0600);
    std::string text = FormatJournal(plan);
    bool ok = m_fd >= 0;
    for (size_t done = 0; ok && done < text.size();) {
        ssize_t n = ::write(m_fd, text.data() + done, text.size() - done);
        ok = n > 0 || (n < 0 && errno == EINTR);
        done += n > 0 ? size_t(n) : 0;
    }
    if (!ok || ::fsync(m_fd) != 0) {
        error = m_path + " can not be written: " + std::strerror(errno ? errno : EIO);
        End();
        return false;
    }
    // The file's own sync does not cover its name; that needs the folder synced.
    SyncFolder(m_folder);
    return true;
}

void RepairJournal::Append(const std::string& line, bool sync) {
    if (m_fd < 0)
        return;
    // The newline goes last, so a final record cut short has none and ParseJournal leaves it out.
    std::string text = line + "\n";
    ssize_t n;
    do
        n = ::write(m_fd, text.data(), text.size());
    while (n < 0 && errno == EINTR);
    if (sync)
        ::fsync(m_fd);
}

void RepairJournal::NoteTemp(const std::string& folder, const std::string& name) {
    Append("temp " + Quote(folder) + " " + Quote(name), false);
}

// Synced, as this record tells after a power loss that the move was made.
void RepairJournal::NoteRenamed() {
    Append("renamed", true);
}

void RepairJournal::NoteStub(const std::string& hash) {
    Append("stub " + hash, true);
}

void RepairJournal::Keep(std::string& id) {
    id.clear();
    if (m_fd < 0 || m_path.empty())
        return End();
    ::close(m_fd);
    m_fd = -1;
    char stamp[32];
    std::time_t now = std::time(nullptr);
    struct tm utc;
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", ::gmtime_r(&now, &utc));
    std::string prefix = m_path.substr(0, m_path.size() - std::strlen(".journal")) + "-";
    // The root's lock is held: no other repair of it names a journal now.
    struct stat st;
    // A second journal in the same second gets "-2", the next "-3"; without the search, rename
    // would silently replace the one already kept.
    std::string name = stamp;
    for (int n = 2; ::lstat((prefix + name + ".kept").c_str(), &st) == 0; ++n)
        name = std::string(stamp) + "-" + std::to_string(n);
    if (::rename(m_path.c_str(), (prefix + name + ".kept").c_str()) != 0)
        return End();
    SyncFolder(m_folder);
    m_path.clear();
    id = name;
}

// May be called again: the first call leaves the descriptor at -1 and m_path empty, so there is
// nothing left to do. The same holds after Keep, so a kept journal is not removed.
void RepairJournal::End() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (m_path.empty())
        return;
    ::unlink(m_path.c_str());
    SyncFolder(m_folder);
    m_path.clear();
}
