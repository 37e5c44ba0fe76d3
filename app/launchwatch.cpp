/*
 * Starts an external program and watches it through QProcess signals. StartWatched reports a
 * failed start itself; after that, one handler collects error output and another, run when the
 * program ends, decides whether to show a message and frees what the launch allocated.
 */
#include "app/launchwatch.h"

#include "app/messages.h"
#include "app/siteapp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <vector>

namespace {

// The first bytes of a program's error output kept for the message.
constexpr qsizetype kErrorBytes = 2000;

// Programs started and not yet ended. Kept for the life of the process, never deleted at its
// end: a QProcess destroyed would stop its program, the user's viewer or editor.
std::vector<QProcess*>& Running() {
    static auto* running = new std::vector<QProcess*>;
    return *running;
}

void Tell(const Launch& launch, const QString& text) {
    QWidget* owner = QApplication::activeWindow();
    messages::Show(owner, text, launch.caption, QMessageBox::Warning);
}

} // namespace

QString EndedAtOnceText(const QString& program, int exitCode, const QByteArray& errors) {
    QString text =
        QString("%1 ended at once with an error (exit status %2).").arg(program).arg(exitCode);
    // The first trim drops leading blank lines, so the section taken is the first line with text;
    // the second removes what is left at its end, such as a carriage return.
    QString first = QString::fromLocal8Bit(errors).trimmed().section('\n', 0, 0).trimmed();
    if (!first.isEmpty())
        text += "\n" + first;
    return text;
}

bool StartWatched(const Launch& launch) {
    auto* process = new QProcess;
    process->setProgram(launch.program);
    process->setArguments(launch.args);
    if (!launch.folder.isEmpty())
        process->setWorkingDirectory(launch.folder);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->start();
    // This blocks the caller for up to five seconds.
    if (!process->waitForStarted(5000)) {
        Tell(launch,
             QString("%1 can not be started: %2").arg(launch.program, process->errorString()));
        delete process;
        return false;
    }
    Running().push_back(process);
    // The timer and the error buffer outlive this function; the finished handler deletes both.
    auto* since = new QElapsedTimer;
    since->start();
    auto* errors = new QByteArray;
    QObject::connect(process, &QProcess::readyReadStandardError, process, [process, errors] {
        // The output is read even when the buffer is full, so it does not pile up in the process
        // object. With 1990 bytes kept and 50 arriving, only 10 are added.
        QByteArray more = process->readAllStandardError();
        if (errors->size() < kErrorBytes)
            errors->append(more.left(kErrorBytes - errors->size()));
    });
    QObject::connect(process, &QProcess::finished, process,
                     [launch, process, since, errors](int code, QProcess::ExitStatus status) {
                         const bool early = since->elapsed() < kLaunchWatchMs;
                         // An exit with status 1 after two seconds is told, after four seconds it
                         // is not; status 0 is silent at any time. A crash counts whatever its
                         // code and is shown as -1.
                         if (early && (status == QProcess::CrashExit || code != 0))
                             Tell(launch, EndedAtOnceText(launch.program,
                                                          status == QProcess::CrashExit ? -1 : code,
                                                          *errors));
                         std::erase(Running(), process);
                         delete since;
                         delete errors;
                         // The process is still emitting the signal that runs this handler, so it
                         // must not be deleted directly here.
                         process->deleteLater();
                     });
    return true;
}
