#include "app/bigstack.h"
#include "app/infooptions.h"
#include "app/mainframe.h"
#include "app/siteapp.h"
#include "app/startargs.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <csignal>
#include <iostream>

int main(int argc, char** argv) {
    if (int status = AnswerInfoOption(argc, argv, std::cout); status >= 0)
        return status;
    EnsureLargeStack(argv);
    QApplication qt(argc, argv);
    QApplication::setApplicationName(kAppTitle);
    // `tavisk START_FILE [ROOT_DIR]`, as a file manager or the desktop entry's %f gives it.
    ScanChoice choice;
    QString error;
    StartRequest request =
        ParseStartArgs(QApplication::arguments().mid(1), QDir::currentPath(), choice, error);
    if (request == StartRequest::Usage) {
        std::cerr << "tavisk: " << error.toStdString() << "\nTry 'tavisk --help'.\n";
        return 2;
    }
    // Past a file-size limit a write should fail and be reported, not end the program.
    std::signal(SIGXFSZ, SIG_IGN);
    if (!theApp().InitInstance())
        return 1;
    // Once the window is up, as a recent site is opened: in the scan order and with the limit
    // the user chose last, and remembered among the recent sites.
    if (request == StartRequest::Scan)
        QTimer::singleShot(0, theApp().m_pFrame, [choice] {
            theApp().m_pFrame->OpenSite(choice.startFile, choice.rootDir);
        });
    return QApplication::exec();
}
