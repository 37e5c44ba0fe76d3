#include "check/browsertarget.h"
#include "check/pagebytes.h"
#include "check/pagereader.h"
#include "check/repair.h"
#include "check/repairpages.h"
#include "site/disk.h"
#include "site/paths.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <thread>

namespace {

bool Below(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           (folder.back() == '/' || path[folder.size()] == '/');
}

std::string RealPath(const std::string& path) {
    char real[PATH_MAX];
    return ::realpath(path.c_str(), real) ? std::string(real) : std::string();
}

// Where every path goes: `from` and what lies below it to `to`.
struct Move {
    std::string from, to; // absolute, without a trailing "/"
    size_t kept;          // the leading bytes the two share, up to a "/"

    Move(std::string f, std::string t) : from(std::move(f)), to(std::move(t)), kept(0) {
        for (size_t i = 0; i < from.size() && i < to.size() && from[i] == to[i]; ++i)
            if (from[i] == '/')
                kept = i + 1;
    }

    // The path after the move; a path written with another case than the disk's keeps its
    // own spelling wherever the move does not rename.
    std::string Of(const std::string& path) const {
        if (path == from || Below(path, from))
            return to + path.substr(from.size());
        std::string_view head(path.data(), std::min(path.size(), from.size()));
        if (head.size() < from.size() || (path.size() > from.size() && path[from.size()] != '/') ||
            !EqualsIgnoreAsciiCase(head, from) || disk::OnDiskPath(std::string(head)) != from)
            return path;
        return path.substr(0, kept) + to.substr(kept) + path.substr(from.size());
    }
};

int HexOf(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = char(c | 0x20);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// A byte that stands for itself in a path segment of any reference form: in an attribute
// quoted either way or not at all, in CSS url() with or without quotes, in a srcset list
// and in a refresh's content.
bool Plain(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    for (char p : std::string_view("-._~!$*+=:@"))
        if (c == static_cast<unsigned char>(p))
            return true;
    return false;
}

// How the path segments of one reference are spelled: each segment of the old form by what
// it names, so that a segment that names the same thing after the move is written as before.
class Speller {
public:
    Speller(std::string_view stored, std::string_view parsed) {
        std::vector<std::string> s = PathSegments(stored), p = PathSegments(parsed);
        if (s.size() == p.size())
            for (size_t i = 0; i < s.size(); ++i)
                m_stored.emplace(PercentDecode(p[i]), s[i]);
        // A page that writes its non-ASCII names as they are takes new ones so too.
        bool wide = false;
        for (unsigned char c : stored)
            wide = wide || c >= 0x80;
        m_raw = wide && stored == parsed;
    }

    std::string Segment(const std::string& name) const {
        auto it = m_stored.find(name);
        if (it != m_stored.end())
            return it->second;
        std::string out;
        for (unsigned char c : name) {
            if (Plain(c) || (m_raw && c >= 0x80))
                out += char(c);
            else {
                const char* hex = "0123456789ABCDEF";
                out += {'%', hex[c >> 4], hex[c & 15]};
            }
        }
        return out;
    }

    std::string Path(const std::vector<std::string>& names, size_t from, bool folder) const {
        std::string out;
        for (size_t i = from; i < names.size(); ++i)
            out += (i > from ? "/" : "") + Segment(names[i]);
        return folder && !out.empty() ? out + "/" : out;
    }

private:
    std::map<std::string, std::string> m_stored;
    bool m_raw = false;
};

// The shortest relative form from the folder `base` to `target`.
std::string Relative(const std::string& base, const std::string& target, const Speller& spell) {
    std::vector<std::string> b = PathSegments(base), t = PathSegments(target);
    bool folder = target.back() == '/';
    size_t names = folder ? t.size() : t.size() - 1; // the folders of the target
    size_t common = 0;
    while (common < b.size() && common < names && b[common] == t[common])
        ++common;
    std::string out;
    for (size_t i = common; i < b.size(); ++i)
        out += "../";
    std::string rest = spell.Path(t, common, folder);
    if (out.empty() && (rest.empty() || rest.find(':') < rest.find('/')))
        out = "./"; // "" is the page itself, and "a:b" reads as a scheme
    return out + rest;
}

struct Form {
    std::string_view head; // "file://host" of a file: address; "/" of a root-relative one
    std::string_view path;
    std::string_view tail; // the query and fragment, as written
};

Form FormOf(std::string_view stored) {
    Form f;
    size_t end = std::min(stored.find('?'), stored.find('#'));
    if (end == std::string_view::npos)
        end = stored.size();
    f.tail = stored.substr(end);
    std::string_view path = stored.substr(0, end);
    if (path.size() >= 5 && EqualsIgnoreAsciiCase(path.substr(0, 5), "file:")) {
        size_t at = 5;
        if (path.substr(at, 2) == "//")
            at = std::min(path.find('/', at + 2), path.size());
        f.head = path.substr(0, at);
    } else if (!path.empty() && path[0] == '/')
        f.head = path.substr(0, 1);
    f.path = path.substr(f.head.size());
    return f;
}

// Why a stored form cannot be rewritten, or empty.
std::string Unsafe(std::string_view stored, std::string_view path) {
    if (stored.find_first_of("\\\t\n\r") != std::string_view::npos)
        return "a backslash or line break in the stored form";
    for (size_t i = 0; i + 2 < path.size(); ++i)
        if (path[i] == '%' && HexOf(path[i + 1]) == 2 && (path[i + 2] | 0x20) == 'f')
            return "a percent escape of \"/\" in the part to change";
    if (stored.size() > 1 && stored[1] == ':' &&
        std::isalpha(static_cast<unsigned char>(stored[0])))
        return "a drive path, which works only on this machine";
    return {};
}

// The real folder of what `path` names, its last segment kept: for a path that does not
// exist yet, that of its nearest existing folder with the rest appended.
std::string RealOf(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string rest = path.substr(slash);
    std::string folder = path.substr(0, slash);
    while (!folder.empty()) {
        std::string real = RealPath(folder);
        if (!real.empty())
            return (real == "/" ? "" : real) + rest;
        slash = folder.rfind('/');
        rest = folder.substr(slash) + rest;
        folder.erase(slash);
    }
    return rest;
}

// A real path below the real root spelled from the root; another path as it is.
std::string FromRealRoot(const std::string& real, const std::string& root,
                         const std::string& realRoot) {
    std::string below = realRoot == "/" ? realRoot : realRoot + "/";
    return !realRoot.empty() && Below(real, below) ? root + real.substr(below.size()) : real;
}

// `path` spelled by the real folders below the root: a folder alias on the way gives way to
// the folder it names. A path that leads outside is returned as it is.
std::string ByRealFolders(const std::string& path, const std::string& root,
                          const std::string& realRoot) {
    std::string spelled = FromRealRoot(RealOf(path), root, realRoot);
    return spelled.compare(0, root.size(), root) == 0 ? spelled : path;
}

struct Planner {
    const std::string& root;
    const Move& move;
    RepairPlan& plan;
    const std::string& realRoot;
    const CheckOptions& options;

    // A reference that reaches what moves by another spelling than the move's: a folder
    // alias on its way, or a link as its last name. Such a spelling is left to the user.
    // The real folder of a spelled one, from the root, with its "/".
    std::string RealFolder(const std::string& folder) const {
        thread_local std::map<std::string, std::string> folders;
        auto it = folders.find(folder);
        if (it == folders.end())
            it = folders.emplace(folder, FolderOf(ByRealFolders(folder + "x", root, realRoot)))
                     .first;
        return it->second;
    }

    // For a reference that reaches what moves by another spelling than the move's (a folder
    // alias on its way, or a link as its last name): where it must lead after the move,
    // spelled through the same alias when that still reaches the new place; "-" when it
    // cannot be; empty when the reference does not reach what moves.
    std::string ThroughLinkTarget(const std::string& path) const {
        std::string folder = FolderOf(path), real = RealFolder(folder);
        std::string leaf = path.substr(folder.size());
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            std::string whole = FromRealRoot(RealPath(path), root, realRoot);
            return whole != path && move.Of(whole) != whole ? "-" : "";
        }
        std::string after = move.Of(real + leaf);
        if (real == folder || after == real + leaf)
            return {};
        return FolderOf(after) == real ? folder + after.substr(real.size()) : "-";
    }

    // The folder that a relative reference of `page` with this base resolves against.
    std::string BaseFolder(const std::string& page, const std::string& base) const {
        if (base.empty())
            return FolderOf(page);
        RefTarget probe = BrowserTargetOf(page, {"a", 0, base}, root);
        return FolderOf(probe.path);
    }

    // The reference rewritten to reach `target` from `page`; empty with `why` when it cannot.
    std::string Rewrite(const std::string& stored, const PageRef& r, const std::string& page,
                        const std::string& target, std::string& why) const {
        Form form = FormOf(stored);
        why = Unsafe(stored, form.path);
        if (!why.empty())
            return {};
        Speller spell(FormOf(stored).path, FormOf(r.text).path);
        bool folder = target.back() == '/';
        std::string path;
        if (form.head == "/" && !Below(target, root)) {
            why = "it would lead outside the root folder";
            return {};
        }
        if (form.head == "/")
            path = "/" + spell.Path(PathSegments(target.substr(root.size())), 0, folder);
        else if (!form.head.empty())
            path = std::string(form.head) + "/" + spell.Path(PathSegments(target), 0, folder);
        else
            path = Relative(BaseFolder(page, r.base), target, spell);
        std::string text = path + std::string(form.tail);
        // What a browser will make of it, read as the parser reads the page.
        PageRef check = r;
        check.text = stored == r.text ? text : Latin1ToUtf8(text);
        RefTarget t = BrowserTargetOf(page, check, root);
        if (t.kind != RefTarget::Local || t.path != target) {
            why = "no form of it reaches the target from the page";
            return {};
        }
        return text;
    }

    // A folder link that a moved start file answers: the folder stays, without it.
    bool StartFileOf(const std::string& target) const {
        std::string folder = target.back() == '/' ? target : target + "/";
        std::string name = move.from.substr(move.from.rfind('/') + 1);
        return FolderOf(move.from) == folder && (name == "index.htm" || name == "index.html");
    }

    // Why a reference that leads to what moves only by a setting of the site (an address
    // under the site's own address, a clean URL) is left; empty when it is no such one.
    std::string BySetting(const std::string& page, const std::string& moved, const PageRef& r,
                          const RefTarget& t) const {
        if (t.kind != RefTarget::Local) {
            if (options.siteUrls.empty())
                return {};
            RefTarget own = BrowserTargetOf(page, r, root, options.siteUrls);
            return own.kind == RefTarget::Local && move.Of(own.path) != own.path
                       ? "an address under the site's own address, which is not rewritten"
                       : "";
        }
        std::string served = CleanUrlPage(t.path);
        if (served.empty())
            return {};
        // From where its page will stand, it must still reach the page it is served by.
        RefTarget now = BrowserTargetOf(moved, r, root);
        bool stays =
            move.Of(served) == served &&
            (moved == page || (now.kind == RefTarget::Local && CleanUrlPage(now.path) == served));
        return stays ? "" : "a clean URL, which is not rewritten";
    }

    // The page a clean URL is served by, as the check finds it ("about" and "about/" by
    // about.html, before a file or folder of that name); empty when it is none.
    std::string CleanUrlPage(const std::string& path) const {
        if (!options.cleanUrls || path.empty() || path == root ||
            (path.back() != '/' && disk::TypeOf(path) == disk::EntryType::Regular))
            return {};
        std::string served =
            (path.back() == '/' ? path.substr(0, path.size() - 1) : path) + ".html";
        return disk::TypeOf(served) == disk::EntryType::Regular ? served : "";
    }

    // Adds the reference's edit to `out` when it needs one.
    void Reference(const std::string& page, const std::string& moved, const StoredRefs& read,
                   const PageRef& r, const RefSpan& span, std::vector<Edit>& out) {
        RefTarget t = BrowserTargetOf(page, r, root);
        if (std::string why = BySetting(page, moved, r, t); !why.empty()) {
            plan.left.push_back({{page, r.line, r.text, r.column}, why});
            return;
        }
        // What a clean URL leads to stays where it is, whatever moves beside it.
        if (t.kind != RefTarget::Local || !CleanUrlPage(t.path).empty())
            return;
        std::string target = move.Of(t.path);
        if (target == t.path && moved == page) {
            if (StartFileOf(t.path)) {
                plan.left.push_back({{page, r.line, r.text, r.column},
                                     "it reaches the moved file as its folder's start file"});
                return;
            }
            target = ThroughLinkTarget(t.path);
            if (target == "-")
                plan.left.push_back({{page, r.line, r.text, r.column},
                                     "it reaches what moves through a symbolic link"});
            if (target.empty() || target == "-")
                return;
        }
        RefTarget now = BrowserTargetOf(moved, r, root);
        if (now.kind == RefTarget::Local && now.path == target)
            return; // it reaches the same place from where the page will stand
        if (!span.Usable()) {
            plan.left.push_back({{page, r.line, r.text, r.column}, span.stuck});
            return;
        }
        const std::string& stored = span.text;
        std::string why;
        std::string text = Rewrite(stored, r, moved, target, why);
        std::string bytes;
        if (!text.empty() && text != stored && !read.Encode(text, bytes)) {
            text.clear();
            why = "the new name is no UTF-8, which a UTF-16 page cannot hold";
        }
        if (text.empty())
            plan.left.push_back({{page, r.line, r.text, r.column}, why});
        else if (text != stored)
            out.push_back({span.begin, span.end, std::move(bytes)});
    }
    // What names the move and cannot be rewritten: script text that names what moves
    // literally, and a base that leads into it. Each is listed as left.
    void Unrewritable(const std::string& page, const PageRefs& refs) {
        std::string name = move.from.substr(move.from.rfind('/') + 1);
        for (const PageRef& s : refs.scripts)
            if (NamesLiterally(s.text, name))
                plan.left.push_back({{page, s.line, name, s.column},
                                     "script text names it, which is not rewritten"});
        const PageRef& base = refs.base;
        if (base.text.empty())
            return;
        // A base into what moves would lead elsewhere after it, and a base is not rewritten.
        RefTarget t = BrowserTargetOf(page, base, root);
        if (t.kind == RefTarget::Local && move.Of(t.path) != t.path)
            plan.left.push_back({{page, base.line, base.text, base.column},
                                 "the page's <base href> leads into what moves, which is not "
                                 "rewritten"});
    }

    // `name` stands in `text` as a name of its own: nothing of a name before or after it.
    static bool NamesLiterally(const std::string& text, const std::string& name) {
        auto part = [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ||
                   c == '.' || static_cast<unsigned char>(c) >= 0x80;
        };
        for (size_t at = text.find(name); !name.empty() && at != std::string::npos;
             at = text.find(name, at + 1)) {
            size_t end = at + name.size();
            if ((at == 0 || !part(text[at - 1])) && (end >= text.size() || !part(text[end])))
                return true;
        }
        return false;
    }

    void Page(const std::string& page) {
        StoredPage stored(page);
        if (!stored.Error().empty()) {
            plan.left.push_back({{page, 0, ""}, "the page could not be read: " + stored.Error()});
            return;
        }
        std::string moved = move.Of(page);
        StoredRefs read = ReadRefs(page, stored.Bytes());
        const PageRefs& refs = read.refs;
        Unrewritable(page, refs);
        std::vector<Edit> found;
        std::vector<Referrer> from; // of each edit
        for (size_t i = 0; i < refs.refs.size(); ++i) {
            const PageRef& r = refs.refs[i];
            Reference(page, moved, read, r, read.spans[i], found);
            if (from.size() < found.size())
                from.push_back({page, r.line, r.text, r.column});
        }
        if (found.empty())
            return;
        if (std::string why = WhyNotWritable(page, root); !why.empty()) {
            for (const Referrer& r : from)
                plan.left.push_back({r, why});
            return;
        }
        plan.rewritten += found.size();
        // Only a page with edits is held, until it is written.
        plan.pages.push_back({page, std::string(stored.Bytes()), std::move(found)});
    }
};

std::string Trimmed(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// Why the move cannot be made, or empty.
std::string Refusal(const std::string& root, const std::string& from, const std::string& to) {
    struct stat st;
    std::string realRoot = RealPath(root);
    auto inside = [&](const std::string& path) {
        std::string real = RealOf(path);
        return Below(path, root) && !realRoot.empty() && Below(real, realRoot + "/");
    };
    if (from + "/" == root)
        return "the root folder itself can not be moved";
    if (::lstat(from.c_str(), &st) != 0)
        return from + " does not exist";
    if (!inside(from))
        return from + " lies outside the root folder " + root;
    if (!inside(to))
        return to + " lies outside the root folder " + root;
    if (Below(to, from))
        return to + " lies inside " + from;
    for (size_t slash = to.find('/', root.size()); slash != std::string::npos;
         slash = to.find('/', slash + 1)) {
        std::string folder = to.substr(0, slash);
        if (::stat(folder.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
            return folder + " is not a folder";
    }
    if (::lstat(to.c_str(), &st) == 0)
        return to + " exists already";
    if (errno != ENOENT)
        return to + " can not be looked at: " + std::strerror(errno);
    return {};
}

} // namespace

RepairPlan PlanMove(const SiteCheck& check, const std::string& root, const std::string& from,
                    const std::string& to, std::string& error, const CheckOptions& options) {
    // A path through a folder alias is moved where it really is.
    const std::string realRoot = RealPath(root);
    Move move(ByRealFolders(Trimmed(from), root, realRoot),
              ByRealFolders(Trimmed(to), root, realRoot));
    error = Refusal(root, move.from, move.to);
    if (!error.empty())
        return {};
    RepairPlan plan;
    plan.moveFrom = move.from;
    plan.moveTo = move.to;
    plan.root = root;
    std::set<std::string> set(check.pages.begin(), check.pages.end());
    for (const Orphan& o : check.orphans)
        if (IsPage(o.path) || IsStyleSheet(o.path))
            set.insert(o.path);
    // Each page is planned on its own, on every core, and the plans are joined in page order.
    std::vector<std::string> pages(set.begin(), set.end());
    std::vector<RepairPlan> parts(pages.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        disk::CacheScope cache;
        for (size_t i; (i = next.fetch_add(1)) < pages.size();) {
            Planner planner{root, move, parts[i], realRoot, options};
            // A page that cannot be taken apart is left, and the others are planned.
            try {
                planner.Page(pages[i]);
            } catch (const std::exception& e) {
                parts[i] = {};
                parts[i].left.push_back({{pages[i], 0, ""}, UnreadableReason(e)});
            }
        }
    };
    std::vector<std::thread> helpers;
    size_t threads = std::min<size_t>(PageReader::DefaultThreads(), pages.size() / 64);
    // A helper that cannot be started (no room for its stack) leaves its share to the others.
    try {
        for (size_t t = 0; t < threads; ++t)
            helpers.emplace_back(work);
    } catch (const std::system_error&) {
    }
    work();
    for (std::thread& t : helpers)
        t.join();
    for (RepairPlan& part : parts) {
        for (PageEdits& p : part.pages)
            plan.pages.push_back(std::move(p));
        for (LeftRef& l : part.left)
            plan.left.push_back(std::move(l));
        plan.rewritten += part.rewritten;
    }
    return plan;
}
