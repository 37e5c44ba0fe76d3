#include "sitemap/mapheader.h"

#include "site/atomicfile.h"
#include "site/disk.h"

#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kHeadLines = "<html><head>\n"
                               "<title> Site Map </title>\n"
                               "<!---- automatic site map generaret by\n";
const char* const kProduct = "tavisk";
const char* const kBodyTag = "<body bgcolor=\"#D3C59B\" link=\"black\" vlink=\"gray\" "
                             "alink=\"white\" text=\"cyan\" >\n";
const char* const kTableTag = "<table cellspacing=1 cellpadding=2 NOBORDER >\n";

// The first bytes of a regular file, enough for three header lines; false when it is no
// regular file or cannot be read.
bool ReadStart(const std::string& path, std::string& start) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    char buf[256];
    size_t got = 0;
    while (ok && got < sizeof buf) {
        ssize_t n = ::read(fd, buf + got, sizeof buf - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    ::close(fd);
    start.assign(buf, got);
    return ok;
}

// The file's first three lines match the header's, each ending in CRLF as written, or in LF.
bool StartsWithHeadLines(std::string_view text) {
    std::string_view want = kHeadLines;
    for (int line = 0; line < 3; ++line) {
        size_t wantEnd = want.find('\n');
        size_t end = text.find('\n');
        if (end == std::string_view::npos)
            return false;
        std::string_view got = text.substr(0, end);
        if (!got.empty() && got.back() == '\r')
            got.remove_suffix(1);
        if (got != want.substr(0, wantEnd))
            return false;
        text.remove_prefix(end + 1);
        want.remove_prefix(wantEnd + 1);
    }
    return true;
}

} // namespace

std::string SiteMapHeader() {
    return std::string(kHeadLines) + kProduct + " -->" + kBodyTag + kTableTag;
}

bool ReplacesForeignFile(const std::string& path) {
    std::string onDisk = disk::OnDiskPath(path);
    struct stat st;
    if (::stat(onDisk.c_str(), &st) != 0)
        return false; // nothing there to keep, or nothing the write could reach either
    if (!S_ISREG(st.st_mode) || NamesOpenDescriptor(onDisk))
        return false; // written directly, nothing replaced
    std::string start;
    return !ReadStart(onDisk, start) || !StartsWithHeadLines(start);
}
