// The pages of the started program as the user sees them (a private Xvfb, the screen read
// back with ImageMagick's import and measured with Pillow, not with our own code): ticked
// check boxes and selected radios show a tick or dot that unticked ones lack, the quality
// sliders paint a track and a thumb, and the list buttons' icons lie inside their frames.
// The program starts with a settings file that puts the controls in the states looked at.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/started_program.h"
#include "support/temp_dir.h"

namespace {

// Finds the white page in the window and measures controls at their template rectangles
// (dialog units of the page, converted with the page's own size in pixels).
// Every probe:
//   check NAME x y cx cy  -> accent pixels at the indicator, light pixels enclosed by them
//   slider NAME x y cx cy -> share of columns with a track (per mille), longest thumb run
//   icon NAME x y cx cy   -> icon pixels, and the free rows above and below the icon inside
//                            the button's frame, and the free columns left of it
const char* const kMeasure = R"PY(
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGB")
px = im.load()
box = im.getbbox()
if not box:
    print("page 0 0 0 0"); sys.exit()
l, t, r, b = box
WHITE = (255, 255, 255)
# The page: white from its left margin on, at a height where the skin panel is left of it.
y = t + (b - t) * 45 // 100
x = l
while x < r - 12 and not all(px[x + k, y] == WHITE for k in range(12)):
    x += 1
left = x
top = y
while top > t and px[left + 4, top - 1] == WHITE:
    top -= 1
right = left
while right < r - 1 and px[right + 1, top + 3] == WHITE:
    right += 1
bottom = top
while bottom < b - 1 and px[left + 4, bottom + 1] == WHITE:
    bottom += 1
print("page", left, top, right - left + 1, bottom - top + 1)
probes = sys.argv[2:]
# Dialog units in pixels: given, or taken from the batch page's file list (12,6 300x120),
# whose border runs unbroken around its white body.
if probes[:1] == ["scale"]:
    sx, sy = int(probes[1]) / 1000.0, int(probes[2]) / 1000.0
    probes = probes[3:]
else:
    x = left
    while x < right and px[x, y] == WHITE:
        x += 1
    lx = x
    x += 1
    while x < right and px[x, y] == WHITE:
        x += 1
    rx = x
    ty = by = y
    while ty > top and px[lx, ty - 1] != WHITE:
        ty -= 1
    while by < bottom and px[lx, by + 1] != WHITE:
        by += 1
    sx = (rx - lx + 1) / 300.0
    sy = (by - ty + 1) / 120.0
print("scale", round(sx * 1000), round(sy * 1000))

def rect(x, y, cx, cy):
    return (left + round(x * sx), top + round(y * sy), left + round((x + cx) * sx), top + round((y + cy) * sy))

def accent(c):
    return c[2] > c[0] + 50 and c[2] > 150

def check(x0, y0, x1, y1):
    pts = [(x, y) for y in range(y0 - 1, y1 + 1) for x in range(x0 - 2, min(x1, x0 + 22))]
    blue = [(x, y) for x, y in pts if accent(px[x, y])]
    if not blue:
        return 0, 0
    bx0, bx1 = min(p[0] for p in blue), max(p[0] for p in blue)
    by0, by1 = min(p[1] for p in blue), max(p[1] for p in blue)
    mark = sum(1 for y in range(by0 + 1, by1) for x in range(bx0 + 1, bx1) if min(px[x, y]) > 230)
    return len(blue), mark

def slider(x0, y0, x1, y1):
    cols = []
    for x in range(x0, x1):
        cols.append(sum(1 for y in range(y0 - 3, y1 + 3) if px[x, y] != WHITE))
    track = 1000 * sum(1 for n in cols if n >= 2) // max(1, len(cols))
    run = best = 0
    for n in cols:
        run = run + 1 if n >= 10 else 0
        best = max(best, run)
    return track, best

def icon(x0, y0, x1, y1):
    xr = x1 - 8
    T = y0 - 3
    while T < y1 and px[xr, T] == WHITE:
        T += 1
    B = y1 + 3
    while B > y0 and px[xr, B] == WHITE:
        B -= 1
    ym = (T + B) // 2
    L = x0 - 3
    while L < x1 and px[L, ym] == WHITE:
        L += 1
    face = px[xr, ym]
    zone = [(x, y) for y in range(T + 2, B - 1) for x in range(L + 2, L + 4 + (B - T))]
    ink = [(x, y) for x, y in zone if max(abs(a - c) for a, c in zip(px[x, y], face)) > 40]
    if not ink:
        return 0, 0, 0, 0
    return (len(ink), min(p[1] for p in ink) - (T + 2), (B - 2) - max(p[1] for p in ink),
            min(p[0] for p in ink) - (L + 2))

for i in range(0, len(probes), 6):
    kind, name = probes[i], probes[i + 1]
    x, y, cx, cy = (int(v) for v in probes[i + 2:i + 6])
    print(name, *{"check": check, "slider": slider, "icon": icon}[kind](*rect(x, y, cx, cy)))
)PY";

