#include "platform/qtui/application.h"
#include "platform/qtui/tests/private_runtime.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const PrivateRuntimeFolder runtime;
    // The program's own application object: what it does to every event, the window tests see too.
    TApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
