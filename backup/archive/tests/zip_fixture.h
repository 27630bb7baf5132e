#pragma once
// The archive tests' fixture: a database folder and a save folder in a temporary folder of their own,
// and the shell and file helpers the tests read archives with.
#include "platform/win/tests/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

struct ShellResult {
    int status;
    std::string output;
};

// Runs a command of our own making (paths in single quotes; the test folders have none in them).
inline ShellResult Shell(const std::string& command)
{
    ShellResult r{-1, {}};
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return r;
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        r.output.append(chunk, n);
    r.status = ::pclose(pipe);
    return r;
}

inline std::string Quote(const std::string& s)
{
    return "'" + s + "'";
}

inline std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteFile(const fs::path& path, const std::string& data)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << data;
}

class ZipArchive : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = root / "db";
        save = root / "mentes";
        fs::create_directories(db);
        fs::create_directories(save);
    }

    // What lies in the save folder, so that a left-over temporary file shows.
    std::vector<std::string> SaveFolder() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(save))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    const TempDir temp{"ziparchive"};
    const fs::path root = temp.path();
    fs::path db, save;
};
