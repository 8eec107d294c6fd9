// The program itself, started on a display of its own (a private Xvfb), shows its skin:
// the round-cornered window with the dark header and its light caption, the tab labels on
// the left panel and the white page. The screen is read back with ImageMagick's import and
// Pillow, not with our own code. The program runs from a copy in a temporary folder, so
// that its settings file lands there.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "support/started_program.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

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
    Run("/usr/bin/import -display " + display + " -window root '" + shot + "' 2>/dev/null");
    return ParseMeasures(Run("/usr/bin/python3 '" + script + "' '" + shot + "' 2>&1"));
}

} // namespace

TEST(MainWindowScreen, TheStartedProgramShowsItsSkin)
{
    TempDir dir;
    std::string app = CopyProgram(dir.Path());
    std::string script = dir.Write("measure.py", kMeasure);
    // A page folder a killed run left in the program's private temporary folder.
    std::string privateTemp = dir.File("tmp/quorvane-") + std::to_string(getuid()) + "/";
    ASSERT_EQ(mkdir(privateTemp.c_str(), 0700), 0);
    std::string left = dir.Write("tmp/quorvane-" + std::to_string(getuid()) + "/zarn/src-killed/p0001.bmp", "page");

    PrivateDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    Child program({app + "quorvane"}, ProgramEnvironment(display.Name(), dir.Path()));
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

    // The settings file came into being beside the executable during the start, and what
    // the killed run left went.
    EXPECT_TRUE(fs::exists(app + "Settings.ini"));
    EXPECT_FALSE(fs::exists(left));
    EXPECT_TRUE(fs::is_directory(privateTemp + "zarn"));
    program.Stop();
}
