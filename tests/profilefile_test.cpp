// The settings file: reading with defaults, writing one key in place, and keeping every other
// byte of the file through writes, refusals and failures.

#include "site/disk.h"
#include "site/profilefile.h"
#include "site/recentroots.h"
#include "tests/support/files.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/tempsite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// Names the content of a folder in sorted order, since a directory iterator gives no fixed order.
// The tests use it to show that no temporary file stays behind.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Two digits with a leading zero, so 3 gives "id03". The buffer has room for the four characters
// and the terminator.
std::string Id(int k) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "id%02d", k);
    return buf;
}

// What the root file dialog does on OK with a start file not yet in the list: shift the ten
// entries of both sections down by one and put the new pair first.
void RecordRecent(const std::string& ini, const std::string& start, const std::string& root) {
    // The old entries are read before the first write, because writing id01 would otherwise
    // destroy the value that id02 needs. With A, B, C in id00 to id02 the result is new, A, B, C
    // in id00 to id03, and the old id09 drops out. An entry that is missing reads as "" and is
    // written as an empty key.
    std::string starts[10], roots[10];
    for (int k = 0; k < 10; ++k) {
        starts[k] = GetProfileString("START", Id(k), "", ini);
        roots[k] = GetProfileString("PATH", Id(k), "", ini);
    }
    // The asserts return from this function at the first failed write, which GoogleTest allows
    // only because it returns void.
    for (int k = 1; k < 10; ++k) {
        ASSERT_TRUE(WriteProfileString("START", Id(k), starts[k - 1], ini));
        ASSERT_TRUE(WriteProfileString("PATH", Id(k), roots[k - 1], ini));
    }
    ASSERT_TRUE(WriteProfileString("START", "id00", start, ini));
    ASSERT_TRUE(WriteProfileString("PATH", "id00", root, ini));
}

// The fixture has the same name as the class that holds a settings file, so the tests write
// ::ProfileFile when they mean that class.
class ProfileFile : public ::testing::Test {
protected:
    // Declared before m_ini, whose initializer asks it for a path; members are initialized in the
    // order of their declaration.
    TempSite m_site{"ProfileFile"};
    std::string m_ini = m_site.Path("tavisk.ini");
};

TEST_F(ProfileFile, MissingOrUnusableFilesGiveTheDefault) {
    EXPECT_EQ(GetProfileString("CONFIG", "Editor", "WordPad.exe", m_ini), "WordPad.exe");
    m_site.MakeDir("folder.ini");
    EXPECT_EQ(GetProfileString("CONFIG", "Editor", "d", m_site.Path("folder.ini")), "d");
    m_site.MakeFifo("pipe.ini"); // must not wait for a writer
    EXPECT_EQ(GetProfileString("CONFIG", "Editor", "d", m_site.Path("pipe.ini")), "d");
    // A plain file stands where the path needs a folder, so the settings file below it cannot
    // exist.
    m_site.Write("file", "x");
    EXPECT_EQ(GetProfileString("CONFIG", "Editor", "d", m_site.Path("file/tavisk.ini")), "d");
    m_site.Write("empty.ini", "");
    EXPECT_EQ(GetProfileString("CONFIG", "Editor", "d", m_site.Path("empty.ini")), "d");
}

