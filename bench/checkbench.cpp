// Times "Check site" in the window, offscreen, against tavisk-scan --check on the same site,
// and measures how long the window's event loop goes without running meanwhile, and how soon
// Cancel ends a running check.
//   usage: tavisk-check-bench START_FILE [RUNS] [TAVISK_SCAN]

#include "app/bigstack.h"
#include "app/checkrunner.h"
#include "app/healthpane.h"
#include "app/mainframe.h"
#include "app/messages.h"
#include "app/siteapp.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The longest time between two turns of the event loop while it lives: a 1 ms timer that
// notes the gaps between its runs.
class StallMeter {
public:
    StallMeter() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_worst = std::max(m_worst, m_since.nsecsElapsed() / 1e6);
            m_since.restart();
        });
        m_since.start();
        m_timer.start();
    }
    double Worst() const { return m_worst; }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    double m_worst = 0;
};

double TimeCommandLine(const QString& scan, const QString& start) {
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(scan, {"--check", "--quiet", start});
    p.waitForFinished(-1);
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tavisk-check-bench START_FILE [RUNS] [TAVISK_SCAN]\n");
        return 2;
    }
    EnsureLargeStack(argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    messages::SetAnswerer([](const QString& text, const QString&) {
        std::printf("message: %s\n", text.toUtf8().constData());
        return QMessageBox::Ok;
    });
    int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    QString scanBinary = argc > 3 ? argv[3] : TAVISK_SCAN;
    CSiteApp& app = theApp();
    app.PrepareSharedState();
    app.m_szIniPath = "/dev/null"; // the bench neither reads nor keeps ignore patterns
    auto* frame = new CMainFrame;
    frame->show();
    RootChoice choice;
    choice.startFile = QFileInfo(argv[1]).absoluteFilePath().toStdString();
    choice.rootDir = QFileInfo(argv[1]).absolutePath().toStdString() + "/";
    choice.maxLink = 32000;
    frame->RunScan(choice);
    CHealthPane& pane = *frame->m_pHealth;
    QString start = QString::fromStdString(choice.startFile);

    std::vector<double> cli, window, stalls, cancels;
    for (int run = 0; run < runs; ++run) {
        cli.push_back(TimeCommandLine(scanBinary, start));
        QSignalSpy shown(&pane, &CHealthPane::CheckShown);
        StallMeter meter;
        QElapsedTimer t;
        t.start();
        pane.CheckAction()->trigger();
        shown.wait(600000);
        pane.grab(); // the pane painted with its rows
        window.push_back(t.nsecsElapsed() / 1e6);
        stalls.push_back(meter.Worst());
    }
    size_t pages = pane.Outcome() ? pane.Outcome()->check.pages.size() : 0;
    // Cancel: pressed while pages are being read; timed until the worker thread has ended.
    for (int run = 0; run < runs; ++run) {
        pane.CheckAction()->trigger();
        QElapsedTimer wait;
        wait.start();
        while (pane.Runner().PagesRead() == 0 && pane.Runner().Running() && wait.elapsed() < 60000)
            QApplication::processEvents(QEventLoop::AllEvents, 1);
        QElapsedTimer t;
        t.start();
        pane.CancelButton()->click();
        while (pane.Runner().Running())
            QApplication::processEvents(QEventLoop::AllEvents, 1);
        cancels.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("site %s\npages read %zu\n", argv[1], pages);
    std::printf("tavisk-scan --check ms: median %.0f\n", Median(cli));
    std::printf("window check ms: median %.0f\n", Median(window));
    std::printf("window / command line: %.2f (bound 1.5)\n", Median(window) / Median(cli));
    std::printf("longest event-loop stall ms: %.1f (bound 50)\n",
                *std::max_element(stalls.begin(), stalls.end()));
    std::printf("cancel to thread end ms: median %.1f, worst %.1f (bound 100) over %d runs\n",
                Median(cancels), *std::max_element(cancels.begin(), cancels.end()), runs);
    delete frame;
    return 0;
}
