// At the desktop's scale factor 2 (GDK_SCALE=2) the program draws its pictures with two
// screen pixels to each of its own: the skin's first tab label and the Add button's icon,
// read back from the screen (ImageMagick's import, measured with Pillow), have detail that
// an enlargement of the same picture at scale 1 lacks. The program is started twice, on
// two displays of the test's own: at scale 1 and at scale 2.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/started_program.h"
#include "support/temp_dir.h"

namespace {

// argv: the scale 1 screen, the scale 2 screen. Regions are found on the scale 1 window
// and taken at twice their place and size on the scale 2 one, whose layout is exactly 2x.
// For each region:
//   blocks: how far the 2x2 blocks of the scale 2 pixels stray from being one colour
//           (x10; an enlargement pixel for pixel has none)
//   sharp:  edge energy of the scale 2 pixels, per mille of that of the scale 1 picture
//           enlarged smoothly (bicubic): a smooth enlargement has 1000
const char* const kMeasure = R"PY(
import sys
from PIL import Image
def window(f):
    im = Image.open(f).convert("RGB")
    box = im.getbbox()
    return im.crop(box) if box else None
one, two = window(sys.argv[1]), window(sys.argv[2])
if not one or not two:
    print("ready 0"); sys.exit()
W, H = one.size
print("size", W, H, *two.size)
px = one.load()
regions = {"tab": (W * 10 // 515, H * 30 // 326, W * 100 // 515, H * 50 // 326)}
# The Add button's icon: the green of its circle, right of the file list.
x0, y0, x1, y1 = W * 82 // 100, H * 13 // 100, W * 90 // 100, H * 18 // 100
green = [(x, y) for y in range(y0, y1) for x in range(x0, x1)
         if px[x, y][1] > px[x, y][0] + 40 and px[x, y][1] > px[x, y][2] + 40]
if len(green) < 20 or two.size != (2 * W, 2 * H):
    print("ready 0"); sys.exit()
regions["icon"] = (min(p[0] for p in green) - 1, min(p[1] for p in green) - 1,
                   max(p[0] for p in green) + 2, max(p[1] for p in green) + 2)
print("ready 1")

def blocks(im):
    p = im.load(); w, h = im.size; total = n = 0
    for y in range(0, h - 1, 2):
        for x in range(0, w - 1, 2):
            quad = [p[x, y], p[x + 1, y], p[x, y + 1], p[x + 1, y + 1]]
            for c in range(3):
                m = sum(q[c] for q in quad) / 4
                total += sum(abs(q[c] - m) for q in quad)
            n += 1
    return total / max(1, n)

def energy(im):
    p = im.load(); w, h = im.size; total = 0
    for y in range(h - 1):
        for x in range(w - 1):
            a, b, c = p[x, y], p[x + 1, y], p[x, y + 1]
            total += sum((a[i] - b[i]) ** 2 + (a[i] - c[i]) ** 2 for i in range(3))
    return total / (w * h)

for name, r in regions.items():
    small = one.crop(r)
    large = two.crop(tuple(2 * v for v in r))
    smooth = small.resize((small.width * 2, small.height * 2), Image.BICUBIC)
    print(name, round(10 * blocks(large)), round(1000 * energy(large) / max(1, energy(smooth))))
)PY";

using Measures = std::map<std::string, std::vector<int>>;

Measures Measure(const std::string& script, const std::string& one, const std::string& two)
{
    return ParseMeasures(::Run("/usr/bin/python3 '" + script + "' '" + one + "' '" + two + "' 2>&1"));
}

class Started {
public:
    Started(TempDir& dir, const std::string& name, const std::string& screen, const std::string& scale)
        : display(screen)
    {
        std::string folder = dir.File(name + "/");
        app = CopyProgram(folder);
        std::vector<std::string> env = ProgramEnvironment(display.Name(), folder);
        env.push_back("GDK_SCALE=" + scale);
        if (!display.Name().empty())
            program = std::make_unique<Child>(std::vector<std::string>{app + "quorvane"}, env);
    }
    void Shoot(const std::string& file) const
    {
        Run("/usr/bin/import -display " + display.Name() + " -window root '" + file + "' 2>/dev/null");
    }

    PrivateDisplay display;
    std::string app;
    std::unique_ptr<Child> program;
};

TEST(HiDpiScreen, PicturesAndIconsAreDrawnForScaleTwo)
{
    TempDir dir;
    std::string script = dir.Write("measure.py", kMeasure);
    Started one(dir, "one", "1280x1024x24", "1");
    Started two(dir, "two", "2560x2048x24", "2");
    ASSERT_TRUE(one.program && one.program->Started());
    ASSERT_TRUE(two.program && two.program->Started());

    Measures m;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until && one.program->Running() && two.program->Running()) {
        one.Shoot(dir.File("one.png"));
        two.Shoot(dir.File("two.png"));
        m = Measure(script, dir.File("one.png"), dir.File("two.png"));
        if (m["ready"] == std::vector<int>{1})
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    ASSERT_EQ(m["ready"], std::vector<int>{1}) << "the two windows did not show their pages";
    // One more look, so that nothing is measured half painted.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    one.Shoot(dir.File("one.png"));
    two.Shoot(dir.File("two.png"));
    m = Measure(script, dir.File("one.png"), dir.File("two.png"));

    const std::vector<int>& size = m["size"];
    ASSERT_EQ(size.size(), 4u);
    EXPECT_EQ(size[2], 2 * size[0]);
    EXPECT_EQ(size[3], 2 * size[1]);
    for (const char* picture : {"tab", "icon"}) {
        ASSERT_EQ(m[picture].size(), 2u) << picture;
        EXPECT_GE(m[picture][0], 150) << picture << ": 2x2 blocks of one colour, as in a pixel-for-pixel enlargement";
        EXPECT_GE(m[picture][1], 1500) << picture << ": no sharper than a smooth enlargement";
    }
    one.program->Stop();
    two.program->Stop();
}

} // namespace
