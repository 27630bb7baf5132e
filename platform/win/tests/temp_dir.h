#pragma once
// A temporary folder for one test, removed with everything in it afterwards. It lies under TMPDIR
// (or /tmp); a folder that cannot be made throws, so the test fails instead of writing elsewhere.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

class TempDir {
public:
    // The prefix names the folder, so a test can give it what it needs in its path (e.g. a blank).
    explicit TempDir(const std::string& prefix = "trazo-test")
    {
        std::string pattern = (Base() / (prefix + ".XXXXXX")).string();
        if (!::mkdtemp(pattern.data()))
            throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
        path_ = pattern;
    }
    ~TempDir()
    {
        // A test may have taken permissions away from any folder in it (a read-only program folder);
        // each gets them back before it is entered, so that all of it goes. Links are not followed.
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        for (fs::recursive_directory_iterator it(path_, fs::directory_options::skip_permission_denied, ec), end;
             !ec && it != end; it.increment(ec)) {
            std::error_code typeError;
            if (it->symlink_status(typeError).type() == fs::file_type::directory)
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, typeError);
        }
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string path() const { return path_.string(); }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

    // Writes the bytes to a file in the folder (making its folders) and returns its path.
    std::string write(const std::string& name, const std::string& content) const
    {
        std::filesystem::create_directories((path_ / name).parent_path());
        std::ofstream(path_ / name, std::ios::binary) << content;
        return file(name);
    }

    // Copies `program` to `name` in the folder for another user to run (a test that switches to nobody):
    // the build tree may lie where only its owner can enter, or have been built under umask 077. The copy
    // and every folder from the top of this one down to it are opened to all for reading and running.
    std::string copyProgram(const std::string& program, const std::string& name) const
    {
        namespace fs = std::filesystem;
        const fs::perms open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec;
        const fs::path target = path_ / name;
        fs::create_directories(target.parent_path());
        for (fs::path folder = target.parent_path(); folder != path_.parent_path(); folder = folder.parent_path())
            fs::permissions(folder, open);
        fs::copy_file(program, target);
        fs::permissions(target, open);
        return target.string();
    }

    static std::string read(const std::string& fileName)
    {
        std::ifstream in(fileName, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    // Tests that root runs switch to other users, who must reach these folders. A TMPDIR that they
    // cannot enter (one in root's own home) would fail those tests for the place, not for the code, so
    // root's test folders then lie in /tmp.
    static std::filesystem::path Base()
    {
        namespace fs = std::filesystem;
        const fs::path tmp = fs::temp_directory_path();
        if (::geteuid() != 0)
            return tmp;
        std::error_code ec;
        for (fs::path folder = fs::canonical(tmp, ec); !ec && !folder.empty(); folder = folder.parent_path()) {
            struct stat st {};
            if (::stat(folder.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0)
                return "/tmp";
            if (folder == folder.root_path())
                break;
        }
        return tmp;
    }

    std::filesystem::path path_;
};
