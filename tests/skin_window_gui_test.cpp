// The skinned window's pieces: the rounded window region, every picture of the resource
// table drawn from its artwork, and pictures fitted to sizes other than their own.
#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/image.h>

#include "platform/dialog_page.h"
#include "platform/resources.h"
#include "platform/skin_window.h"
#include "res/resource.h"
#include "res/resource_table.h"

namespace {

const int kAllPictures[] = {
    IDB_TAB4, IDB_TAB4_HOT, IDB_TAB3, IDB_TAB3_HOT, IDB_CLOSE, IDB_CLOSE_HOT, IDB_ARROW, IDB_TAB2, IDB_TAB2_HOT,
    IDB_BOTTOM, IDB_LEFT_LOWER, IDB_LEFT, IDB_RIGHT, IDB_HEADER, IDB_MINIMIZE, IDB_MINIMIZE_HOT, IDB_TAB1,
    IDB_TAB1_HOT, IDR_MAINFRAME, IDI_ADD, IDI_STOP, IDI_RUN, IDI_REMOVE, IDI_DOWN, IDI_FOLDER, IDI_UP,
};
// The skin's backgrounds cover their whole rectangle.
const int kOpaquePictures[] = {IDB_HEADER, IDB_LEFT, IDB_LEFT_LOWER, IDB_RIGHT, IDB_BOTTOM};

// Pixels at least this opaque (resampling may round 255 down by a little).
long CountSolid(const wxImage& image, int minAlpha)
{
    if (!image.HasAlpha())
        return long(image.GetWidth()) * image.GetHeight();
    long n = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            n += image.GetAlpha(x, y) >= minAlpha;
    return n;
}

} // namespace

TEST(SkinWindow, RoundRectRegionCutsOnlyTheCorners)
{
    const int w = 200, h = 100;
    wxRegion region = CreateRoundRectRgn(0, 0, w, h, 15, 15);
    struct Case {
        int x, y;
        bool inside;
    } cases[] = {
        {0, 0, false},      {w - 1, 0, false},     {0, h - 1, false},     {w - 1, h - 1, false},
        {1, 1, false},      {w - 2, h - 2, false}, {4, 0, false},         {5, 0, true},
        {0, 5, true},       {0, 4, false},         {w - 6, 0, true},      {w - 5, 0, false},
        {3, 3, true},       {w / 2, 0, true},      {w / 2, h - 1, true},  {0, h / 2, true},
        {w - 1, h / 2, true}, {w, h / 2, false},   {w / 2, h, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(region.Contains(c.x, c.y) == wxInRegion, c.inside) << c.x << "," << c.y;
}

TEST(SkinWindow, EveryPictureIsDrawnAtItsOwnSize)
{
    for (int id : kAllPictures) {
        const PictureResource* res = FindPictureResource(id);
        ASSERT_NE(res, nullptr) << id;
        wxBitmap bmp = LoadBitmapResource(id);
        ASSERT_TRUE(bmp.IsOk()) << res->file;
        EXPECT_EQ(bmp.GetSize(), wxSize(res->width, res->height)) << res->file;
        // Something is drawn: at least 2% of the area (a thin glyph) is solid.
        wxImage image = bmp.ConvertToImage();
        EXPECT_GT(CountSolid(image, 128) * 50, long(res->width) * res->height) << res->file;
    }
}

TEST(SkinWindow, StretchedBackgroundsStayOpaqueToTheEdge)
{
    for (int id : kOpaquePictures) {
        const PictureResource* res = FindPictureResource(id);
        for (wxRealPoint scale : {wxRealPoint(1.0, 1.0), wxRealPoint(7.0 / 6.0, 1.0), wxRealPoint(1.0, 1.2),
                                  wxRealPoint(0.9, 1.1)}) {
            wxSize size = SkinPictureSize(id, scale);
            wxImage image = LoadSkinPicture(id, size).ConvertToImage();
            ASSERT_TRUE(image.IsOk()) << res->file;
            EXPECT_EQ(image.GetSize(), size) << res->file;
            EXPECT_EQ(CountSolid(image, 250), long(size.x) * size.y) << res->file << " at " << size.x << "x" << size.y;
        }
    }
}

TEST(SkinWindow, StretchingKeepsLightShapesLight)
{
    // The tab's label (about RGB(230,242,210)) is light on transparent ground. Stretched,
    // its solid pixels must stay that light: blending with the ground's black dims them.
    wxImage wide = LoadSkinPicture(IDB_TAB1, wxSize(158, 35)).ConvertToImage();
    ASSERT_TRUE(wide.HasAlpha());
    double sum = 0;
    long n = 0;
    for (int y = 0; y < wide.GetHeight(); ++y)
        for (int x = wide.GetWidth() * 38 / 135; x < wide.GetWidth(); ++x)
            if (wide.GetAlpha(x, y) > 128) {
                sum += (wide.GetRed(x, y) + wide.GetGreen(x, y) + wide.GetBlue(x, y)) / 3.0;
                ++n;
            }
    ASSERT_GT(n, 100);
    EXPECT_GT(sum / n, 215.0);
}

TEST(SkinWindow, SkinScaleComparesTheFontsDialogUnitsWithTahomas)
{
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "scale");
    frame->SetFont(DialogFont());
    wxRealPoint scale = SkinScale(frame);
    wxPoint px = frame->ConvertDialogToPixels(wxPoint(400, 800));
    EXPECT_NEAR(scale.x, px.x / 600.0, 0.01);
    EXPECT_NEAR(scale.y, px.y / 1300.0, 0.01);
    // The header, scaled, spans the dialog's 515 dialog units.
    EXPECT_NEAR(SkinPictureSize(IDB_HEADER, scale).x, DluSizeToPixels(frame, 515, 0).x, 1);
    frame->Destroy();
}