TEST_F(ProfileFile, ReadsTheFirstMatchingKeyOfTheFirstMatchingSection) {
    // Only the first matching section is searched: where [CONFIG] lacks the key and a later
    // [Config] has it, the default is given. A NUL cuts its line, so "[CON\0FIG]" loses its
    // closing bracket and is no header, and the key after it belongs to no section. The s suffix
    // keeps such bytes in the test text, which would otherwise end at the first NUL.
    struct {
        const char* what;
        std::string text;
        const char* want; // the default is "DEF"
    } cases[] = {
        {"case ignored", "[config]\r\nEDITOR=vi\r\n", "vi"},
        {"blanks around names and value", "  [ CONFIG ]  \n \t Editor \t=  vi  \t\n", "vi"},
        {"blanks inside the value kept", "[CONFIG]\nEditor=C:\\Program Files\\ed.exe\n",
         "C:\\Program Files\\ed.exe"},
        {"double quotes taken off", "[CONFIG]\nEditor=\"  spaced \"\n", "  spaced "},
        {"single quotes taken off", "[CONFIG]\nEditor= 'a b' \n", "a b"},
        {"quotes that do not pair", "[CONFIG]\nEditor=\"a'\n", "\"a'"},
        {"a lone quote", "[CONFIG]\nEditor=\"\n", "\""},
        {"empty value is no default", "[CONFIG]\nEditor=\n", ""},
        {"only the first = splits", "[CONFIG]\nEditor=a=b\n", "a=b"},
        {"no trailing line end", "[CONFIG]\r\nEditor=vi", "vi"},
        {"trailing CR at the end", "[CONFIG]\r\nEditor=vi\r", "vi"},
        {"doubled CR", "[CONFIG]\r\r\nEditor=vi\r\r\n", "vi"},
        {"byte-order mark", "\xEF\xBB\xBF[CONFIG]\r\nEditor=vi\r\n", "vi"},
        {"text after the header", "[CONFIG] ; ours\nEditor=vi\n", "vi"},
        {"first key wins", "[CONFIG]\nEditor=one\nEDITOR=two\n", "one"},
        {"first section wins", "[CONFIG]\nx=1\n[Config]\nEditor=two\n", "DEF"},
        {"key of another section", "[CONFIG]\n[START]\nEditor=vi\n", "DEF"},
        {"key before any section", "Editor=vi\n[CONFIG]\n", "DEF"},
        {"comment", "[CONFIG]\n; Editor=vi\n", "DEF"},
        {"line without =", "[CONFIG]\nEditor\n", "DEF"},
        {"empty key", "[CONFIG]\n=vi\n", "DEF"},
        {"unclosed [ is no header", "[CONFIG]\n[junk\nEditor=vi\n", "vi"},
        {"NUL ends its line", "[CONFIG]\nEditor=vi\0junk\nid00=a\n"s, "vi"},
        {"the line after a NUL is read", "[CONFIG]\n\0Editor=no\nEditor=yes\n"s, "yes"},
        {"NUL inside a header", "[CON\0FIG]\nEditor=vi\n"s, "DEF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same file is overwritten for each case, so the reader must take its text from the
        // disk on each call.
        m_site.Write("case.ini", c.text);
        EXPECT_EQ(GetProfileString("CONFIG", "Editor", "DEF", m_site.Path("case.ini")), c.want);
    }
}

TEST_F(ProfileFile, ValuesReadBackExactlyAsWritten) {
    // Reading trims blanks and takes off a pair of quotes, so "  leading" or "'single'" written as
    // they are would come back changed. The writer has to protect such values, and an empty value
    // must come back as empty and not as the default.
    const std::string values[] = {
        "",
        "C:\\site\\index.htm",
        "  leading",
        "trailing\t",
        "\"quoted\"",
        "'single'",
        "\"\"",
        "\"",
        "a=b ; [c]",
        "[START]",
        std::string(5000, 'x'), // no 80- or 100-character limit
    };
    for (const auto& v : values) {
        SCOPED_TRACE(v.substr(0, 20));
        // Once as a new key, once over an existing one.
        ASSERT_TRUE(WriteProfileString("START", "id00", v, m_ini));
        EXPECT_EQ(GetProfileString("START", "id00", "DEF", m_ini), v);
        // This time the key exists and its line is replaced. The read that follows uses other
        // letter case for both names, which must make no difference.
        ASSERT_TRUE(WriteProfileString("START", "id00", v, m_ini));
        EXPECT_EQ(GetProfileString("start", "ID00", "DEF", m_ini), v);
        // The key is named after the length of the value, so values of equal length share one: "
        // leading", "trailing" with its tab and "a=b ; [c]" all go to n9. Each is read back before
        // the next one replaces it.
        ASSERT_TRUE(WriteProfileString("PATH", "n" + std::to_string(v.size()), v, m_ini));
        EXPECT_EQ(GetProfileString("PATH", "N" + std::to_string(v.size()), "DEF", m_ini), v);
    }
    // The last value, 5000 characters long, must still be there after the same text was written to
    // the other section.
    EXPECT_EQ(GetProfileString("START", "id00", "DEF", m_ini), values[10]);
}

TEST_F(ProfileFile, AWriteChangesOnlyItsKeyAndAddsLinesInTheFilesStyle) {
    // Replacing a value keeps the spelling of its key, the blanks before the value and the line
    // end, but not the blanks after the old value: "  K = old value  " becomes "  K = v". New
    // lines take the first line end found in the file, or CRLF if there is none. A new section is
    // set off by a blank line unless the last header of the file follows its predecessor at once.
    struct {
        const char* what;
        std::string before;
        std::string after; // after setting k=v in section S
    } cases[] = {
        {"new file: CRLF", "", "[S]\r\nk=v\r\n"},
        {"value replaced in place", "[A]\nx=1\n[s]\n  K = old value  \nz=2\n",
         "[A]\nx=1\n[s]\n  K = v\nz=2\n"},
        {"the key line keeps its own line end", "[S]\r\nk=old\nz=1\r\n", "[S]\r\nk=v\nz=1\r\n"},
        {"key added after the last non-blank line", "[S]\na=1\n; note\n\n\n[T]\n",
         "[S]\na=1\n; note\nk=v\n\n\n[T]\n"},
        {"key added to a last line without line end", "[S]\r\na=1", "[S]\r\na=1\r\nk=v\r\n"},
        {"key added under a bare header", "[S]", "[S]\r\nk=v\r\n"},
        {"first of duplicate sections", "[S]\na=1\n[T]\n[s]\nk=old\n",
         "[S]\na=1\nk=v\n[T]\n[s]\nk=old\n"},
        {"first of duplicate keys", "[S]\nk=1\nk=2\n", "[S]\nk=v\nk=2\n"},
        {"junk lines kept", "[S]\nno equals\n[x\n\x01\0\xff\nk=old\n"s,
         "[S]\nno equals\n[x\n\x01\0\xff\nk=v\n"s},
        {"byte-order mark kept", "\xEF\xBB\xBF[S]\r\nk=old\r\n", "\xEF\xBB\xBF[S]\r\nk=v\r\n"},
        {"section added: blank line as before the last header", "[A]\nx=1\n\n[B]\ny=2\n",
         "[A]\nx=1\n\n[B]\ny=2\n\n[S]\nk=v\n"},
        {"section added: none where headers follow at once", "[A]\nx=1\n[B]\ny=2\n",
         "[A]\nx=1\n[B]\ny=2\n[S]\nk=v\n"},
        {"section added after a single section", "[A]\nx=1", "[A]\nx=1\n\n[S]\nk=v\n"},
        {"section added after a blank last line", "[A]\r\nx=1\r\n\r\n",
         "[A]\r\nx=1\r\n\r\n[S]\r\nk=v\r\n"},
        {"the first line end decides", "[A]\nx=1\r\n", "[A]\nx=1\r\n\n[S]\nk=v\n"},
        {"no line end at all: CRLF", "junk", "junk\r\n\r\n[S]\r\nk=v\r\n"},
        {"NUL-cut header is no match", "[S\0]\nk=1\n"s, "[S\0]\nk=1\n\n[S]\nk=v\n"s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = m_site.Path("case.ini");
        // Removes what the previous case left. When the text before is empty no file is written
        // either, so the first case starts from a missing file and not from an empty one.
        fs::remove(path);
        if (!c.before.empty())
            m_site.Write("case.ini", c.before);
        ASSERT_TRUE(WriteProfileString("S", "k", "v", path));
        // Compares the whole file, so a byte changed anywhere outside the key shows up, not just a
        // wrong value.
        EXPECT_EQ(ReadFile(path), c.after);
        EXPECT_EQ(GetProfileString("S", "k", "DEF", path), "v");
    }
}

TEST_F(ProfileFile, FirstUseWritesTheNewestRootAndNineEmptyKeysInBothSections) {
    // In a new file the keys stand in the order in which they were written. RecordRecent writes
    // id01 to id09 first and id00 last, so id00 ends up at the bottom of its section. The writes
    // alternate between the sections, and each new key still joins the lines of its own section.
    RecordRecent(m_ini, "C:\\site\\index.htm", "C:/site/");
    std::string want = "[START]\r\n";
    for (int k = 1; k < 10; ++k)
        want += Id(k) + "=\r\n";
    want += "id00=C:\\site\\index.htm\r\n\r\n[PATH]\r\n";
    for (int k = 1; k < 10; ++k)
        want += Id(k) + "=\r\n";
    want += "id00=C:/site/\r\n";
    EXPECT_EQ(ReadFile(m_ini), want);
    EXPECT_EQ(GetProfileString("START", "id00", "", m_ini), "C:\\site\\index.htm");
    EXPECT_EQ(GetProfileString("PATH", "id00", "", m_ini), "C:/site/");
    // The key is present with an empty value, so the answer is "" and not the default.
    EXPECT_EQ(GetProfileString("PATH", "id09", "DEF", m_ini), "");
    EXPECT_EQ(Entries(m_site.Root()), std::vector<std::string>{"tavisk.ini"}); // no temporary left
}

TEST_F(ProfileFile, EveryUnrelatedLineSurvivesASeriesOfWrites) {
    const std::string head = "; tavisk settings\r\n"
                             "[CONFIG]\r\n"
                             "Editor = \"C:\\Program Files\\ed.exe\"\r\n"
                             "\r\n"
                             "[VIEW]\r\n"
                             "; not ours, kept\r\n"
                             "Font=Courier\r\n"
                             "\r\n";
    m_site.Write("tavisk.ini", head + "[START]\r\nid00=C:\\old\\index.htm\r\n\r\n"
                                      "[PATH]\r\nid00=C:/old/"); // no line end at the very end
    RecordRecent(m_ini, "C:\\one\\index.htm", "C:/one/");
    RecordRecent(m_ini, "C:\\two\\index.htm", "C:/two/");
    // Two rounds on one old entry fill id00 to id02, which leaves id03 to id09 empty. Unlike in a
    // new file, id00 stays on top here, because its line was already there and is replaced in
    // place. The blank line before [PATH] stays where it was, since new keys go in after the last
    // line that is not blank.
    std::string empties;
    for (int k = 3; k < 10; ++k)
        empties += Id(k) + "=\r\n";
    EXPECT_EQ(ReadFile(m_ini), head +
                                   "[START]\r\n"
                                   "id00=C:\\two\\index.htm\r\n"
                                   "id01=C:\\one\\index.htm\r\n"
                                   "id02=C:\\old\\index.htm\r\n" +
                                   empties +
                                   "\r\n"
                                   "[PATH]\r\n"
                                   "id00=C:/two/\r\n"
                                   "id01=C:/one/\r\n"
                                   "id02=C:/old/\r\n" +
                                   empties);
    // The line in the file still has its quotes; they are taken off only in the value returned.
    EXPECT_EQ(GetProfileString("CONFIG", "Editor", "", m_ini), "C:\\Program Files\\ed.exe");
}

TEST_F(ProfileFile, RefusesWhatNoLineCanHoldAndLeavesTheFileAsItWas) {
    const std::string before = "[S]\r\nk=old\r\n";
    // Each entry would be read back as something else. A line break in a value starts a new line
    // and a NUL cuts it, a "]" ends a section name early, and an "=" ends a key early. A key that
    // begins with "[" would look like a header and one that begins with ";" like a comment. A name
    // that is empty once trimmed is refused too.
    struct {
        std::string section, key, value;
    } cases[] = {
        {"S", "k", "two\nlines"}, {"S", "k", "cr\rhere"}, {"S", "k", "nul\0here"s},
        {"", "k", "v"},           {" \t", "k", "v"},      {"a]b", "k", "v"},
        {"a\nb", "k", "v"},       {"S", "", "v"},         {"S", "a=b", "v"},
        {"S", "[x]", "v"},        {"S", " ;x", "v"},      {"S", "a\r\nb", "v"},
        {"S", "a\0b"s, "v"},
    };
    m_site.Write("tavisk.ini", before);
    std::string fresh = m_site.Path("fresh.ini");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section + "|" + c.key + "|" + c.value);
        EXPECT_FALSE(WriteProfileString(c.section, c.key, c.value, m_ini));
        EXPECT_EQ(ReadFile(m_ini), before);
        // The same request against a file that does not exist: a refusal must not leave an empty
        // file behind.
        EXPECT_FALSE(WriteProfileString(c.section, c.key, c.value, fresh));
        EXPECT_FALSE(fs::exists(fresh));
    }
    // Blanks around names are not part of them, as when reading.
    EXPECT_TRUE(WriteProfileString(" S ", "\tk ", "new", m_ini));
    EXPECT_EQ(ReadFile(m_ini), "[S]\r\nk=new\r\n");
}

