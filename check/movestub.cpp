/*
 * Makes, recognises, writes and removes the small page left at a moved page's old address.
 * StubRefusal tells whether a path may have one, StubText builds the text around a relative link,
 * and WriteStub puts it on disk. DropStub needs that same text again, because it removes the file
 * only while its content is still equal. IsStubText and IsStubFile know a stub by the mark that
 * StubText places near its start.
 */
#include "check/movestub.h"

#include "check/pagereader.h"
#include "check/pagereplace.h"
#include "check/repairpages.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Recognition rests on these exact bytes: if they change, stubs already on disk are no longer
// known as such.
const char kMark[] = "<meta name=\"generator\" content=\"tavisk move stub\">";

// A name as a path segment of a reference: every byte but the unreserved ones escaped, so
// that the address reads the same in an attribute, a refresh and a link's text.
std::string Escaped(const std::string& name) {
    std::string out;
    const char* hex = "0123456789ABCDEF";
    for (unsigned char c : name) {
        // A space becomes "%20" and the two UTF-8 bytes C3 BC become "%C3%BC". A colon is escaped
        // as well, so a first segment such as "a:b" can not be read as a scheme.
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '.' || c == '_' || c == '~';
        if (plain)
            out += char(c);
        else
            out += {'%', hex[c >> 4], hex[c & 15]};
    }
    return out;
}

// `to` from the folder that holds `from`, in the shortest "../" form.
std::string Href(const std::string& from, const std::string& to) {
    std::vector<std::string> a = PathSegments(from), b = PathSegments(to);
    a.pop_back(); // the page's own name
    size_t common = 0;
    // The last segment of `to` is never counted as common, so the link always ends in a name. From
    // "/s/a/b/p.html" to "/s/a/c/q.html" two segments are common, one folder is left to climb, and
    // the result is "../c/q.html".
    while (common < a.size() && common + 1 < b.size() && a[common] == b[common])
        ++common;
    std::string out;
    for (size_t i = common; i < a.size(); ++i)
        out += "../";
    for (size_t i = common; i < b.size(); ++i)
        out += (i > common ? "/" : "") + Escaped(b[i]);
    return out;
}

// write may take only part of the text or be interrupted by a signal, so it is repeated from where
// it stopped; a write of zero bytes counts as failure rather than looping forever.
bool WriteAll(int fd, const std::string& text) {
    for (size_t done = 0; done < text.size();) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

} // namespace

std::string StubRefusal(const std::string& from) {
    struct stat st;
    // Tested before the name, so that a folder called "x.html" is refused as a folder; lstat does
    // not follow a symbolic link.
    if (::lstat(from.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return "--leave-stub leaves a page at a page's old place, and " + from + " is a folder";
    if (!IsPage(from))
        return "--leave-stub leaves a page at a page's old place, and " + from + " is no page";
    return {};
}

std::string StubText(const std::string& from, const std::string& to) {
    std::string href = Href(from, to);
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n" + std::string(kMark) +
           "\n<meta name=\"robots\" content=\"noindex\">\n"
           "<meta http-equiv=\"refresh\" content=\"0; url=" +
           href + "\">\n<link rel=\"canonical\" href=\"" + href +
           "\">\n<title>Moved</title></head>\n<body><p>This page has moved to <a href=\"" + href +
           "\">" + href + "</a>.</p></body></html>\n";
}

bool IsStubText(std::string_view text) {
    // The mark stands before the links, whose length varies, so it lies within these 512 bytes
    // however long the new address is.
    return text.substr(0, 512).find(kMark) != std::string_view::npos;
}

bool IsStubFile(const std::string& path, uint64_t size) {
    if (size > 4096 || !IsPage(path))
        return false;
    // O_NONBLOCK keeps the open from hanging on a FIFO with a page's name, and O_NOFOLLOW refuses
    // a symbolic link as the last part of the path.
    OwnedFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    char head[512];
    ssize_t n = fd ? ::read(fd.Get(), head, sizeof head) : -1;
    return n > 0 && IsStubText(std::string_view(head, size_t(n)));
}

bool WriteStub(const BeneathRoot& root, const std::string& rel, const std::string& text,
               std::string& error) {
    // O_EXCL makes the open fail when anything stands at `rel`, so an existing file is not
    // overwritten.
    OwnedFd fd(root.OpenAt(rel, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!fd || !WriteAll(fd.Get(), text) || ::fsync(fd.Get()) != 0) {
        error = root.Root() + rel + " can not be written: " + std::strerror(errno ? errno : EIO);
        std::string name;
        // Only a file this call created is removed again: without `fd` the open failed, and what
        // stands at `rel` belongs to someone else.
        OwnedFd parent(fd ? root.OpenParent(rel, name) : -1);
        if (parent)
            ::unlinkat(parent.Get(), name.c_str(), 0);
        return false;
    }
    // The file's content is synced first, then the folder that holds its new name.
    SyncFolderOf(root, rel);
    return true;
}

bool DropStub(const BeneathRoot& root, const std::string& rel, const std::string& text,
              std::string& error) {
    std::string now;
    if (!ReadBeneath(root, rel, now, error))
        return false;
    // A page edited or replaced since then is kept, and the caller is told.
    if (now != text) {
        error = root.Root() + rel + " changed since it was left there";
        return false;
    }
    std::string name;
    OwnedFd parent(root.OpenParent(rel, name));
    if (!parent || ::unlinkat(parent.Get(), name.c_str(), 0) != 0) {
        error = root.Root() + rel + " can not be removed: " + std::strerror(errno);
        return false;
    }
    SyncFolderOf(root, rel);
    return true;
}
