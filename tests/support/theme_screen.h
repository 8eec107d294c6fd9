#pragma once
// What the tests that read the real screen under a GTK theme share: the screen's pixels,
// their contrast by the accessibility guidelines' formula, and the run of a test filter in
// a process of its own started with a theme (GTK reads GTK_THEME once, at start).
#include <gdk/gdk.h>
#include <wx/gdicmn.h>
#include <wx/image.h>

#include <climits>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "platform/palette.h"

// Set in the process started with a theme; the on-screen tests skip without it.
inline constexpr const char* kThemeVariable = "QUORVANE_TEST_THEME";

// The contrast of two screen colours, each three bytes R, G, B.
inline double Contrast(const unsigned char* a, const unsigned char* b)
{
    return ContrastRatio(RGB(a[0], a[1], a[2]), RGB(b[0], b[1], b[2]));
}

// What the screen shows there, read back from the display's root window.
inline wxImage ReadScreen(const wxRect& box)
{
    wxImage image(box.width, box.height);
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), box.x, box.y, box.width, box.height);
    if (!shot)
        return image;
    const int channels = gdk_pixbuf_get_n_channels(shot), stride = gdk_pixbuf_get_rowstride(shot);
    const guchar* pixels = gdk_pixbuf_get_pixels(shot);
    for (int y = 0; y < box.height; ++y)
        for (int x = 0; x < box.width; ++x) {
            const guchar* p = pixels + y * stride + x * channels;
            image.SetRGB(x, y, p[0], p[1], p[2]);
        }
    g_object_unref(shot);
    return image;
}

struct ThemedRun {
    int status = -1;
    std::string output;
};

// Runs this test program again with GTK_THEME=theme, kThemeVariable=value and the filter.
inline ThemedRun RunUnderTheme(const std::string& theme, const std::string& value, const std::string& filter)
{
    char self[PATH_MAX] = {};
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string command = "GTK_THEME=" + theme + " " + kThemeVariable + "=" + value + " '" +
                          std::string(self, n > 0 ? static_cast<size_t>(n) : 0) + "' --gtest_filter=" + filter +
                          " 2>&1";
    ThemedRun run;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[512];
        while (size_t got = fread(buf, 1, sizeof buf, p))
            run.output.append(buf, got);
        run.status = pclose(p);
    }
    return run;
}
