// The program itself, started on a display of its own (a private Xvfb), shows its skin:
// the round-cornered window with the dark header and its light caption, the tab labels on
// the left panel and the white page. The screen is read back with ImageMagick's import and
// Pillow, not with our own code. The program runs from a copy in a temporary folder, so
// that its settings file lands there.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/paths.h"
#include "support/temp_dir.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// A child process this test started; it is ended when the test is done with it.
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
std::vector<std::string> InheritedEnvironment(const std::map<std::string, std::string>& overrides)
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

// A display of the test's own, so that no other test's windows or pointer get in the way.
class PrivateDisplay {
public:
    PrivateDisplay()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        m_server = std::make_unique<Child>(
            std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                     "1280x1024x24", "-nolisten", "tcp", "-br", "-noreset"},
            InheritedEnvironment({}));
        close(fds[1]);
        // Xvfb writes its display number once it accepts clients.
        std::string number;
        pollfd pfd{fds[0], POLLIN, 0};
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < until && number.find('\n') == std::string::npos) {
            if (poll(&pfd, 1, 200) <= 0)
                continue;
            char buf[16];
            ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0)
                break;
            number.append(buf, static_cast<size_t>(n));
        }
        close(fds[0]);
        if (number.find('\n') != std::string::npos)
            m_name = ":" + number.substr(0, number.find('\n'));
    }

    const std::string& Name() const { return m_name; }

private:
    std::unique_ptr<Child> m_server;
    std::string m_name;
};

std::string Run(const std::string& command)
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

// What the screen shows, measured by Pillow: the window is whatever is not the black root.
const char* const kMeasure = R"PY(
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGB")
box = im.getbbox()
if not box:
    print("window 0 0 0 0"); sys.exit()
l, t, r, b = box
w, h = r - l, b - t
print("window", l, t, w, h)
print("corner", *im.getpixel((l, t)))
print("inside", *im.getpixel((l + 8, t + 1)))
print("header", *im.getpixel((l + w // 2, t + 12)))
def count(x0, y0, x1, y1, test):
    return sum(1 for y in range(y0, y1) for x in range(x0, x1) if test(im.getpixel((x, y))))
near = lambda c, ref, d: all(abs(a - b) <= d for a, b in zip(c, ref))
print("caption", count(l + 10, t + 2, l + w // 3, t + 32, lambda c: near(c, (205, 230, 155), 40)))
print("tabs", count(l + 5, t + h * 9 // 100, l + w * 21 // 100, t + h * 45 // 100, lambda c: min(c) > 180))
x0, y0, x1, y1 = l + w * 24 // 100, t + h * 13 // 100, l + w * 97 // 100, t + h * 95 // 100
print("white", 1000 * count(x0, y0, x1, y1, lambda c: c == (255, 255, 255)) // ((x1 - x0) * (y1 - y0)))
)PY";

std::map<std::string, std::vector<int>> Measure(const std::string& display, const std::string& shot,
                                               const std::string& script)
{
    std::map<std::string, std::vector<int>> values;
    Run("/usr/bin/import -display " + display + " -window root '" + shot + "' 2>/dev/null");
    std::istringstream lines(Run("/usr/bin/python3 '" + script + "' '" + shot + "' 2>&1"));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        for (int v; words >> v;)
            values[key].push_back(v);
    }
    return values;
}

} // namespace

TEST(MainWindowScreen, TheStartedProgramShowsItsSkin)
{
    TempDir dir;
    std::string build = ExecutableDir();
    std::string app = dir.Path() + "app/";
    fs::create_directories(app);
    fs::copy_file(build + "quorvane", app + "quorvane");
    fs::copy(build + "art", app + "art", fs::copy_options::recursive);
    for (const char* file : {"help.html", "libtamix.so"})
        if (fs::exists(build + file))
            fs::copy_file(build + file, app + file);
    for (const char* sub : {"home", "config", "tmp"})
        fs::create_directories(dir.Path() + sub);
    std::string script = dir.Write("measure.py", kMeasure);

    PrivateDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    Child program({app + "quorvane"},
                  InheritedEnvironment({{"DISPLAY", display.Name()},
                                        {"HOME", dir.Path() + "home"},
                                        {"XDG_CONFIG_HOME", dir.Path() + "config"},
                                        {"TMPDIR", dir.Path() + "tmp"},
                                        {"NO_AT_BRIDGE", "1"},
                                        {"GSETTINGS_BACKEND", "memory"},
                                        {"GDK_BACKEND", "x11"},
                                        {"WAYLAND_DISPLAY", ""}}));
    ASSERT_TRUE(program.Started());

    // Wait until the page has painted.
    std::map<std::string, std::vector<int>> screen;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until && program.Running()) {
        screen = Measure(display.Name(), dir.File("screen.png"), script);
        if (!screen["white"].empty() && screen["white"][0] > 500 && screen["caption"][0] > 30)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    ASSERT_TRUE(program.Running()) << "the program ended on its own";
    ASSERT_EQ(screen["window"].size(), 4u) << "no measurement";

    // Centred, wider than high, fully on the screen.
    const std::vector<int>& w = screen["window"];
    EXPECT_GT(w[2], w[3]);
    EXPECT_GT(w[3], 400);
    EXPECT_NEAR(w[0] + w[2] / 2, 640, 2);
    EXPECT_NEAR(w[1] + w[3] / 2, 512, 2);
    // The rounded corner leaves the screen's black showing; just inside, the skin.
    EXPECT_EQ(screen["corner"], (std::vector<int>{0, 0, 0}));
    EXPECT_GT(screen["inside"][1], 10);
    // The caption bar is dark green; the caption text light green on it.
    const std::vector<int>& header = screen["header"];
    EXPECT_GT(header[1], header[0]);
    EXPECT_GT(header[1], header[2]);
    EXPECT_LT(header[1], 100);
    EXPECT_GT(screen["caption"][0], 30);
    // Light tab labels and symbols on the left panel; the page host white.
    EXPECT_GT(screen["tabs"][0], 200);
    EXPECT_GT(screen["white"][0], 500) << "per mille white";

    // The settings file came into being beside the executable during the start.
    EXPECT_TRUE(fs::exists(app + "Settings.ini"));
    program.Stop();
}
