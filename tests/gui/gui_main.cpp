// GoogleTest main for the window tests: one QApplication on the offscreen platform.

#include "app/bigstack.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    EnsureLargeStack(argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window keeps its settings in a folder of the test's own, never in the user's.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
