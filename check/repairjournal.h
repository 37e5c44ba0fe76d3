#pragma once

// The journal of a repair: written and synced before the first change to a site, so that a
// repair cut short (a signal, a kill, a power loss) can be rolled back, or finished, by the
// next repair or check of that root, and undone later. It lives in the user's state folder
// ($XDG_STATE_HOME/tavisk/, else ~/.local/state/tavisk/), never in the site.
//
// The file is text, one record a line, strings quoted with \" \\ and \xHH for every byte
// outside printable ASCII:
//   tavisk repair journal 1
//   root "/abs/root/"
//   pid 1234
//   move "old/rel" "new/rel"                  (a move only)
//   folder "rel"                              (made for the move, outermost first)
//   page "rel" OLD_SHA256 NEW_SHA256          (where the page stands before the move)
//   edit BEGIN "old text" "new text"          (of the page above; BEGIN in its old text)
//   planned                                   (the plan is whole; nothing is changed before)
//   temp "folder rel" "name"                  (a temporary file about to be made)
//   renamed                                   (the move's rename is made)
//   stub STUB_SHA256                          (a page left at the move's old place)
//
// Once the repair is made, its journal is kept beside the running one for undo, named by the
// root and the time: ROOTKEY-YYYYMMDDTHHMMSSZ.kept (ROOTKEY-...Z-2.kept for a second
// repair in the same second), where ROOTKEY.journal is the running one.

#include <cstddef>
#include <string>
#include <vector>

struct JournalEdit {
    size_t begin; // in the old text
    std::string oldText, newText;
};

struct JournalPage {
    std::string rel; // below the root
    std::string oldHash, newHash;
    std::vector<JournalEdit> edits; // in file order
};

struct JournalPlan {
    std::string root; // ends in "/"
    long pid = 0;
    std::string moveFrom, moveTo; // below the root; empty for a case fix
    std::vector<std::string> folders;
    std::vector<JournalPage> pages;
    std::vector<std::pair<std::string, std::string>> temps; // folder below the root, name
    bool planned = false, renamed = false;
    std::string stubHash; // a move that left a page at its old place: that page's hash
};

// The page's other text from the one it has: the new from the old (`forward`), or the old
// from the new. False when the text does not hold the edits' bytes where they should be.
bool ApplyJournalEdits(const JournalPage& page, bool forward, std::string& text);

// The user's state folder for tavisk, made when missing if `make`; empty with `error` when it
// cannot be (or, not made, when it is not there).
std::string StateFolder(std::string& error, bool make = true);
// The file of `root`'s journal in `folder`, named by the root's real path.
std::string JournalFileOf(const std::string& folder, const std::string& root);
// What the names of `root`'s kept journals in `folder` start with; the id follows.
std::string KeptPrefixOf(const std::string& folder, const std::string& root);

std::string FormatJournal(const JournalPlan& plan);
// False with `error` for a file that is not a journal; a last line cut short is left out.
bool ParseJournal(const std::string& text, JournalPlan& plan, std::string& error);

// The journal of one repair while it runs.
class RepairJournal {
public:
    RepairJournal() = default;
    ~RepairJournal();
    RepairJournal(const RepairJournal&) = delete;
    RepairJournal& operator=(const RepairJournal&) = delete;

    // Writes the plan and syncs it and its folder.
    bool Begin(const JournalPlan& plan, std::string& error);
    // Appended without a sync: a temporary file's name is only needed after a kill, and the
    // kernel keeps what was written; after a power loss the file is gone with it.
    void NoteTemp(const std::string& folder, const std::string& name);
    void NoteRenamed();
    void NoteStub(const std::string& hash);
    // The repair is over, either way: the journal goes.
    void End();
    // The repair is made: the journal is kept for undo, its id (the time) in `id`. When it
    // cannot be kept it goes, as by End, and `id` is empty.
    void Keep(std::string& id);

private:
    void Append(const std::string& line, bool sync);
    int m_fd = -1;
    std::string m_path, m_folder;
};
