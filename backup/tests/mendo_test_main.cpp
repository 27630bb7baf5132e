#include "platform/qtui/application.h"
#include "platform/qtui/tests/offscreen_screen.h"
#include "platform/win/tests/scoped_env.h"
#include "platform/win/tests/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    // The user's config (protection key) and temporary folders of the run, not the machine's.
    const TempDir temp("mendo-tests");
    const std::string base = temp.path();
    std::filesystem::create_directories(base + "/config");
    std::filesystem::create_directories(base + "/tmp");
    const ScopedEnv config("XDG_CONFIG_HOME", base + "/config");
    const ScopedEnv tmpdir("TMPDIR", base + "/tmp");
    // The window is laid out on the small laptop screen it must fit: 1366 x 768.
    if (const char* platform = std::getenv("QT_QPA_PLATFORM"); platform && std::string(platform) == "offscreen") {
        if (!UseOffscreenScreen(1366, 768))
            return 1;
    }

    TApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