TEST_F(ProfileFile, AFailedWriteKeepsTheOldFileByteForByte) {
    const std::string before = "; mine\n[START]\nid00=C:\\site\\index.htm\n";
    m_site.Write("tavisk.ini", before);
    std::string fresh = m_site.Path("fresh.ini");
    bool wrote, wroteFresh;
    {
        // The old text is 38 bytes long, so the limit is 48. Neither the old file with a value of
        // 100 characters added nor the new file with that value alone can fit.
        FileSizeLimit limit(before.size() + 10); // a full disk, as far as the write can tell
        ASSERT_TRUE(limit.Set());
        wrote = WriteProfileString("START", "id01", std::string(100, 'x'), m_ini);
        wroteFresh = WriteProfileString("START", "id01", std::string(100, 'x'), fresh);
    }
    // Checked only after the block has ended, so that the limit no longer applies to what the
    // checks read or print.
    EXPECT_FALSE(wrote);
    EXPECT_FALSE(wroteFresh);
    EXPECT_EQ(ReadFile(m_ini), before);
    // A single entry shows two things at once: the new file was not left half written, and no
    // temporary file remains.
    EXPECT_EQ(Entries(m_site.Root()), std::vector<std::string>{"tavisk.ini"});

    // Places that cannot take the file, or hold something that must not be replaced.
    m_site.Write("plain", "p");
    m_site.MakeDir("folder.ini");
    m_site.MakeFifo("pipe.ini");
    // In turn the folder is missing, a plain file stands where the folder should be, and the path
    // itself names a folder or a pipe.
    for (const char* rel : {"missing/tavisk.ini", "plain/tavisk.ini", "folder.ini", "pipe.ini"}) {
        SCOPED_TRACE(rel);
        EXPECT_FALSE(WriteProfileString("START", "id00", "v", m_site.Path(rel)));
    }
    EXPECT_FALSE(fs::exists(m_site.Path("missing")));
    EXPECT_EQ(ReadFile(m_site.Path("plain")), "p");
    EXPECT_TRUE(fs::is_directory(m_site.Path("folder.ini")));
    EXPECT_TRUE(fs::is_fifo(m_site.Path("pipe.ini")));
}

