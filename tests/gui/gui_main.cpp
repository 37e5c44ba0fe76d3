// GoogleTest main for the window tests: one QApplication on the offscreen platform, run in a
// folder of its own, so that the settings file a window writes when it closes is the run's own.

#include "app/bigstack.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

int main(int argc, char** argv) {
    EnsureLargeStack(argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    char folder[] = "/tmp/tavisk-gui-XXXXXX";
    const bool own = ::mkdtemp(folder) && ::chdir(folder) == 0;
    if (own)
        qputenv("XDG_CONFIG_HOME", folder);
    int result = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    if (own) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    return result;
}
