#include "site/profilefile.h"

#include "site/atomicfile.h"
#include "site/disk.h"
#include "site/paths.h"

#include <climits>
#include <cstdlib>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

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

// The line that starts at `begin`, classified.
Line LineAt(const std::string& text, size_t begin) {
    Line line{};
    line.begin = begin;
    size_t lf = text.find('\n', begin);
    if (lf == std::string::npos) {
        line.end = line.next = text.size();
    } else {
        line.end = lf > begin && text[lf - 1] == '\r' ? lf - 1 : lf;
        line.next = lf + 1;
    }
    Classify(text, line, begin == 0);
    return line;
}

// Where a key stands in the file, or where it would go, found in one walk over the lines.
struct Place {
    bool sectionFound = false;
    bool keyFound = false;
    Line keyLine{};
    Line lastLine{}; // the section's last non-blank line (its header at least)
    // For a section added at the end (known only when the walk saw the whole file):
    bool anyLine = false;
    bool lastLineBlank = false;
    bool blankBeforeLastHeader = true; // of the last header below the first line; none: true
};

// Walks from `from`, which is 0 or the start of the section's first header line.
Place Locate(const std::string& text, std::string_view section, std::string_view key,
             size_t from = 0) {
    Place place;
    bool previousBlank = false;
    for (size_t at = from; at < text.size();) {
        Line line = LineAt(text, at);
        at = line.next;
        bool first = !place.anyLine && line.begin == 0;
        place.anyLine = true;
        if (!place.sectionFound) {
            if (line.kind == LineKind::Header) {
                if (EqualsIgnoreAsciiCase(line.name, section)) {
                    place.sectionFound = true;
                    place.lastLine = line;
                } else if (!first) {
                    place.blankBeforeLastHeader = previousBlank;
                }
            }
            previousBlank = line.kind == LineKind::Blank;
            place.lastLineBlank = previousBlank;
            continue;
        }
        // Only the first section of the name counts.
        if (line.kind == LineKind::Header)
            break;
        if (line.kind != LineKind::Blank)
            place.lastLine = line;
        if (line.kind == LineKind::Key && EqualsIgnoreAsciiCase(line.name, key)) {
            place.keyFound = true;
            place.keyLine = line;
            break;
        }
    }
    return place;
}

// Room for the keys a dialog sets, so that setting them moves the text rather than copies it.
constexpr disk::ReadRules kSettingsRead{.toEnd = true, .keepOnError = false, .spare = 1 << 16};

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

// What setting a key changed in the text: bytes from `at` on moved by `delta`; a section added
// at the end has its header at `header`.
struct Edit {
    size_t at;
    long delta;
    size_t header = std::string::npos;
};

// Sets the key in the text of the file (empty for a new one), found at `place`.
Edit SetKey(std::string& text, const Place& place, std::string_view section, std::string_view key,
            const std::string& value) {
    std::string stored = StoredValue(value);
    if (place.keyFound) {
        const Line& line = place.keyLine;
        size_t oldLength = line.end - line.valueBegin;
        text.replace(line.valueBegin, oldLength, stored);
        return {line.valueBegin, long(stored.size()) - long(oldLength)};
    }

    size_t firstLf = text.find('\n');
    bool crlf = firstLf == std::string::npos || (firstLf > 0 && text[firstLf - 1] == '\r');
    std::string_view eol = crlf ? "\r\n" : "\n";
    std::string keyLine = std::string(key) + "=" + stored + std::string(eol);

    if (place.sectionFound) {
        const Line& last = place.lastLine;
        std::string insert = last.next == last.end ? std::string(eol) + keyLine : keyLine;
        text.insert(last.next, insert);
        return {last.next, long(insert.size())};
    }

    std::string add;
    if (!text.empty() && text.back() != '\n')
        add += eol;
    // Follow the file: a blank line before the new header if its last header has one.
    if (place.anyLine && !place.lastLineBlank && place.blankBeforeLastHeader)
        add += eol;
    size_t at = text.size();
    size_t header = at + add.size();
    add += "[" + std::string(section) + "]" + std::string(eol) + keyLine;
    text += add;
    return {at, long(add.size()), header};
}

