#pragma once

#include <string>
#include <vector>

// Opens `file` in a text editor, without a shell: the configured command (a quoted program
// path is honoured; further words are arguments), or, when `command` is empty, the desktop's
// graphical text editor. The file is the last argument; `folder` the working directory.
// Returns false when no editor could be started (nothing is shown: a failed launch is silent).
bool LaunchEditor(const std::string& command, const std::string& file, const std::string& folder);

// The words of an editor command: a leading double-quoted program, then blank-separated words.
std::vector<std::string> SplitEditorCommand(const std::string& command);

// The desktop's text editor: the default application for text/plain, else the first of the
// common graphical editors found on PATH. Empty when there is none.
std::vector<std::string> DesktopTextEditor();
