// Times "Follow changes" in the window, offscreen: a site scanned and checked, then one page
// edited again and again (a broken link added and taken out), each timed from the write to the
// window showing the new scan and check, and the same less the 150 ms the watch gathers for.
// Edits a copy of the site that it makes and removes.
//   usage: tavisk-follow-bench SITE_FOLDER START_BELOW_IT PAGE_TO_EDIT [EDITS]

#include "app/bigstack.h"
#include "app/followchanges.h"
#include "app/healthpane.h"
#include "app/mainframe.h"
#include "app/messages.h"
#include "app/siteapp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(
            stderr, "usage: tavisk-follow-bench SITE_FOLDER START_BELOW_IT PAGE_TO_EDIT [EDITS]\n");
        return 2;
    }
    EnsureLargeStack(argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    messages::SetAnswerer([](const QString&, const QString&) { return QMessageBox::Ok; });
    int edits = argc > 4 ? std::max(1, std::atoi(argv[4])) : 20;
    QTemporaryDir tmp;
    std::string root = tmp.path().toStdString() + "/site/";
    std::filesystem::copy(argv[1], root, std::filesystem::copy_options::recursive);
    std::string page = root + argv[3];
    std::string original = ReadAll(page);
    QThread::msleep(100); // past the file clock's settling, so the pages are kept

    CSiteApp& app = theApp();
    app.PrepareSharedState();
    app.m_szIniPath = "/dev/null";
    auto* frame = new CMainFrame;
    frame->show();
    RootChoice choice;
    choice.startFile = root + argv[2];
    choice.rootDir = root;
    choice.maxLink = 32000;
    QElapsedTimer first;
    first.start();
    frame->RunScan(choice);
    double scanMs = first.nsecsElapsed() / 1e6;
    QSignalSpy shown(frame->m_pHealth, &CHealthPane::CheckShown);
    first.restart();
    frame->m_pHealth->CheckAction()->trigger();
    shown.wait(600000);
    double checkMs = first.nsecsElapsed() / 1e6;

    std::vector<double> times;
    for (int i = 0; i < edits; ++i) {
        QThread::msleep(200);
        QSignalSpy updated(frame->m_pFollow, &CFollowChanges::Updated);
        QElapsedTimer t;
        t.start();
        std::ofstream(page, std::ios::binary | std::ios::trunc)
            << (i % 2 ? original
                      : original + "\n<a href=\"no-such-page-" + std::to_string(i) +
                            ".html\">x</a>\n");
        if (!updated.wait(60000))
            std::printf("edit %d: no update\n", i);
        frame->m_pHealth->grab(); // the pane painted with its rows
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("site %s: first scan %.0f ms, first check %.0f ms\n", argv[1], scanMs, checkMs);
    std::printf("edit to window updated: median %.0f ms, worst %.0f ms (%d edits)\n", Median(times),
                *std::max_element(times.begin(), times.end()), edits);
    std::printf("less the 150 ms gathering: median %.0f ms\n", Median(times) - 150);
    std::printf("last status: %s\n", frame->m_pFollow->LastSummary().toUtf8().constData());
    delete frame;
    return 0;
}
