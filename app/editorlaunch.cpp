/*
 * Opens a file in a text editor. LaunchEditor takes the configured command, cut into words by
 * SplitEditorCommand, or else asks DesktopTextEditor, which goes by xdg-mime and the desktop entry
 * before it tries a list of known editors. If the entry asks for a terminal, the words of
 * TerminalPrefix go in front. At each step an empty word list means that nothing was found, and
 * LaunchEditor alone tells the user so.
 */
#include "app/editorlaunch.h"

#include "app/launchwatch.h"
#include "app/messages.h"
#include "app/siteapp.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTextStream>

// Quotes count only around the first word: "/opt/my ed/ed" -n "a b" gives the four words /opt/my
// ed/ed, -n, "a and b", the last two with their quote marks.
std::vector<std::string> SplitEditorCommand(const std::string& command) {
    std::vector<std::string> words;
    size_t i = command.find_first_not_of(" \t");
    if (i != std::string::npos && command[i] == '"') {
        size_t close = command.find('"', i + 1);
        // Without a closing quote the rest of the command is the program. A command that starts
        // with "" gives an empty first word, which LaunchEditor refuses.
        words.push_back(
            command.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1));
        i = close == std::string::npos ? command.size() : close + 1;
    }
    // For an empty or blank command `i` is npos, so the loop is skipped and the list stays empty.
    while (i < command.size()) {
        i = command.find_first_not_of(" \t", i);
        if (i == std::string::npos)
            break;
        size_t end = command.find_first_of(" \t", i);
        // For the last word `end` is npos; the count is then larger than what is left, and substr
        // stops at the end of the text.
        words.push_back(command.substr(i, end - i));
        i = end == std::string::npos ? command.size() : end;
    }
    return words;
}

namespace {

constexpr const char* kCaption = "Show as text";

// The program and fixed arguments of a desktop entry's Exec line, field codes dropped, and
// whether it runs in a terminal.
EditorProgram ExecOfDesktopEntry(const QString& id) {
    QString file = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, id);
    QFile f(file);
    if (file.isEmpty() || !f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream in(&f);
    bool inEntry = false;
    EditorProgram program;
    while (!in.atEnd()) {
        QString line = in.readLine().trimmed();
        // Other groups, such as those for desktop actions, can have an Exec line of their own, so
        // only the main group is read.
        if (line.startsWith('['))
            inEntry = line == "[Desktop Entry]";
        else if (inEntry && line.startsWith("Exec=") && program.words.empty()) {
            // Exec=gedit %U leaves just gedit: the file is added by LaunchEditor as the last
            // argument.
            for (const QString& w : QProcess::splitCommand(line.mid(5)))
                if (!(w.size() == 2 && w[0] == '%'))
                    program.words.push_back(w.toStdString());
        } else if (inEntry && line.startsWith("Terminal=")) {
            program.terminal = line.mid(9).trimmed().compare("true", Qt::CaseInsensitive) == 0;
        }
    }
    return program;
}

void Tell(const QString& text) {
    messages::Show(QApplication::activeWindow(), text, kCaption, QMessageBox::Warning);
}

} // namespace

EditorProgram DesktopTextEditor() {
    QProcess query;
    query.start("xdg-mime", {"query", "default", "text/plain"});
    // Blocks for two seconds at most. If xdg-mime is missing or too slow, the list of known
    // editors below decides.
    if (query.waitForFinished(2000)) {
        QString id = QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed();
        if (!id.isEmpty()) {
            EditorProgram exec = ExecOfDesktopEntry(id);
            // An entry can name a program that is not installed, so it counts only if the program
            // is found.
            if (!exec.words.empty() &&
                !QStandardPaths::findExecutable(QString::fromStdString(exec.words[0])).isEmpty())
                return exec;
        }
    }
    for (const char* editor : {"gnome-text-editor", "gedit", "kate", "kwrite", "mousepad", "pluma",
                               "xed", "featherpad", "leafpad", "geany"})
        if (!QStandardPaths::findExecutable(editor).isEmpty())
            return {{editor}, false};
    return {};
}

std::vector<std::string> TerminalPrefix() {
    // The variable may hold arguments: "xterm -fg white" becomes xterm, -fg, white, -e. If its
    // program is not found, the known terminals are tried.
    std::vector<std::string> chosen =
        SplitEditorCommand(qEnvironmentVariable("TERMINAL").toStdString());
    if (!chosen.empty() &&
        !QStandardPaths::findExecutable(QString::fromStdString(chosen[0])).isEmpty()) {
        chosen.push_back("-e");
        return chosen;
    }
    // Each with the option after which the program and its arguments follow.
    const std::pair<const char*, const char*> known[] = {{"x-terminal-emulator", "-e"},
                                                         {"gnome-terminal", "--"},
                                                         {"konsole", "-e"},
                                                         {"xfce4-terminal", "-x"},
                                                         {"mate-terminal", "-x"},
                                                         {"lxterminal", "-e"},
                                                         {"xterm", "-e"}};
    for (const auto& [program, option] : known)
        if (!QStandardPaths::findExecutable(program).isEmpty())
            return {program, option};
    return {};
}

bool LaunchEditor(const std::string& command, const std::string& file, const std::string& folder) {
    // A configured command is started as it stands, without a terminal; only a desktop entry can
    // ask for one.
    EditorProgram editor =
        command.empty() ? DesktopTextEditor() : EditorProgram{SplitEditorCommand(command), false};
    if (editor.words.empty() || editor.words[0].empty()) {
        Tell(QString("No text editor was found. Name one as Editor in the [CONFIG] section of "
                     "%1.")
                 .arg(QString::fromStdString(theApp().m_szIniPath)));
        return false;
    }
    std::vector<std::string> words = editor.words;
    if (editor.terminal) {
        words = TerminalPrefix();
        if (words.empty()) {
            Tell(QString("%1 runs in a terminal, and no terminal program was found.")
                     .arg(QString::fromStdString(editor.words[0])));
            return false;
        }
        words.insert(words.end(), editor.words.begin(), editor.words.end());
    }
    // The first word is the program, the others its arguments. With nano as the editor and xterm
    // as the terminal, xterm is started with -e, nano and the file.
    QStringList args;
    for (size_t i = 1; i < words.size(); ++i)
        args << QString::fromStdString(words[i]);
    args << QString::fromStdString(file);
    return StartWatched(
        {QString::fromStdString(words[0]), args, QString::fromStdString(folder), kCaption});
}
