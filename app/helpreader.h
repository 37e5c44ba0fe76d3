#pragma once
// The README as the window's help when no manual page is installed (a build tree, a copy
// run from its folder): found beside the program or in the sources it was built from, and
// shown in a window of its own, so no desktop program is needed to read it.

#include <string>

class QDialog;
class QWidget;

// The README of the package's doc folder below the program's folder
// (PROGRAM_DIR/../share/doc/tavisk/README.md), else `sourceReadme`, else empty: only a
// readable regular file counts.
std::string FindReadme(const std::string& programDir, const std::string& sourceReadme);

// Shows the README at `path` at its first section, which tells of the window, in a window
// that closes on Escape; the window is `parent`'s and is deleted when closed. Nullptr when
// the file cannot be read.
QDialog* ShowReadme(QWidget* parent, const std::string& path);
