#pragma once

// The settings file: a profile file of "[SECTION]" headers and "key=value" lines, read and
// written one key at a time. Plain C++ and POSIX; no Qt.
//
// How a file is read
// - Lines end in LF or CRLF; the last line may lack its line end. A UTF-8 byte-order mark at the
//   start of the file is skipped.
// - Blanks (spaces, tabs, stray carriage returns) around section names, keys and values are
//   ignored. Section and key names match without regard to ASCII case.
// - "[name]" starts a section; text after the "]" is ignored. A line starting with ";" is a
//   comment. Any other line with an "=" is a key: the key is the text before the first "=", the
//   value the text after it. Lines that are none of these (no "=", a "[" without "]") are ignored.
// - A NUL byte ends the readable text of its line; the line after it is read normally.
// - The first section of a name is the only one used; within it, the first line of a key wins.
//   Later duplicates are ignored when reading and kept as they are when writing.
// - A value enclosed in a matching pair of double quotes or single quotes is returned without
//   them. Values are returned whole, whatever their length.
//
// How a file is written
// - The file is read whole, one key is changed, and the result goes to a temporary file in the
//   same folder that is then renamed over the old one. Every other byte stays as it was: comments,
//   blank lines, other sections, their order and their line ends.
// - An existing key keeps its line: the key as spelled, the blanks around "=" and the line's own
//   line end; only the text after "=" changes.
// - A missing key is added at the end of its section: after the section's last non-blank line, so
//   blank lines that separate it from the next section stay where they are.
// - A missing section is added at the end of the file, with the key. A blank line goes before the
//   new header if the file's last section header (below the first line) has one before it, or if
//   the file has no such header; none when the file is empty or already ends in a blank line.
// - Added lines end as the file's lines do: CRLF if the first line end in the file is CRLF, LF if
//   it is LF; a new file, or one without any line end, gets CRLF. When a key goes after a last line
//   that has no line end, that line gets one first.
// - A value that would not read back as written (blanks at either end, or a matching pair of
//   quotes around it) is stored enclosed in double quotes, so that reading it gives it back
//   exactly: "  a " is stored as `key="  a "`.
// - Refused (false, file untouched): a value holding a line feed, carriage return or NUL, which no
//   single line can hold (no escape is used: backslashes are common in stored paths and must read
//   back unchanged); an empty section name or one holding "]", LF, CR or NUL; an empty key or one
//   holding "=", LF, CR or NUL, or one starting with "[" or ";" (it would read as a header or a
//   comment). Names are taken without the blanks at either end, as when reading.
// - Also false, the old file byte for byte as it was: an existing file that cannot be read whole
//   (or is not a regular file), a folder that cannot take the temporary file, any write error
//   (a full disk, a file size limit). A new file is removed again when its write fails.
// - A symbolic link at `path` is written through: the file it names is replaced, the link stays.
// - A settings file that is read-only (no write permission for the writer, or no write bit at
//   all) is left as it is: the write is refused.
//
// `path` is used as given, never mapped to another spelling: a file that differs only in case is
// neither read nor written instead. Should the shared writer still aim elsewhere (a scan root
// spelled as a case twin of the settings folder), the write is refused. A dangling link at `path`
// is refused too.

#include <string>
#include <string_view>
#include <unordered_map>

// One settings file, read once: any number of keys read and set in memory, then written back
// with one write. The results are those of the same calls to the functions below, one by one.
class ProfileFile {
public:
    explicit ProfileFile(const std::string& path);

    std::string Get(const std::string& section, const std::string& key,
                    const std::string& defaultValue) const;
    // Sets the key in the text held; false when the write is refused (see above).
    bool Set(const std::string& section, const std::string& key, const std::string& value);
    // Puts the text in place of the file when a key was set. False when that failed; the file is
    // then as it was.
    bool Save();

private:
    // Offset of the first header of a section, npos when there is none; found once.
    size_t SectionStart(std::string_view section) const;

    enum State { Read, Missing, Unreadable };
    std::string m_strTarget; // the file itself, symbolic links followed
    std::string m_text;
    State m_nState = Unreadable;
    bool m_bLinkBroken = false;
    bool m_bReadOnly = false;
    bool m_bChanged = false;
    mutable std::unordered_map<std::string, size_t> m_sections; // by lower-cased name
};

// The value of `key` in `section` of the file `path`, or `defaultValue` when the file, the
// section or the key is missing or the file cannot be read.
std::string GetProfileString(const std::string& section, const std::string& key,
                             const std::string& defaultValue, const std::string& path);

// Sets `key` in `section` of the file `path` to `value`, creating the key, the section and the
// file as needed. True when the new file is in place; false when the write was refused or failed,
// in which case the file is as it was before.
bool WriteProfileString(const std::string& section, const std::string& key,
                        const std::string& value, const std::string& path);
