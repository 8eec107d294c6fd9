#include "platform/autostart.h"

#include <cstdio>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths.h"

namespace {

constexpr const char* ENTRY_NAME = "Quorvane.desktop";

bool MakeFolder(const std::string& dir)
{
    // The configuration folder itself may be missing on a fresh account.
    for (size_t slash = dir.find('/', 1); slash != std::string::npos; slash = dir.find('/', slash + 1))
        mkdir(dir.substr(0, slash).c_str(), 0700);
    struct stat st;
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool WriteWhole(const std::string& path, const std::string& text)
{
    // Written beside and renamed into place, so a session never reads half an entry.
    std::string temp = path + ".tmp";
    FILE* file = std::fopen(temp.c_str(), "wb");
    if (!file)
        return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    ok = (std::fclose(file) == 0) && ok;
    if (ok && std::rename(temp.c_str(), path.c_str()) == 0)
        return true;
    std::remove(temp.c_str());
    return false;
}

} // namespace

std::string RunningExecutablePath()
{
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
    return n > 0 && static_cast<size_t>(n) < sizeof buf ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

std::string AutostartFilePath()
{
    return ConfigHomeDir() + "autostart/" + ENTRY_NAME;
}

std::string DesktopExecArgument(const std::string& argument)
{
    // Inside double quotes the Exec rules escape " ` $ and \ with a backslash; a percent
    // sign would start a field code and is doubled.
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    quoted += '"';
    // The Exec value is then a string of the file, whose own escape for a backslash is
    // a doubled backslash.
    std::string value;
    for (char c : quoted) {
        if (c == '\\')
            value += '\\';
        value += c;
    }
    return value;
}

bool SetAutostart(const std::string& executablePath)
{
    if (executablePath.empty() || executablePath.find_first_of("\r\n") != std::string::npos)
        return false;
    std::string path = AutostartFilePath();
    if (!MakeFolder(path.substr(0, path.rfind('/') + 1)))
        return false;
    std::string text = "[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=Quorvane\n"
                       "Exec=" + DesktopExecArgument(executablePath) + "\n"
                       "Terminal=false\n"
                       "X-GNOME-Autostart-enabled=true\n";
    return WriteWhole(path, text);
}

bool RemoveAutostart()
{
    std::string path = AutostartFilePath();
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return true;
    return unlink(path.c_str()) == 0;
}
