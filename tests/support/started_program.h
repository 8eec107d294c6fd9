#pragma once
// The program itself started for a test: a copy of it (with its artwork, help page and
// companion library) in a test folder, run as a child process on a display of the test's
// own (a private Xvfb), whose screen the test reads back with ImageMagick's import.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/paths.h"
#include "support/private_display.h"

extern char** environ;

// A child process the test started; it is ended when the test is done with it.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& env)
    {
        std::vector<char*> args, envp;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const std::string& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        if (posix_spawn(&m_pid, args[0], nullptr, nullptr, args.data(), envp.data()) != 0)
            m_pid = -1;
    }
    ~Child() { Stop(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Started() const { return m_pid > 0; }
    bool Running()
    {
        if (m_pid <= 0)
            return false;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return false;
        }
        return true;
    }
    void Stop()
    {
        if (!Running())
            return;
        kill(m_pid, SIGTERM);
        for (int i = 0; i < 100 && Running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (Running()) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

private:
    pid_t m_pid = -1;
};

// The test's environment with some variables replaced; an empty value removes one.
inline std::vector<std::string> InheritedEnvironment(const std::map<std::string, std::string>& overrides)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        if (!overrides.count(name))
            env.push_back(entry);
    }
    for (const auto& [name, value] : overrides)
        if (!value.empty())
            env.push_back(name + "=" + value);
    return env;
}

// Runs a shell command and returns what it printed.
inline std::string Run(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[512];
        while (size_t n = fread(buf, 1, sizeof buf, p))
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

// What a measuring script printed, one "key v1 v2 ..." line per measure.
inline std::map<std::string, std::vector<int>> ParseMeasures(const std::string& printed)
{
    std::map<std::string, std::vector<int>> values;
    std::istringstream lines(printed);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        for (int v; words >> v;)
            values[key].push_back(v);
    }
    return values;
}

// Copies the built program, its artwork, help page and companion library into app/ of the
// folder (which ends with '/'); the program's settings file will be made beside it.
inline std::string CopyProgram(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::string build = ExecutableDir();
    std::string app = folder + "app/";
    fs::create_directories(app);
    fs::copy_file(build + "quorvane", app + "quorvane");
    fs::copy(build + "art", app + "art", fs::copy_options::recursive);
    for (const char* file : {"help.html", "libtamix.so"})
        if (fs::exists(build + file))
            fs::copy_file(build + file, app + file);
    for (const char* sub : {"home", "config", "tmp"})
        fs::create_directories(folder + sub);
    return app;
}

// The environment the program runs with: the display, and home, configuration and
// temporary folders inside the test's folder.
inline std::vector<std::string> ProgramEnvironment(const std::string& display, const std::string& folder)
{
    return InheritedEnvironment({{"DISPLAY", display},
                                 {"HOME", folder + "home"},
                                 {"XDG_CONFIG_HOME", folder + "config"},
                                 {"TMPDIR", folder + "tmp"},
                                 {"NO_AT_BRIDGE", "1"},
                                 {"GSETTINGS_BACKEND", "memory"},
                                 {"GDK_BACKEND", "x11"},
                                 {"WAYLAND_DISPLAY", ""}});
}