// Puts `text` in place of the file at `target` through a temporary file beside it.
bool ReplaceFile(const std::string& target, const std::string& text) {
    AtomicFile file;
    std::string error;
    if (!file.Create(target, error))
        return false;
    file.SetTextMode(false);
    file.Write(text);
    return file.Commit(error);
}

} // namespace

ProfileFile::ProfileFile(const std::string& path) : m_strTarget(path) {
    // Written through a symbolic link: the file it names is replaced, the link stays. A
    // dangling link reads as a missing file and is never written.
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char* resolved = ::realpath(path.c_str(), nullptr);
        m_bLinkBroken = resolved == nullptr;
        if (resolved)
            m_strTarget = resolved;
        std::free(resolved);
    }
    switch (disk::ReadRegularFile(m_bLinkBroken ? path : m_strTarget, m_text, kSettingsRead)) {
    case disk::ReadResult::Read:
        m_nState = Read;
        // A settings file the user made read-only stays as it is: no write bit, or none for us.
        m_bReadOnly = ::access(m_strTarget.c_str(), W_OK) != 0 ||
                      (::stat(m_strTarget.c_str(), &st) == 0 && (st.st_mode & 0222) == 0);
        break;
    case disk::ReadResult::Missing:
        m_nState = Missing;
        break;
    case disk::ReadResult::Failed:
        m_nState = Unreadable;
        break;
    }
}

size_t ProfileFile::SectionStart(std::string_view section) const {
    std::string name(section);
    for (char& c : name)
        c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    auto found = m_sections.find(name);
    if (found != m_sections.end())
        return found->second;
    size_t start = std::string::npos;
    for (size_t at = 0; at < m_text.size();) {
        Line line = LineAt(m_text, at);
        if (line.kind == LineKind::Header && EqualsIgnoreAsciiCase(line.name, section)) {
            start = line.begin;
            break;
        }
        at = line.next;
    }
    m_sections.emplace(std::move(name), start);
    return start;
}

std::string ProfileFile::Get(const std::string& section, const std::string& key,
                             const std::string& defaultValue) const {
    if (m_nState != Read)
        return defaultValue;
    std::string_view name = Trim(section);
    size_t start = SectionStart(name);
    if (start == std::string::npos)
        return defaultValue;
    Place place = Locate(m_text, name, Trim(key), start);
    if (!place.keyFound)
        return defaultValue;
    const Line& line = place.keyLine;
    std::string_view value(m_text.data() + line.valueBegin, line.valueEnd - line.valueBegin);
    return std::string(Unquote(Trim(value)));
}

bool ProfileFile::Set(const std::string& section, const std::string& key,
                      const std::string& value) {
    std::string_view name = Trim(section);
    std::string_view keyName = Trim(key);
    if (!ValidSection(name) || !ValidKey(keyName) || HoldsLineBreakOrNul(value))
        return false;
    // Replacing a file we cannot read would lose it.
    if (m_bLinkBroken || m_bReadOnly || m_nState == Unreadable)
        return false;
    size_t start = SectionStart(name);
    Place place = Locate(m_text, name, keyName, start == std::string::npos ? 0 : start);
    Edit edit = SetKey(m_text, place, name, keyName, value);
    for (auto& [cached, offset] : m_sections)
        if (offset != std::string::npos && offset >= edit.at)
            offset = size_t(long(offset) + edit.delta);
    if (edit.header != std::string::npos) {
        std::string lower(name);
        for (char& c : lower)
            c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        m_sections[lower] = edit.header;
    }
    m_bChanged = true;
    return true;
}

bool ProfileFile::Save() {
    if (!m_bChanged)
        return true;
    if (!ReplaceFile(m_strTarget, m_text))
        return false;
    m_nState = Read;
    m_bChanged = false;
    return true;
}

std::string GetProfileString(const std::string& section, const std::string& key,
                             const std::string& defaultValue, const std::string& path) {
    return ProfileFile(path).Get(section, key, defaultValue);
}

bool WriteProfileString(const std::string& section, const std::string& key,
                        const std::string& value, const std::string& path) {
    ProfileFile file(path);
    return file.Set(section, key, value) && file.Save();
}
