#pragma once
// A Qt program started without XDG_RUNTIME_DIR (no login session: a CI job, su, ssh) makes the folder
// runtime-<user> in TMPDIR and leaves it there. A test that runs one gives it a folder of the test's
// own instead, which goes when the test ends; a runtime folder the session has is used as it is.
#include "platform/win/tests/scoped_env.h"
#include "platform/win/tests/temp_dir.h"

#include <cstdlib>
#include <optional>

class PrivateRuntimeFolder {
public:
    PrivateRuntimeFolder()
    {
        const char* given = std::getenv("XDG_RUNTIME_DIR");
        if (given && *given)
            return;
        folder_.emplace("qt-runtime");  // mkdtemp's 0700, as Qt wants it
        variable_.emplace("XDG_RUNTIME_DIR", folder_->path());
    }

private:
    std::optional<TempDir> folder_;
    std::optional<ScopedEnv> variable_;
};