// The second read of every open file fails, as a failing disk does part way through a file.
class SecondReadFails : public disk::FileSystem {
public:
    // Counts the reads of each descriptor, starting from the zero a new map entry holds. The first
    // read goes to the real file system, the second reports an I/O error, and later ones go
    // through again.
    long Read(int fd, char* buf, size_t n) override {
        if (++m_reads[fd] == 2) {
            errno = EIO;
            return -1;
        }
        return disk::FileSystem::Read(fd, buf, n);
    }
    void Close(int fd) override {
        // The system may give the number of a closed descriptor to the next file opened. Without
        // dropping the count, that file would start at the count of the previous one and its
        // errors would come at the wrong read.
        m_reads.erase(fd);
        disk::FileSystem::Close(fd);
    }

private:
    std::map<int, int> m_reads;
};

TEST_F(ProfileFile, AReadErrorMakesTheFileUnreadableAndLeavesItAsItIs) {
    // The settings file is read to its end: the error comes after the whole text, and still the
    // file counts as unreadable, so nothing half-read is ever written back. A page is read as
    // far as its size and keeps what it read.
    const std::string before = "[CONFIG]\nEditor=vi\n";
    m_site.Write("tavisk.ini", before);
    SecondReadFails failing;
    // Replaces the file system for the whole program, so it has to be put back before failing goes
    // out of scope. The results are kept in variables and checked after that, because the checks
    // read the file themselves.
    disk::SetFileSystem(&failing);
    // The first read already delivers the text with Editor=vi. The default is still expected,
    // because the read that should confirm the end of the file fails.
    std::string value = GetProfileString("CONFIG", "Editor", "default", m_ini);
    bool wrote = WriteProfileString("CONFIG", "Editor", "emacs", m_ini);
    std::string page;
    bool pageRead = disk::ReadWholeFile(m_ini, page);
    disk::SetFileSystem(nullptr);
    EXPECT_EQ(value, "default");
    EXPECT_FALSE(wrote);
    EXPECT_EQ(ReadFile(m_ini), before);
    EXPECT_TRUE(pageRead);
    EXPECT_EQ(page, before);
}

