#include "site/profilefile.h"

#include "site/atomicfile.h"
#include "site/paths.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::string_view kBlanks = " \t\r";
constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string_view Trim(std::string_view s) {
    size_t first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

enum class LineKind { Blank, Header, Key, Other };

// One line of the file, as offsets into its text.
struct Line {
    size_t begin;          // first byte
    size_t end;            // end of the text, before LF or CRLF
    size_t next;           // first byte of the next line
    LineKind kind;         // what the readable text of the line is
    std::string_view name; // section of a header, key of a key line
    size_t valueBegin;     // key line: first byte of the value, blanks after "=" skipped
    size_t valueEnd;       // key line: end of the readable text
};

void Classify(const std::string& text, Line& line, bool first) {
    size_t begin = line.begin;
    if (first && text.compare(0, kBom.size(), kBom) == 0)
        begin = kBom.size();
    std::string_view raw(text.data() + begin, line.end > begin ? line.end - begin : 0);
    // A NUL ends what is read of the line.
    raw = raw.substr(0, raw.find('\0'));
    std::string_view s = Trim(raw);
    line.kind = LineKind::Other;
    line.name = {};
    if (s.empty()) {
        line.kind = LineKind::Blank;
    } else if (s.front() == '[') {
        size_t close = s.find(']');
        if (close != std::string_view::npos) {
            line.kind = LineKind::Header;
            line.name = Trim(s.substr(1, close - 1));
        }
    } else if (s.front() != ';') {
        size_t eq = s.find('=');
        std::string_view key = eq == std::string_view::npos ? s : Trim(s.substr(0, eq));
        if (eq != std::string_view::npos && !key.empty()) {
            line.kind = LineKind::Key;
            line.name = key;
            size_t at = size_t(s.data() - text.data()) + eq + 1;
            size_t stop = size_t(raw.data() - text.data()) + raw.size();
            while (at < stop && IsBlank(text[at]))
                ++at;
            line.valueBegin = at;
            line.valueEnd = stop;
        }
    }
}

std::vector<Line> SplitLines(const std::string& text) {
    std::vector<Line> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        Line line{};
        line.begin = pos;
        size_t lf = text.find('\n', pos);
        if (lf == std::string::npos) {
            line.end = line.next = text.size();
        } else {
            line.end = lf > pos && text[lf - 1] == '\r' ? lf - 1 : lf;
            line.next = lf + 1;
        }
        Classify(text, line, lines.empty());
        lines.push_back(line);
        pos = line.next;
    }
    return lines;
}

// Where a key stands in the file, or where it would go.
struct Place {
    bool sectionFound = false;
    bool keyFound = false;
    size_t keyLine = 0;
    size_t lastLine = 0; // the section's last non-blank line (its header at least)
};

Place Locate(const std::vector<Line>& lines, std::string_view section, std::string_view key) {
    Place place;
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        if (!place.sectionFound) {
            if (line.kind == LineKind::Header && EqualsIgnoreAsciiCase(line.name, section)) {
                place.sectionFound = true;
                place.lastLine = i;
            }
            continue;
        }
        // Only the first section of the name counts.
        if (line.kind == LineKind::Header)
            break;
        if (line.kind != LineKind::Blank)
            place.lastLine = i;
        if (line.kind == LineKind::Key && EqualsIgnoreAsciiCase(line.name, key)) {
            place.keyFound = true;
            place.keyLine = i;
            break;
        }
    }
    return place;
}

enum class Load { Ok, Missing, Failed };

// Reads the whole file. Only regular files are read: opening a FIFO must not wait for a writer.
Load ReadWhole(const std::string& path, std::string& text) {
    text.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno == ENOENT ? Load::Missing : Load::Failed;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok && st.st_size > 0)
        text.reserve(size_t(st.st_size));
    char buf[1 << 16];
    while (ok) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        text.append(buf, size_t(n));
    }
    ::close(fd);
    if (!ok)
        text.clear();
    return ok ? Load::Ok : Load::Failed;
}

std::string_view Unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// The value as it goes into the file: quoted when reading would otherwise change it.
std::string StoredValue(const std::string& value) {
    bool quote = !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) ||
                                    Unquote(value).size() != value.size());
    return quote ? '"' + value + '"' : value;
}

bool HoldsLineBreakOrNul(std::string_view s) {
    return s.find_first_of(std::string_view("\n\r\0", 3)) != std::string_view::npos;
}

