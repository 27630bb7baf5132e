#include "platform/win/tests/scoped_env.h"
#include "platform/win/tests/temp_dir.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // A private runtime folder, as a session has, when the runner gives none.
    std::optional<TempDir> runtime;
    std::optional<ScopedEnv> runtimeEnv;
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        runtimeEnv.emplace("XDG_RUNTIME_DIR", runtime.emplace("pelko-runtime").path());
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