TEST_F(ProfileFile, PermissionFailuresKeepTheOldFile) {
    // The superuser may write in a folder of mode 0555 and read a file of mode 0, so the refusals
    // below would not happen.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    const std::string before = "[START]\nid00=a\n";
    m_site.Write("ro/tavisk.ini", before);
    m_site.Write("locked.ini", before);
    std::string ro = m_site.Path("ro");
    std::string locked = m_site.Path("locked.ini");
    ::chmod(ro.c_str(), 0555);
    ::chmod(locked.c_str(), 0);
    // Only the folder is locked here, and that is enough: neither the existing file nor a new one
    // beside it can be written.
    EXPECT_FALSE(WriteProfileString("START", "id00", "b", m_site.Path("ro/tavisk.ini")));
    EXPECT_FALSE(WriteProfileString("START", "id01", "b", m_site.Path("ro/new.ini")));
    EXPECT_EQ(GetProfileString("START", "id00", "DEF", locked), "DEF");
    EXPECT_FALSE(WriteProfileString("START", "id00", "b", locked)); // would lose what it holds
    ::chmod(ro.c_str(), 0755);
    ::chmod(locked.c_str(), 0644);
    // Compared only after the modes are given back, since locked.ini cannot be read without its
    // read bit.
    EXPECT_EQ(Entries(ro), std::vector<std::string>{"tavisk.ini"});
    EXPECT_EQ(ReadFile(m_site.Path("ro/tavisk.ini")), before);
    EXPECT_EQ(ReadFile(locked), before);
}