struct Probe {
    const char* kind;
    const char* name;
    int x, y, cx, cy;
};

using Measures = std::map<std::string, std::vector<int>>;

Measures Measure(const std::string& display, const std::string& shot, const std::string& script,
                 const std::vector<int>& scale, const std::vector<Probe>& probes)
{
    Run("/usr/bin/import -display " + display + " -window root '" + shot + "' 2>/dev/null");
    std::string command = "/usr/bin/python3 '" + script + "' '" + shot + "'";
    if (scale.size() == 2)
        command += " scale " + std::to_string(scale[0]) + " " + std::to_string(scale[1]);
    for (const Probe& p : probes)
        command += std::string(" ") + p.kind + " " + p.name + " " + std::to_string(p.x) + " " + std::to_string(p.y) +
                   " " + std::to_string(p.cx) + " " + std::to_string(p.cy);
    return ParseMeasures(Run(command + " 2>&1"));
}

// Clicks at a point of the display with the X test extension, driven from Python.
const char* const kClick = R"PY(
import ctypes, sys, time
x11 = ctypes.CDLL("libX11.so.6")
xtst = ctypes.CDLL("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
d = ctypes.c_void_p(x11.XOpenDisplay(sys.argv[1].encode()))
xtst.XTestFakeMotionEvent(d, -1, int(sys.argv[2]), int(sys.argv[3]), 0)
x11.XFlush(d); time.sleep(0.2)
xtst.XTestFakeButtonEvent(d, 1, 1, 0); x11.XFlush(d); time.sleep(0.05)
xtst.XTestFakeButtonEvent(d, 1, 0, 0); x11.XFlush(d)
x11.XCloseDisplay(d)
)PY";

class PagesScreen : public testing::Test {
protected:
    // Starts the program with these settings and waits until its batch page has painted.
    void Start(const std::string& settings)
    {
        app = CopyProgram(dir.Path());
        std::ofstream(app + "Settings.ini") << "[Settings]\n" << settings;
        script = dir.Write("measure.py", kMeasure);
        ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
        program = std::make_unique<Child>(std::vector<std::string>{app + "quorvane"},
                                          ProgramEnvironment(display.Name(), dir.Path()));
        ASSERT_TRUE(program->Started());
        // The page has painted once its file list gives a sensible dialog unit.
        ASSERT_TRUE(WaitFor({}, [](Measures& m) {
            return m["scale"].size() == 2 && m["scale"][0] > 1000 && m["scale"][0] < 4000 && m["scale"][1] > 1000 &&
                   m["scale"][1] < 4000;
        }));
    }

