#pragma once

// Writes a file so that nothing is lost: the text goes to a temporary file in the target's own
// folder, which replaces the target only once every byte is on disk. A failure at any point
// leaves the old file as it was.
//
// What the path names decides how it is written:
// - a regular file, or nothing yet: replaced (or made) through the temporary file, keeping the
//   old file's mode and, where the system allows, its owner and group;
// - a symbolic link: followed, link by link, and the file it names is replaced in that file's
//   own folder; the link stays as it is (a dangling link makes the file it names);
// - a device, FIFO or socket: written directly, as a shell redirection would, so that
//   /dev/stdout prints and /dev/null stays a device; a FIFO nobody reads is refused rather
//   than waited on; so is a path to a descriptor the process holds open (/dev/stdout,
//   /dev/fd/N), whatever it leads to: a regular file there is appended to;
// - a folder: refused.
// A file with several hard links is replaced under the name given: its other names keep the
// old text, as they would after any rename.

#include <string>
#include <string_view>

// True when `path` leads, through its symbolic links, to one of the process's open
// descriptors (/dev/stdout, /dev/fd/N, /proc/self/fd/N).
bool NamesOpenDescriptor(const std::string& path);

class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Prepares the write to `path`, exactly as given: a caller that wants the spelling on disk
    // of a model path asks the disk layer for it first. False when the path or its folder
    // cannot take it; `error` says why.
    bool Create(const std::string& path, std::string& error);
    // Text mode turns every line feed into carriage return + line feed.
    void SetTextMode(bool text) { m_bText = text; }
    void Write(std::string_view data);
    // Writes out what is buffered and puts the file in place. False on any write error.
    bool Commit(std::string& error);
    // The file the text goes to: the path given, symbolic links followed.
    const std::string& Target() const { return m_strTarget; }
    // True when the target is written directly (a device, FIFO or socket).
    bool Direct() const { return m_bDirect; }

private:
    bool OpenDirect(const std::string& path, bool socket, std::string& error);
    bool WriteOut(std::string_view data);
    bool Flush();
    void Discard();
    void CloseFolder();

    int m_fd = -1;
    int m_dirFd = -1; // the target's folder, while the temporary file waits in it
    bool m_bText = false;
    bool m_bDirect = false;
    int m_nError = 0;
    std::string m_strTarget;
    std::string m_strTemp; // its name in that folder
    std::string m_buffer;
};
