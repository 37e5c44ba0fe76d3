#pragma once

#include "site/scanstate.h"

#include <QStringList>

// What `tavisk [START_FILE [ROOT_DIR]]` asks for, from the arguments Qt leaves (without the
// program's name): nothing, a scan, or a usage error.
enum class StartRequest { Window, Scan, Usage };

// Fills `choice` as the root file dialog would: START_FILE made absolute, ROOT_DIR (default:
// the start file's folder) with its trailing "/". A folder as START_FILE stands for its start
// file (index.htm, else index.html) and is the root unless ROOT_DIR is given. `error` says
// what is wrong with a usage error.
StartRequest ParseStartArgs(const QStringList& args, const QString& cwd, ScanChoice& choice,
                            QString& error);
