#include "app/bigstack.h"
#include "app/infooptions.h"
#include "app/siteapp.h"

#include <QApplication>

#include <csignal>
#include <iostream>

int main(int argc, char** argv) {
    if (int status = AnswerInfoOption(argc, argv, std::cout); status >= 0)
        return status;
    EnsureLargeStack(argv);
    QApplication qt(argc, argv);
    QApplication::setApplicationName(kAppTitle);
    // Past a file-size limit a write should fail and be reported, not end the program.
    std::signal(SIGXFSZ, SIG_IGN);
    if (!theApp().InitInstance())
        return 1;
    return QApplication::exec();
}