TEST_F(ProfileFile, ThePathReachesTheDiskAsGiven) {
    // Another file that differs only in case is never read or written instead.
    m_site.Write("TAVISK.INI", "[START]\r\nid00=other\r\n");
    // This expects a file system that tells upper and lower case apart, where the two names are
    // two files.
    EXPECT_EQ(GetProfileString("START", "id00", "DEF", m_ini), "DEF");
    ASSERT_TRUE(WriteProfileString("START", "id00", "mine", m_ini));
    EXPECT_EQ(ReadFile(m_ini), "[START]\r\nid00=mine\r\n");
    EXPECT_EQ(ReadFile(m_site.Path("TAVISK.INI")), "[START]\r\nid00=other\r\n");

    // A symbolic link is written through and stays a link.
    fs::create_symlink("tavisk.ini", m_site.Path("link.ini"));
    ASSERT_TRUE(WriteProfileString("START", "id01", "linked", m_site.Path("link.ini")));
    EXPECT_TRUE(fs::is_symlink(m_site.Path("link.ini")));
    EXPECT_EQ(ReadFile(m_ini), "[START]\r\nid00=mine\r\nid01=linked\r\n");
    // The link points into a folder that does not exist. The write fails and must not create that
    // folder on the way.
    fs::create_symlink("nowhere/x.ini", m_site.Path("dangling.ini"));
    EXPECT_FALSE(WriteProfileString("START", "id00", "v", m_site.Path("dangling.ini")));
    EXPECT_FALSE(fs::exists(m_site.Path("nowhere")));

    // A scan root spelled as a case twin of the settings folder does not redirect the write.
    m_site.Write("cfg/tavisk.ini", "[S]\nk=lower\n");
    m_site.Write("Cfg/tavisk.ini", "[S]\nk=upper\n");
    // The spelling is set for the whole program, so it is cleared right after the write and before
    // any check; the result waits in wrote. The file named in the call must change and its twin in
    // Cfg must not.
    disk::SetRootSpelling(m_site.Path("cfg/"), m_site.Path("Cfg/"));
    bool wrote = WriteProfileString("S", "k", "v", m_site.Path("cfg/tavisk.ini"));
    disk::SetRootSpelling("", "");
    EXPECT_TRUE(wrote);
    EXPECT_EQ(ReadFile(m_site.Path("cfg/tavisk.ini")), "[S]\nk=v\n");
    EXPECT_EQ(ReadFile(m_site.Path("Cfg/tavisk.ini")), "[S]\nk=upper\n");
}

TEST_F(ProfileFile, BinaryAndHugeFilesAreReadAndKeptWhole) {
    // A fixed seed gives the same bytes on every run, so a failure can be repeated. The 65536
    // bytes hold NULs, line ends and brackets in arbitrary places.
    std::mt19937 random(20240607);
    std::string junk(1 << 16, '\0');
    for (char& c : junk)
        c = char(random() % 256);
    m_site.Write("junk.ini", junk);
    std::string path = m_site.Path("junk.ini");
    EXPECT_EQ(GetProfileString("TAVISK_PROBE", "k", "DEF", path), "DEF");
    ASSERT_TRUE(WriteProfileString("TAVISK_PROBE", "k", "v", path));
    std::string after = ReadFile(path);
    // The new section is appended, so the junk must still stand unchanged as the first part of the
    // file.
    EXPECT_EQ(after.substr(0, junk.size()), junk);
    EXPECT_EQ(GetProfileString("tavisk_probe", "K", "DEF", path), "v");

    // Some megabytes: a long section and one value of a million bytes, read whole.
    std::string big = "[START]\n";
    for (int i = 0; i < 100000; ++i)
        big += "key" + std::to_string(i) + "=value " + std::to_string(i) + "\n";
    std::string longValue(1 << 20, 'L');
    big += "long=" + longValue + "\n[PATH]\nlast=1\n";
    m_site.Write("big.ini", big);
    path = m_site.Path("big.ini");
    EXPECT_EQ(GetProfileString("START", "long", "", path), longValue);
    EXPECT_EQ(GetProfileString("START", "key99999", "", path), "value 99999");
    ASSERT_TRUE(WriteProfileString("PATH", "last", "2", path));
    // The text ends in "last=1" and a line end, so the digit is the second byte from the end. With
    // that one byte changed the expected text must equal the file, which shows that nothing else
    // moved.
    big.replace(big.size() - 2, 1, "2");
    EXPECT_EQ(ReadFile(path), big);
}

