#pragma once

#include <string>
#include <vector>

// Opens `file` in a text editor, without a shell: the configured command (a quoted program
// path is honoured; further words are arguments), or, when `command` is empty, the desktop's
// text editor, in a terminal when its desktop entry asks for one. The file is the last
// argument; `folder` the working directory. Returns false when no editor could be started,
// which the user is told, as of an editor that ends at once with an error.
bool LaunchEditor(const std::string& command, const std::string& file, const std::string& folder);

// The words of an editor command: a leading double-quoted program, then blank-separated words.
std::vector<std::string> SplitEditorCommand(const std::string& command);

struct EditorProgram {
    std::vector<std::string> words; // program and fixed arguments; empty: none found
    bool terminal = false;          // its desktop entry says Terminal=true
};

// The desktop's text editor: the default application for text/plain, else the first of the
// common graphical editors found on PATH.
EditorProgram DesktopTextEditor();

// The words that run a program in the user's terminal emulator, the program's words to follow:
// $TERMINAL, else the first common terminal found on PATH. Empty when there is none.
std::vector<std::string> TerminalPrefix();
