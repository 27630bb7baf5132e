/*
 * Derives the program's paths from /proc/self/exe and the user's folders from environment
 * variables, falling back on the password database and /tmp. ProgramSettingsFile and
 * InstallationSettingsFile are built on ProgramPath, and MakeUserSettingsFolder creates the
 * folders that UserConfigFolder and UserSettingsFolder name.
 */
#include "platform/win/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace win {

std::string ProgramPath()
{
    char buffer[PATH_MAX];
    // readlink appends no NUL, so n is the length; a failure (-1) or an empty result gives an
    // empty path.
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

std::string ProgramFolder()
{
    std::string path = ProgramPath();
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string ProgramSettingsFile()
{
    std::string path = ProgramPath();
    // Only the name after the last slash is kept: for /usr/bin/tzx the file is
    // UserSettingsFolder() + "/tzx.ini".
    return UserSettingsFolder() + "/" + path.substr(path.rfind('/') + 1) + ".ini";
}

std::string InstallationSettingsFile()
{
    return ProgramPath() + ".ini";
}

std::string UserConfigFolder()
{
    // Only an absolute XDG_CONFIG_HOME is taken; an empty or relative one falls through to HOME.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        if (const passwd* pw = ::getpwuid(::getuid()))
            home = pw->pw_dir;
    }
    return std::string(home ? home : "/tmp") + "/.config";
}

std::string UserSettingsFolder()
{
    return UserConfigFolder() + "/trazo";
}

std::error_code MakeUserSettingsFolder()
{
    // The folders above the config folder are made as mkdir -p makes them, with the umask's mode; the
    // config folder and ours are private.
    const std::string config = UserConfigFolder();
    // last is the final non-slash character, so for "/home/u/.config/" the loop makes "/home" and
    // "/home/u" but not the config folder itself, which the next loop makes with mode 0700.
    const size_t last = config.find_last_not_of('/');
    for (size_t slash = config.find('/', 1); slash != std::string::npos && slash < last;
         slash = config.find('/', slash + 1))
        if (::mkdir(config.substr(0, slash).c_str(), 0777) != 0 && errno != EEXIST)
            return {errno, std::generic_category()};
    for (const std::string& folder : {config, UserSettingsFolder()})
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return {errno, std::generic_category()};
    struct stat st {};
    // stat follows links, so a link to a folder passes; a plain file in the way gave EEXIST above
    // and ends here as not_a_directory.
    if (::stat(UserSettingsFolder().c_str(), &st) != 0)
        return {errno, std::generic_category()};
    if (!S_ISDIR(st.st_mode))
        return std::make_error_code(std::errc::not_a_directory);
    return {};
}

std::string TempFolder()
{
    std::string dir = "/tmp";
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp)
        dir = tmp;
    // Trailing slashes go but a lone "/" stays: "/var/tmp//" gives "/var/tmp".
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

std::string NativePath(std::string_view path)
{
    // A letter and a colon count as a drive only at the start: "C:" alone gives "/", and "C:x"
    // gives "x".
    if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') {
        path.remove_prefix(2);
        if (path.empty())
            return "/";
    }
    std::string out(path);
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

std::string JoinPath(std::string_view folder, std::string_view name)
{
    if (folder.empty())
        return std::string(name);
    std::string out(folder);
    if (out.back() != '/')
        out.push_back('/');
    // Leading slashes of name are dropped so that exactly one separator joins the parts: ("/a/",
    // "/b") gives "/a/b".
    while (!name.empty() && name.front() == '/')
        name.remove_prefix(1);
    out.append(name);
    return out;
}

}  // namespace win
