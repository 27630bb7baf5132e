/*
 * Runs the news reader tests inside a private runtime folder and a Qt application; any error box
 * shown fails the running test.
 */
#include <gtest/gtest.h>

#include "newsreader/tests/hirvo_fixture.h"
#include "platform/qtui/application.h"
#include "platform/qtui/tests/private_runtime.h"

int main(int argc, char** argv)
{
    const PrivateRuntimeFolder runtime;
    TApplication app(argc, argv);
    hirvotest::ErrorBoxes::FailOnErrorBox();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
