// Writes a sample installation of the accounting product into a folder.
#include "platform/win/text.h"
#include "tools/sample_install.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace {

// Returns 2 for bad arguments, keeping it apart from the 1 returned for a failed write.
int Usage()
{
    std::fprintf(stderr, "usage: mkinstall [--seed N] [--size 1G] [--databases N] [--companies N] FOLDER\n");
    return 2;
}

// Accepts only what ParseInteger accepts, up to max inclusive; on failure value is left untouched.
bool ParseCount(const char* text, std::uint64_t max, std::uint64_t* value)
{
    const std::optional<std::uint64_t> v = win::ParseInteger<std::uint64_t>(text);
    if (!v || *v > max)
        return false;
    *value = *v;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    sampleinstall::Options options;
    const char* folder = nullptr;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // An option with a missing or unparsable value falls through to the last branch and ends
        // with the usage text.
        bool hasValue = i + 1 < argc;
        std::uint64_t value = 0;
        // ~0ull admits any 64-bit seed.
        if (arg == "--seed" && hasValue && ParseCount(argv[i + 1], ~0ull, &value)) {
            options.seed = value;
        } else if (arg == "--size" && hasValue && sampleinstall::ParseSize(argv[i + 1], &value)) {
            options.size = value;
        } else if (arg == "--databases" && hasValue && ParseCount(argv[i + 1], 100000, &value)) {
            options.databases = static_cast<int>(value);
        } else if (arg == "--companies" && hasValue && ParseCount(argv[i + 1], 100000, &value)) {
            options.companies = static_cast<int>(value);
        } else if (!arg.starts_with("--") && !folder) {
            folder = argv[i];
            continue;
        } else {
            return Usage();
        }
        // Steps over the option's value, which the branch above has just consumed.
        ++i;
    }
    if (!folder)
        return Usage();

    sampleinstall::Installation installation;
    std::string error;
    if (!sampleinstall::WriteInstallation(folder, options, &installation, &error)) {
        std::fprintf(stderr, "mkinstall: %s\n", error.c_str());
        return 1;
    }
    // In the terms of the backup window that lists the installation.
    std::fputs(sampleinstall::Summary(installation).c_str(), stdout);
    return 0;
}
