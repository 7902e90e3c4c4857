// Test entry for suites that need Qt's event loop or widgets.

#include "GuardedApplication.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Tests drive widgets without a display, also when ctest lists them.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The programs' own application object, so that the way errors end can be tested too.
    platform::GuardedApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
