#pragma once

// Starting a viewer or an editor so that its failure is not silent: a program that cannot
// start, or that ends with an error within its first seconds, is told in a message box.

#include <QString>
#include <QStringList>

struct Launch {
    QString program;
    QStringList args;
    QString folder;  // the working folder; the current one when empty
    QString caption; // of the message box, the command's name
};

// How long after its start an exit with an error counts as a failed launch.
constexpr int kLaunchWatchMs = 3000;

// Starts the program without a shell. False when it could not be started (told already); a
// failure found later is told when the program ends. A program still running when tavisk
// ends goes on running.
bool StartWatched(const Launch& launch);

// The message for a program that ended at once: its exit status and its first error line.
QString EndedAtOnceText(const QString& program, int exitCode, const QByteArray& errors);
