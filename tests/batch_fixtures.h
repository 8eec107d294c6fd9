#pragma once
// Small PostScript and EPS sources made on the spot for the batch tests, and a way to read
// images back with an independent decoder (Pillow, through Debian's python3).
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace fixtures {

// A PostScript document of `pages` square pages of `points` points, page n filled with
// the gray level n / (pages + 1), so that pages can be told apart (and their order seen)
// by their mean brightness.
inline std::string PostScriptPages(int pages, int points = 100)
{
    std::string ps = "%!PS-Adobe-3.0\n%%Pages: " + std::to_string(pages) + "\n";
    ps += "<< /PageSize [" + std::to_string(points) + " " + std::to_string(points) + "] >> setpagedevice\n";
    for (int n = 1; n <= pages; ++n) {
        char gray[32];
        std::snprintf(gray, sizeof gray, "%.4f", static_cast<double>(n) / (pages + 1));
        ps += "%%Page: " + std::to_string(n) + " " + std::to_string(n) + "\n";
        ps += std::string(gray) + " setgray 0 0 " + std::to_string(points) + " " + std::to_string(points) +
              " rectfill showpage\n";
    }
    ps += "%%EOF\n";
    return ps;
}

// One EPS page with a bounding box and no showpage-dependent content beyond a black box.
inline std::string EncapsulatedPostScript()
{
    return "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 60 40\n"
           "0 setgray 10 10 40 20 rectfill\n1 0 0 setrgbcolor 0 0 5 5 rectfill\nshowpage\n%%EOF\n";
}

// A PostScript file cut in the middle of a string: Ghostscript reports a syntax error.
inline std::string TruncatedPostScript()
{
    std::string ps = PostScriptPages(2);
    ps.resize(ps.find("showpage") + 9);
    return ps + "(unterminated string";
}

// The pages of PostScriptPages(pages), then a line Ghostscript stops at with an error.
inline std::string PagesThenError(int pages)
{
    std::string ps = PostScriptPages(pages);
    ps.resize(ps.find("%%EOF"));
    return ps + "no_such_operator\n%%EOF\n";
}

// Sources that would hold a run forever or take the machine's memory or disk.
inline std::string EndlessLoop() { return "%!PS\n{} loop\n"; }
inline std::string EndlessRecursion() { return "%!PS\n/r { r } def r\n"; }
inline std::string MemoryBomb()
{
    return "%!PS\n/a 100000 array def 0 1 99999 { a exch 65535 string put } for showpage\n";
}
// One page of 100000 x 100000 points: about 130 GB as a 150-dpi 24-bit page file.
inline std::string HugePage()
{
    return "%!PS\n<< /PageSize [100000 100000] >> setpagedevice showpage\n";
}
// 5000 A4 pages: about 31 GB of page files.
inline std::string ManyA4Pages()
{
    return "%!PS\n<< /PageSize [595 842] >> setpagedevice\n1 1 5000 { pop 0.5 setgray 0 0 595 842 rectfill "
           "showpage } for\n";
}

inline std::string Garbage()
{
    std::string junk = "%!PS\n";
    for (int i = 0; i < 64; ++i)
        junk += "\x01\xff}{)(garbage ";
    return junk;
}

// Runs a command and gives its standard output ("" when it cannot run).
inline std::string Capture(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

inline std::string ShellQuote(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// "FORMAT WIDTH HEIGHT MODE FRAMES MEAN1 MEAN2 …" of an image file, read by Pillow; the
// means are the average gray level of each frame, rounded.
inline std::string ImageInfo(const std::string& path)
{
    std::string script =
        "import sys\n"
        "from PIL import Image, ImageSequence, ImageStat\n"
        "im = Image.open(sys.argv[1])\n"
        "means = [str(round(ImageStat.Stat(f.convert('L')).mean[0])) for f in ImageSequence.Iterator(im)]\n"
        "im.seek(0)\n"
        "print(im.format, im.size[0], im.size[1], im.mode, len(means), ' '.join(means))\n";
    std::string out = Capture("/usr/bin/python3 -c " + ShellQuote(script) + " " + ShellQuote(path) + " 2>&1");
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

// An image as Pillow reads it; format empty when it cannot be read (error holds why).
struct Image {
    std::string format;
    int width = 0;
    int height = 0;
    std::string mode;
    std::vector<int> means; // per frame
    std::string error;
};

inline Image ReadImage(const std::string& path)
{
    Image image;
    std::string info = ImageInfo(path);
    std::istringstream in(info);
    int frames = 0;
    if (!(in >> image.format >> image.width >> image.height >> image.mode >> frames) ||
        image.format == "Traceback") {
        image = Image{};
        image.error = info;
        return image;
    }
    for (int i = 0, m = 0; i < frames && in >> m; ++i)
        image.means.push_back(m);
    return image;
}

// One page of 100 points filled with one colour ("1 0 0" is red).
inline std::string FilledPage(const std::string& rgb)
{
    return "%!PS\n<< /PageSize [100 100] >> setpagedevice\n" + rgb + " setrgbcolor 0 0 100 100 rectfill showpage\n";
}

// The colour of an image's middle pixel (of its first frame) as Pillow reads it, "R G B";
// Pillow's complaint when it cannot read the image.
inline std::string MiddleColour(const std::string& path)
{
    std::string script = "import sys\n"
                         "from PIL import Image\n"
                         "im = Image.open(sys.argv[1]).convert('RGB')\n"
                         "print(*im.getpixel((im.size[0] // 2, im.size[1] // 2)))\n";
    std::string out = Capture("/usr/bin/python3 -c " + ShellQuote(script) + " " + ShellQuote(path) + " 2>&1");
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// The gray mean page n of PostScriptPages(pages) reads back with (0…255).
inline int PageMean(int n, int pages)
{
    return static_cast<int>(255.0 * n / (pages + 1) + 0.5);
}

inline bool Near(int a, int b, int tolerance = 3)
{
    return std::abs(a - b) <= tolerance;
}

} // namespace fixtures