bool ValidSection(std::string_view s) {
    return !s.empty() && !HoldsLineBreakOrNul(s) && s.find(']') == std::string_view::npos;
}

bool ValidKey(std::string_view k) {
    return !k.empty() && !HoldsLineBreakOrNul(k) && k.find('=') == std::string_view::npos &&
           k.front() != '[' && k.front() != ';';
}

// The text of the file with the key set; `text` is the old file (empty for a new one).
std::string WithKey(const std::string& text, std::string_view section, std::string_view key,
                    const std::string& value) {
    std::vector<Line> lines = SplitLines(text);
    Place place = Locate(lines, section, key);
    std::string stored = StoredValue(value);

    if (place.keyFound) {
        const Line& line = lines[place.keyLine];
        std::string out = text;
        out.replace(line.valueBegin, line.end - line.valueBegin, stored);
        return out;
    }

    size_t firstLf = text.find('\n');
    bool crlf = firstLf == std::string::npos || (firstLf > 0 && text[firstLf - 1] == '\r');
    std::string_view eol = crlf ? "\r\n" : "\n";
    std::string keyLine = std::string(key) + "=" + stored + std::string(eol);

    if (place.sectionFound) {
        const Line& last = lines[place.lastLine];
        std::string insert = last.next == last.end ? std::string(eol) + keyLine : keyLine;
        return std::string(text).insert(last.next, insert);
    }

    std::string out = text;
    if (!out.empty() && out.back() != '\n')
        out += eol;
    if (!lines.empty() && lines.back().kind != LineKind::Blank) {
        // Follow the file: a blank line before the new header if its last header has one.
        bool blankLine = true;
        for (size_t i = lines.size(); i-- > 1;) {
            if (lines[i].kind == LineKind::Header) {
                blankLine = lines[i - 1].kind == LineKind::Blank;
                break;
            }
        }
        if (blankLine)
            out += eol;
    }
    out += "[" + std::string(section) + "]" + std::string(eol) + keyLine;
    return out;
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Puts `text` in place of the file at `target` through a temporary file beside it.
bool ReplaceFile(const std::string& target, const std::string& text, bool isNew) {
    // The atomic writer reaches the disk through the disk layer, which maps a missing name to an
    // existing one that differs only in case. An empty file of the exact name makes that mapping
    // the identity, and the check below refuses any mapping that is left.
    struct stat made;
    if (isNew) {
        int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0)
            return false;
        bool ok = ::fstat(fd, &made) == 0;
        ::close(fd);
        if (!ok) {
            ::unlink(target.c_str());
            return false;
        }
    }
    AtomicFile file;
    std::string error;
    bool ok = file.Create(target, error) && SameFile(file.Target(), target);
    if (ok) {
        file.SetTextMode(false);
        file.Write(text);
        ok = file.Commit(error);
    }
    struct stat now;
    if (!ok && isNew && ::stat(target.c_str(), &now) == 0 && now.st_dev == made.st_dev &&
        now.st_ino == made.st_ino)
        ::unlink(target.c_str()); // only the empty file made above
    return ok;
}

} // namespace

std::string GetProfileString(const std::string& section, const std::string& key,
                             const std::string& defaultValue, const std::string& path) {
    std::string text;
    if (ReadWhole(path, text) != Load::Ok)
        return defaultValue;
    std::vector<Line> lines = SplitLines(text);
    Place place = Locate(lines, Trim(section), Trim(key));
    if (!place.keyFound)
        return defaultValue;
    const Line& line = lines[place.keyLine];
    std::string_view value(text.data() + line.valueBegin, line.valueEnd - line.valueBegin);
    return std::string(Unquote(Trim(value)));
}

bool WriteProfileString(const std::string& section, const std::string& key,
                        const std::string& value, const std::string& path) {
    std::string_view name = Trim(section);
    std::string_view keyName = Trim(key);
    if (!ValidSection(name) || !ValidKey(keyName) || HoldsLineBreakOrNul(value))
        return false;

    // Write through a symbolic link: the file it names is replaced, the link stays.
    std::string target = path;
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char* resolved = ::realpath(path.c_str(), nullptr);
        if (!resolved)
            return false;
        target = resolved;
        std::free(resolved);
    }

    std::string text;
    Load load = ReadWhole(target, text);
    if (load == Load::Failed)
        return false; // replacing a file we cannot read would lose it
    return ReplaceFile(target, WithKey(text, name, keyName, value), load == Load::Missing);
}
