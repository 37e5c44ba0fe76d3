#pragma once

// Writes a file so that nothing is lost: the text goes to a temporary file in the target's own
// folder, which replaces the target only once every byte is on disk. A failure at any point
// leaves the old file as it was.

#include <string>
#include <string_view>

class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file beside `path` (reached through the disk layer). False when the
    // folder cannot take it; `error` says why.
    bool Create(const std::string& path, std::string& error);
    // Text mode turns every line feed into carriage return + line feed.
    void SetTextMode(bool text) { m_bText = text; }
    void Write(std::string_view data);
    // Writes out what is buffered and puts the file in place. False on any write error.
    bool Commit(std::string& error);
    // The path the file goes to, as spelled on disk.
    const std::string& Target() const { return m_strTarget; }

private:
    bool Flush();
    void Discard();

    int m_fd = -1;
    bool m_bText = false;
    int m_nError = 0;
    std::string m_strTarget;
    std::string m_strTemp;
    std::string m_buffer;
};
