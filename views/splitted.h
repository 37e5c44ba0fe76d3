#pragma once

#include <QSplitter>

// The main window's splitters: a plain splitter that adds nothing of its own.
class CSplitted : public QSplitter {
public:
    using QSplitter::QSplitter;
};
