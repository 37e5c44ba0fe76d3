// GoogleTest main for the window tests: one QApplication on the offscreen platform.

#include "app/bigstack.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    EnsureLargeStack(argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