    // Measures until the condition holds (the program may still be painting) or time is up.
    bool WaitFor(const std::vector<Probe>& probes, const std::function<bool(Measures&)>& done)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < until && program->Running()) {
            screen = Measure(display.Name(), dir.File("screen.png"), script, scale, probes);
            if (done(screen))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        return false;
    }
    // Measures once the page shows the probes' controls.
    Measures Look(const std::vector<Probe>& probes)
    {
        WaitFor(probes, [&](Measures& m) {
            for (const Probe& p : probes)
                if (m[p.name].empty())
                    return false;
            return true;
        });
        // One more look, so that nothing is measured half painted.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        Measures m = Measure(display.Name(), dir.File("screen.png"), script, scale, probes);
        // The scale found on the batch page holds for every page.
        if (scale.empty())
            scale = m["scale"];
        return m;
    }

    void ClickTab(int k)
    {
        // The tabs are on the left panel; the window is the page's left neighbour.
        std::vector<int> page = screen["page"];
        std::string click = dir.Write("click.py", kClick);
        int x = page[0] - page[2] * 14 / 100;
        int y = page[1] + page[3] * (22 + 107 * (k - 1)) / 1000;
        ::Run("/usr/bin/python3 '" + click + "' " + display.Name() + " " + std::to_string(x) + " " + std::to_string(y));
    }

    static void ExpectTicked(Measures& m, const char* name)
    {
        ASSERT_EQ(m[name].size(), 2u) << name;
        EXPECT_GE(m[name][0], 100) << name << ": accent pixels filling the indicator";
        EXPECT_GE(m[name][1], 3) << name << ": the tick or dot inside it";
    }
    static void ExpectUnticked(Measures& m, const char* name)
    {
        ASSERT_EQ(m[name].size(), 2u) << name;
        EXPECT_LE(m[name][0], 8) << name << ": accent pixels of the indicator";
    }
    static void ExpectSlider(Measures& m, const char* name)
    {
        ASSERT_EQ(m[name].size(), 2u) << name;
        EXPECT_GE(m[name][0], 650) << name << ": per mille of columns with a track";
        EXPECT_GE(m[name][1], 8) << name << ": columns of the thumb";
        EXPECT_LE(m[name][1], 24) << name << ": columns of the thumb";
    }
    static void ExpectIconInside(Measures& m, const char* name)
    {
        ASSERT_EQ(m[name].size(), 4u) << name;
        EXPECT_GE(m[name][0], 40) << name << ": icon pixels";
        EXPECT_GE(m[name][1], 1) << name << ": free rows above the icon";
        EXPECT_GE(m[name][2], 1) << name << ": free rows below the icon";
        EXPECT_GE(m[name][3], 1) << name << ": free columns left of the icon";
    }

    TempDir dir;
    PrivateDisplay display;
    std::string app;
    std::string script;
    std::unique_ptr<Child> program;
    Measures screen;
    std::vector<int> scale;
};

TEST_F(PagesScreen, TiffOptionsShowTheirStatesTheSliderAndTheButtonIcons)
{
    // TIFF, 24 bits, JPEG compression (its quality slider enabled), several pages in one
    // file, output to the destination folder, no custom size.
    Start("type=6\ncolor=0\ncompression=6\nmultpage=1\nsizecustom=0\noutMode=1\n");
    Measures m = Look({
        {"check", "multipage", 24, 198, 84, 10},
        {"check", "customsize", 234, 168, 77, 10},
        {"check", "jpegcompression", 72, 186, 32, 10},
        {"check", "nocompression", 72, 162, 33, 10},
        {"check", "destfolder", 24, 240, 73, 10},
        {"check", "samefolder", 24, 228, 124, 10},
        {"slider", "tiffquality", 108, 186, 44, 15},
        {"icon", "add", 318, 6, 48, 14},
        {"icon", "remove", 318, 24, 66, 14},
        {"icon", "up", 318, 42, 66, 14},
        {"icon", "down", 318, 60, 66, 14},
    });
    ExpectTicked(m, "multipage");
    ExpectUnticked(m, "customsize");
    ExpectTicked(m, "jpegcompression");
    ExpectUnticked(m, "nocompression");
    ExpectTicked(m, "destfolder");
    ExpectUnticked(m, "samefolder");
    ExpectSlider(m, "tiffquality");
    for (const char* button : {"add", "remove", "up", "down"})
        ExpectIconInside(m, button);
}

TEST_F(PagesScreen, JpegSliderAndTheMonitorPagesCheckBoxes)
{
    Start("type=3\nsizecustom=1\noutMode=0\nsubdir=1\ndel_success=0\nkeepsub=0\n");
    Measures m = Look({
        {"check", "customsize", 234, 168, 77, 10},
        {"check", "samefolder", 24, 228, 124, 10},
        {"check", "destfolder", 24, 240, 73, 10},
        {"slider", "jpegquality", 48, 174, 144, 15},
    });
    ExpectTicked(m, "customsize");
    ExpectTicked(m, "samefolder");
    ExpectUnticked(m, "destfolder");
    ExpectSlider(m, "jpegquality");

    ClickTab(2);
    const std::vector<Probe> monitor = {
        {"check", "subfolder", 78, 42, 72, 10},
        {"check", "delete", 180, 42, 117, 10},
        {"check", "keepsub", 78, 102, 89, 10},
    };
    ASSERT_TRUE(WaitFor(monitor, [](Measures& s) { return s["subfolder"].size() == 2 && s["subfolder"][0] >= 60; }))
        << "the monitor page did not show a ticked \"Include Subfolder\"";
    m = Look(monitor);
    ExpectTicked(m, "subfolder");
    ExpectUnticked(m, "delete");
    ExpectUnticked(m, "keepsub");
}

} // namespace