// The recent list written as the dialog writes it on OK: loaded as the dialog opens, then
// recorded from one read and one write.
void RecordRecentAtOnce(const std::string& ini, const std::string& start, const std::string& root) {
    // The two lists carry the entries from the load to the record, so the file is not read key by
    // key between them. Both calls take the starts first and the roots second, and the new pair
    // comes after the lists.
    RecentList starts, roots;
    LoadRecentRoots(ini, starts, roots);
    RecordRecentRoot(ini, starts, roots, start, root);
}

TEST_F(ProfileFile, OneReadAndOneWriteGiveWhatKeyByKeyGives) {
    // Files of every shape the recent list meets: none, empty, sections missing, in another
    // order or twice, keys in another case, a byte-order mark, a last line without its end.
    const std::string shapes[] = {
        "",
        "; only a comment",
        "[CONFIG]\r\nEditor=ed\r\n",
        "\xEF\xBB\xBF[path]\nID03=/r/\n\n[Other]\nx=1\n[start]\nid00=/a.htm",
        "[START]\nid00=/a.htm\n[START]\nid01=/dup.htm\n\n[PATH]\nid00=/a/\n\n\n[Z]\n",
        "[X]\n" + std::string(5000, 'j') + "\n[PATH]\r\n  id00 = \"/q/\" \r\n",
    };
    int n = 0;
    for (const std::string& shape : shapes) {
        SCOPED_TRACE(shape.substr(0, 60));
        std::string byKey = m_site.Path("bykey" + std::to_string(n) + ".ini");
        std::string atOnce = m_site.Path("atonce" + std::to_string(n) + ".ini");
        // The first shape writes no file, so both ways start from a missing one. The counter is
        // raised here as well, so from now on it is one more than the index of the shape.
        if (n++ > 0) {
            m_site.Write(fs::path(byKey).filename(), shape);
            m_site.Write(fs::path(atOnce).filename(), shape);
        }
        // One round adds or replaces the keys; a second, on one shape, shifts what it wrote.
        for (int round = 0; round < (n == 4 ? 2 : 1); ++round) {
            std::string start = "/s" + std::to_string(round) + "/index.htm";
            // The root has a blank on either side, which plain writing would lose on reading, so
            // both ways must also protect the value in the same manner.
            RecordRecent(byKey, start, " /s" + std::to_string(round) + "/ ");
            RecordRecentAtOnce(atOnce, start, " /s" + std::to_string(round) + "/ ");
            ASSERT_EQ(ReadFile(atOnce), ReadFile(byKey)) << "round " << round;
        }
        ::ProfileFile file(atOnce);
        // Reads all ten roots through one file object and compares them with single reads of the
        // other file, so the two ways of reading are held to the same answers as well.
        for (int k = 0; k < 10; ++k)
            EXPECT_EQ(file.Get("path", Id(k), "DEF"),
                      GetProfileString("PATH", Id(k), "DEF", byKey));
    }
}

