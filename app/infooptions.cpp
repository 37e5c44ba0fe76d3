/*
 * Answers the two information options on a stream and tells the caller through the return value
 * whether to exit or to go on and open the window.
 */
#include "app/infooptions.h"

#include <cstring>
#include <ostream>

const char* const kWindowUsageText =
    "Usage: tavisk [--help | --version] [START_FILE [ROOT_DIR]]\n"
    "Opens the tavisk window, for the off-line management of a static HTML site in a folder.\n"
    "Given START_FILE, it scans the site from it at once, ROOT_DIR defaulting to the start\n"
    "file's folder; a folder as START_FILE stands for its index.htm (or index.html).\n"
    "\"Root file start\" scans the site from a start file and its root folder, following every\n"
    "reference depth first; the window shows the result as a tree, a link map of the selected\n"
    "file (the pages that refer to it, the file, what it refers to) and the file's details.\n"
    "\"Show\" opens the selected file in the default viewer, \"Show as text\" in a text editor,\n"
    "and \"HTML output\" writes the tree as an HTML site map (SiteMap.html in the root folder).\n"
    "\n"
    "Options:\n"
    "  --help       show this help\n"
    "  --version    show the version\n"
    "\n"
    "Any other command line is left to Qt (for example -platform NAME) and the window opens.\n";

int AnswerInfoOption(int argc, char** argv, std::ostream& out) {
    // The option must be the only argument: "--help" followed by a file name returns -1 and is
    // left to the normal start.
    if (argc != 2)
        return -1;
    if (std::strcmp(argv[1], "--help") == 0)
        out << kWindowUsageText;
    else if (std::strcmp(argv[1], "--version") == 0)
        out << "tavisk " TAVISK_VERSION "\n";
    else
        return -1;
    // Buffered text may fail only when it is really written, for example on a full disk. Flushing
    // first lets the exit status report that.
    return out.flush().good() ? 0 : 1;
}
