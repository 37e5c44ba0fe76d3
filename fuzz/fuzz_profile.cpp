// The settings file: the input is a section, a key, a value and the old file's body, in that
// order, the first three ended by a 0x1F byte. The key is read, then written, then read back.

#include "fuzz/fuzzcheck.h"
#include "site/profilefile.h"

#include <dirent.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

bool Holds(const std::string& s, std::string_view chars) {
    return s.find_first_of(chars) != std::string::npos;
}

// What the write must do with these names and this value: 1 take it, 0 refuse it, -1 either
// (a carriage return inside a name: blank at its ends, refused inside).
int Expected(const std::string& section, const std::string& key, const std::string& value) {
    using namespace std::string_view_literals;
    std::string s = Trim(section), k = Trim(key);
    if (Holds(value, "\n\r\0"sv))
        return 0;
    if (s.empty() || Holds(s, "]\n\0"sv))
        return 0;
    if (k.empty() || Holds(k, "=\n\0"sv) || k[0] == '[' || k[0] == ';')
        return 0;
    if (Holds(s, "\r") || Holds(k, "\r"))
        return -1;
    return 1;
}

std::string ReadAll(const std::string& path, bool& exists) {
    std::ifstream in(path, std::ios::binary);
    exists = bool(in);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Lines with their line ends.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        size_t end = nl == std::string::npos ? text.size() : nl + 1;
        out.push_back(text.substr(at, end - at));
        at = end;
    }
    return out;
}

bool SameLine(const std::string& oldLine, const std::string& newLine, bool last) {
    if (oldLine == newLine)
        return true;
    // A last line without a line end gets one when a line is added after it.
    return last && oldLine.back() != '\n' &&
           (newLine == oldLine + "\n" || newLine == oldLine + "\r\n");
}

// Every old line but at most one (the key's) is in the new file, in order.
bool KeptInOrder(const std::vector<std::string>& before, const std::vector<std::string>& after) {
    size_t n = before.size();
    // fwd[i]: lines of `after` used to match before[0..i) greedily from the front, or npos.
    std::vector<size_t> fwd(n + 1, std::string::npos);
    fwd[0] = 0;
    for (size_t i = 0, j = 0; i < n; ++i) {
        while (j < after.size() && !SameLine(before[i], after[j], i + 1 == n))
            ++j;
        if (j == after.size())
            break;
        fwd[i + 1] = ++j;
    }
    // bwd[i]: first line of `after` from which before[i..n) matches greedily from the back.
    std::vector<long> bwd(n + 1, -1);
    bwd[n] = long(after.size());
    for (size_t i = n, j = after.size(); i > 0; --i) {
        while (j > 0 && !SameLine(before[i - 1], after[j - 1], i == n))
            --j;
        if (j == 0)
            break;
        bwd[i - 1] = long(--j);
    }
    if (fwd[n] != std::string::npos)
        return true;
    for (size_t skip = 0; skip < n; ++skip)
        if (fwd[skip] != std::string::npos && bwd[skip + 1] >= 0 &&
            long(fwd[skip]) <= bwd[skip + 1])
            return true;
    return false;
}

size_t EntryCount(const std::string& folder) {
    size_t n = 0;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            n += std::string_view(e->d_name) != "." && std::string_view(e->d_name) != "..";
        closedir(d);
    }
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string kFolder = FuzzScratchFolder("profile");
    const std::string path = kFolder + "settings.ini";

    std::string input(reinterpret_cast<const char*>(data), size);
    std::string field[3];
    size_t at = 0;
    for (std::string& f : field) {
        size_t sep = input.find('\x1f', at);
        if (sep == std::string::npos)
            sep = input.size();
        f = input.substr(at, sep - at);
        at = sep < input.size() ? sep + 1 : sep;
    }
    const std::string& section = field[0];
    const std::string& key = field[1];
    const std::string& value = field[2];
    std::string body = input.substr(at);

    // An input that ends before the body stands for a missing file.
    bool newFile = at == input.size() && (input.empty() || input.back() != '\x1f');
    unlink(path.c_str());
    if (!newFile) {
        std::ofstream(path, std::ios::binary) << body;
    }

    (void)GetProfileString(section, key, "default", path);
    bool ok = WriteProfileString(section, key, value, path);
    int expected = Expected(section, key, value);
    if (expected >= 0)
        FUZZ_CHECK(ok == (expected == 1));

    bool exists = false;
    std::string after = ReadAll(path, exists);
    // Nothing is left behind beside the settings file.
    FUZZ_CHECK(EntryCount(kFolder) == (exists ? 1u : 0u));
    if (!ok) {
        FUZZ_CHECK(exists == !newFile);
        FUZZ_CHECK(after == body);
        return 0;
    }
    FUZZ_CHECK(exists);
    const std::string sentinel = "\n(missing)\n"; // no value can be this
    FUZZ_CHECK(GetProfileString(section, key, sentinel, path) == value);
    std::vector<std::string> before = Lines(body), now = Lines(after);
    FUZZ_CHECK(now.size() <= before.size() + 3);
    FUZZ_CHECK(KeptInOrder(before, now));
    return 0;
}