TEST_F(ProfileFile, AReadOnlyFileIsLeftAsItIs) {
    // No write bit binds root too: such a file is the user's to keep.
    const std::string before = "[START]\nid00=/a.htm\n";
    // None of the three modes has a write bit for anyone. They differ in who may read or execute,
    // which must make no difference to the refusal.
    for (mode_t mode : {0444, 0400, 0555}) {
        m_site.Write("tavisk.ini", before);
        ::chmod(m_ini.c_str(), mode);
        // The word struct is needed because stat is also the name of a function, which hides the
        // type.
        struct stat old;
        ::stat(m_ini.c_str(), &old);
        // The mode is printed in decimal if this fails, so 0444 appears as 292.
        EXPECT_FALSE(WriteProfileString("START", "id00", "/b.htm", m_ini)) << mode;
        ::ProfileFile file(m_ini);
        EXPECT_EQ(file.Get("START", "id00", ""), "/a.htm");
        // The change is refused at Set already and leaves nothing pending, which is why the Save
        // that follows succeeds without touching the file.
        EXPECT_FALSE(file.Set("START", "id01", "/c.htm"));
        EXPECT_TRUE(file.Save()); // nothing to write
        struct stat now;
        ::stat(m_ini.c_str(), &now);
        // A file replaced by a new one under the same name would have another inode, so this
        // notices a replacement even if the bytes were equal.
        EXPECT_EQ(now.st_ino, old.st_ino);
        EXPECT_EQ(now.st_mode, old.st_mode);
        EXPECT_EQ(ReadFile(m_ini), before);
        ::chmod(m_ini.c_str(), 0644);
    }
    // Through a link, the file it names decides; the link stays a link.
    m_site.Write("real.ini", before);
    ::chmod(m_site.Path("real.ini").c_str(), 0444);
    fs::create_symlink("real.ini", m_site.Path("link.ini"));
    EXPECT_FALSE(WriteProfileString("START", "id00", "/b.htm", m_site.Path("link.ini")));
    ::chmod(m_site.Path("real.ini").c_str(), 0644);
    // Once the real file has its write bit again, the same call through the same link goes
    // through, so the mode was the only reason for the refusal.
    EXPECT_TRUE(WriteProfileString("START", "id00", "/b.htm", m_site.Path("link.ini")));
    EXPECT_TRUE(fs::is_symlink(m_site.Path("link.ini")));
    EXPECT_EQ(ReadFile(m_site.Path("real.ini")), "[START]\nid00=/b.htm\n");
}

#if defined(__SANITIZE_ADDRESS__)
// A constant instead of a conditional block around the test, so the test is compiled in either
// case and reports itself as skipped.
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

TEST_F(ProfileFile, AHugeFileCostsLittleMoreThanItsSize) {
    if (kAddressSanitizer)
        GTEST_SKIP() << "the sanitizer's shadow memory defeats an address-space limit";
    // 12 MB of short lines before the recent list.
    std::string text = "[JUNK]\n";
    // Roughly 1.2 million lines of about ten bytes. A reader that kept an object of 32 bytes for
    // each line would need about 40 MB on top of the text, more than the limit below leaves.
    for (int i = 0; text.size() < (12u << 20); ++i)
        text += "k" + std::to_string(i) + "=v\n";
    text += "[START]\nid00=/a.htm\n[PATH]\nid00=/a/\n";
    m_site.Write("tavisk.ini", text);
    // The limit is set in a child process, because it would otherwise stay in force for the tests
    // that follow.
    pid_t child = ::fork();
    if (child == 0) {
        // The first number in statm is the size of the address space in pages. The limit is that
        // size in bytes plus the size of the file plus 16 MB, so about 28 MB may be added to what
        // the process has at the start.
        std::ifstream statm("/proc/self/statm");
        rlim_t pages = 0;
        statm >> pages;
        rlimit cap{pages * rlim_t(::sysconf(_SC_PAGESIZE)) + text.size() + (16u << 20),
                   RLIM_INFINITY};
        ::setrlimit(RLIMIT_AS, &cap);
        bool ok = false;
        // An allocation beyond the limit throws, and the exception must not travel up into the
        // copy of the test runner that the child carries. It is turned into the exit code instead.
        try {
            // The key stands in the last line, so the reader has to get through the whole file to
            // find it.
            ok = GetProfileString("PATH", "id00", "", m_ini) == "/a/";
            RecordRecentAtOnce(m_ini, "/b.htm", "/b/");
        } catch (...) {
            ok = false;
        }
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // The child leaves by _exit, which runs no exit handlers and does not flush output buffers
    // copied from the parent. Its result arrives only as the exit code, and a child killed by a
    // signal counts as a failure too.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // RecordRecentAtOnce returns nothing, so its work is checked in the file: the old start has
    // moved to id01 and the new root stands in id00.
    EXPECT_EQ(GetProfileString("START", "id01", "", m_ini), "/a.htm");
    EXPECT_EQ(GetProfileString("PATH", "id00", "", m_ini), "/b/");
}

} // namespace
