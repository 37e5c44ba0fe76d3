/*
 * Turns the command line's words into an absolute start file and root folder for a scan. Options
 * are dropped first, then the number of words and empty words are checked, and paths are made
 * last; `choice` is written only for Scan and `error` only for Usage.
 */
#include "app/startargs.h"

#include <QDir>
#include <QFileInfo>

namespace {

// An absolute `path` ignores `cwd`. "../b/" from /home/a gives /home/b, without the final slash.
QString Absolute(const QString& path, const QString& cwd) {
    return QDir::cleanPath(QDir(cwd).absoluteFilePath(path));
}

// The file a browser is served for a folder: index.htm, else index.html.
QString FolderStartFile(const QString& folder) {
    for (const char* name : {"index.htm", "index.html"})
        if (QFileInfo(folder + "/" + name).isFile())
            return folder + "/" + name;
    return folder + "/index.htm";
}

} // namespace

StartRequest ParseStartArgs(const QStringList& args, const QString& cwd, ScanChoice& choice,
                            QString& error) {
    QStringList words;
    bool optionsEnded = false;
    for (const QString& a : args) {
        // A lone "-" is a word, and so is everything after the first "--", which lets a start file
        // begin with a dash.
        if (!optionsEnded && a == "--")
            optionsEnded = true;
        else if (!optionsEnded && a.startsWith('-') && a.size() > 1)
            continue; // left to Qt, as before
        else
            words << a;
    }
    if (words.isEmpty())
        return StartRequest::Window;
    if (words.size() > 2) {
        error = QString("unexpected argument '%1'").arg(words[2]);
        return StartRequest::Usage;
    }
    if (words[0].isEmpty() || (words.size() == 2 && words[1].isEmpty())) {
        error = "START_FILE and ROOT_DIR must not be empty";
        return StartRequest::Usage;
    }
    QString start = Absolute(words[0], cwd);
    QString root = words.size() == 2 ? Absolute(words[1], cwd) : QString();
    if (QFileInfo(start).isDir()) {
        if (root.isEmpty())
            root = start;
        start = FolderStartFile(start);
    }
    if (root.isEmpty())
        root = QFileInfo(start).path();
    // Only "/" itself still ends in a slash here.
    if (!root.endsWith('/'))
        root += '/';
    choice.startFile = start.toStdString();
    choice.rootDir = root.toStdString();
    return StartRequest::Scan;
}
