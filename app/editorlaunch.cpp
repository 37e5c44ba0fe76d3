/*
 * Turns an editor setting into a program and its arguments, and starts it detached with the file
 * as the last argument. With no command set, the desktop is asked for its text/plain handler,
 * whose Exec line is then read; failing that, a fixed list of editors is searched in order. Both
 * ways yield the same word list, program first, so one launch path serves both.
 */
#include "app/editorlaunch.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTextStream>

std::vector<std::string> SplitEditorCommand(const std::string& command) {
    std::vector<std::string> words;
    size_t i = command.find_first_not_of(" \t");
    // Only a quote at the very start is special, so a program path may hold blanks: "/opt/my
    // ed/ed" -n gives /opt/my ed/ed and -n.
    if (i != std::string::npos && command[i] == '"') {
        size_t close = command.find('"', i + 1);
        // Without a closing quote the whole rest of the command becomes the program, and no
        // arguments follow.
        words.push_back(
            command.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1));
        i = close == std::string::npos ? command.size() : close + 1;
    }
    while (i < command.size()) {
        i = command.find_first_not_of(" \t", i);
        if (i == std::string::npos)
            break;
        size_t end = command.find_first_of(" \t", i);
        // For the last word end is npos, and substr cuts the oversized length at the end of the
        // string.
        words.push_back(command.substr(i, end - i));
        i = end == std::string::npos ? command.size() : end;
    }
    return words;
}

namespace {

// The program and fixed arguments of a desktop entry's Exec line, field codes dropped.
std::vector<std::string> ExecOfDesktopEntry(const QString& id) {
    QString file = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, id);
    QFile f(file);
    if (file.isEmpty() || !f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream in(&f);
    bool inEntry = false;
    while (!in.atEnd()) {
        QString line = in.readLine().trimmed();
        if (line.startsWith('['))
            inEntry = line == "[Desktop Entry]";
        else if (inEntry && line.startsWith("Exec=")) {
            std::vector<std::string> words;
            // Only a word that is just % and one character is dropped, so "gedit %U" leaves gedit;
            // the file is added at launch.
            for (const QString& w : QProcess::splitCommand(line.mid(5)))
                if (!(w.size() == 2 && w[0] == '%'))
                    words.push_back(w.toStdString());
            return words;
        }
    }
    return {};
}

} // namespace

std::vector<std::string> DesktopTextEditor() {
    QProcess query;
    query.start("xdg-mime", {"query", "default", "text/plain"});
    // A missing or slow xdg-mime costs at most two seconds here before the fixed list is tried.
    if (query.waitForFinished(2000)) {
        QString id = QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed();
        if (!id.isEmpty()) {
            std::vector<std::string> exec = ExecOfDesktopEntry(id);
            if (!exec.empty() &&
                !QStandardPaths::findExecutable(QString::fromStdString(exec[0])).isEmpty())
                return exec;
        }
    }
    for (const char* editor : {"gnome-text-editor", "gedit", "kate", "kwrite", "mousepad", "pluma",
                               "xed", "featherpad", "leafpad", "geany"})
        if (!QStandardPaths::findExecutable(editor).isEmpty())
            return {editor};
    return {};
}

bool LaunchEditor(const std::string& command, const std::string& file, const std::string& folder) {
    std::vector<std::string> words =
        command.empty() ? DesktopTextEditor() : SplitEditorCommand(command);
    if (words.empty())
        return false;
    QStringList args;
    for (size_t i = 1; i < words.size(); ++i)
        args << QString::fromStdString(words[i]);
    args << QString::fromStdString(file);
    return QProcess::startDetached(QString::fromStdString(words[0]), args,
                                   QString::fromStdString(folder));
}
