#include "platform/template_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <gtk/gtk.h>
#include <string>
#include <wx/colour.h>
#include <wx/ctrlsub.h>
#include <wx/window.h>

#include "platform/palette.h"

namespace {

// The style class that marks a window built from a template.
constexpr const char* kTemplateClass = "quorvane-template";

// Sizes for the stand-in font (about 13 pixels a line): an edit of 12 dialog units is
// 19 pixels, a drop-down or button of 14 is 22, a check box or radio of 10 is 16 and a
// slider of 15 is 24. Indicators keep the theme's 14 pixels, so a tick stays readable.
// The scroll edge effects go: the lists paint every pixel of their body themselves.
constexpr const char* kCompactCss = R"css(
.quorvane-template button { min-height: 0; min-width: 0; padding: 1px 4px; }
.quorvane-template entry { min-height: 0; padding: 1px 3px; }
.quorvane-template combobox button.combo { padding: 0 3px; }
.quorvane-template combobox entry.combo { padding-left: 3px; padding-right: 1px; }
.quorvane-template combobox arrow { min-width: 12px; min-height: 12px; }
.quorvane-template spinbutton:not(.vertical) { min-height: 0; }
.quorvane-template spinbutton:not(.vertical) entry { padding: 1px 3px; }
.quorvane-template spinbutton:not(.vertical) button { min-height: 0; min-width: 0; padding: 0 3px; }
.quorvane-template checkbutton, .quorvane-template radiobutton { padding: 0; }
.quorvane-template check, .quorvane-template radio { margin: 0 3px 0 0; }
.quorvane-template scale { min-height: 4px; min-width: 4px; padding: 5px 8px; }
.quorvane-template scale slider { min-width: 14px; min-height: 14px; margin: -6px; }
.quorvane-template scrolledwindow overshoot, .quorvane-template scrolledwindow undershoot { background: none; }
)css";

// The style class of a window painted white whatever the theme (the pages, the update
// dialog).
constexpr const char* kWhitePageClass = "quorvane-white-page";


std::string CssColour(COLORREF c)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
    return text;
}

// Texts that stand straight on a white page (labels, group titles, check box and radio
// captions) take the colours of a light desktop, so that a dark theme's near-white text
// does not vanish on it; a disabled one is dimmer but still readable. A label inside a
// button stands on the button's own face and keeps the theme's colour for it. Providers
// of a higher priority win whatever the theme's selectors are, so every state is covered.
// The focus ring of a check box or radio is drawn on the page too, around its caption: a
// theme draws it in a faint shade of its own text colour (near-white in a dark theme,
// invisible on the page), so it takes the page's text colour, as the dotted focus frame
// of the Windows design is black on white.
std::string WhitePageCss()
{
    return ".quorvane-white-page label { color: " + CssColour(kPageText) + "; }\n" +
           ".quorvane-white-page label:disabled { color: " + CssColour(kPageGrayText) + "; }\n" +
           ".quorvane-white-page button label, .quorvane-white-page button label:disabled { color: inherit; }\n" +
           ".quorvane-white-page checkbutton, .quorvane-white-page radiobutton { outline-color: " +
           CssColour(kPageText) + "; }\n";
}

COLORREF ToColorRef(const GdkRGBA& c)
{
    auto channel = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return RGB(channel(c.red), channel(c.green), channel(c.blue));
}

// The colour a style paints a control's face with, however the theme gives it (a colour,
// a gradient, an image): the middle of a face painted off screen. False when the face is
// not opaque there.
bool PaintedFace(GtkStyleContext* style, COLORREF& face)
{
    constexpr int kSide = 24;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide);
    cairo_t* cr = cairo_create(surface);
    gtk_render_background(style, cr, 0, 0, kSide, kSide);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const unsigned char* row = cairo_image_surface_get_data(surface) + (kSide / 2) * cairo_image_surface_get_stride(surface);
    std::uint32_t pixel = reinterpret_cast<const std::uint32_t*>(row)[kSide / 2];
    cairo_surface_destroy(surface);
    if ((pixel >> 24) != 0xFF)
        return false;
    face = RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
    return true;
}

// A theme may draw a disabled control's text too faintly to read on its disabled face
// (a dark theme's grey buttons and edits): such a text is brought to a readable contrast
// with the face, which keeps it dimmer than the enabled text. The theme's colours are
// asked of a control of each kind, made for the purpose.
std::string DisabledFaceCss()
{
    struct Kind {
        GtkWidget* (*make)();
        const char* selector;
    };
    const Kind kinds[] = {
        {[] { return gtk_button_new_with_label("x"); }, ".quorvane-white-page button:disabled"},
        {[] { return gtk_entry_new(); }, ".quorvane-white-page entry:disabled"},
    };
    std::string css;
    for (const Kind& kind : kinds) {
        GtkWidget* widget = kind.make();
        g_object_ref_sink(widget);
        GtkStyleContext* style = gtk_widget_get_style_context(widget);
        gtk_style_context_set_state(style, GTK_STATE_FLAG_INSENSITIVE);
        GdkRGBA text{};
        gtk_style_context_get_color(style, GTK_STATE_FLAG_INSENSITIVE, &text);
        COLORREF face = 0;
        bool solid = PaintedFace(style, face);
        g_object_unref(widget);
        if (!solid)
            continue;
        COLORREF readable = ReadableOn(ToColorRef(text), face, kReadableContrast);
        if (readable != ToColorRef(text))
            css += std::string(kind.selector) + " { color: " + CssColour(readable) + "; }\n";
    }
    return css;
}

void InstallTemplateStyles()
{
    static bool installed = false;
    GdkScreen* screen = gdk_screen_get_default();
    if (installed || !screen)
        return;
    GtkCssProvider* provider = gtk_css_provider_new();
    std::string css = std::string(kCompactCss) + WhitePageCss() + DisabledFaceCss();
    gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
    installed = true;
}

// A window or control just made has not yet taken the font it was given: GTK brings its
// style up to date only when it next lays out, and measured before that (its dialog units,
// its minimum size) it would be measured in the default font.
void UpdateStyleNow(GtkWidget* widget)
{
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_style_context_invalidate(gtk_widget_get_style_context(widget));
    G_GNUC_END_IGNORE_DEPRECATIONS
    gtk_widget_queue_resize(widget);
}

GtkWidget* WidgetOf(wxWindow* window)
{
    return window ? static_cast<GtkWidget*>(window->GetHandle()) : nullptr;
}

// Horizontal padding and border of a widget's own box.
int HorizontalChrome(GtkWidget* widget)
{
    GtkStyleContext* style = gtk_widget_get_style_context(widget);
    GtkStateFlags state = gtk_style_context_get_state(style);
    GtkBorder padding{}, border{};
    gtk_style_context_get_padding(style, state, &padding);
    gtk_style_context_get_border(style, state, &border);
    return padding.left + padding.right + border.left + border.right;
}

int TextWidth(GtkWidget* widget, const wxString& text)
{
    PangoLayout* layout = gtk_widget_create_pango_layout(widget, text.utf8_str());
    int width = 0;
    pango_layout_get_pixel_size(layout, &width, nullptr);
    g_object_unref(layout);
    return width;
}

// The width at which a drop-down shows its longest entry whole. A list measures its
// entries itself (its natural width); an editable one sizes its edit field by a number of
// characters, so the field is measured here.
int WidthForLongestEntry(wxWindow* control, GtkWidget* combo, int naturalWidth)
{
    GtkWidget* entry = gtk_bin_get_child(GTK_BIN(combo));
    if (!entry || !GTK_IS_ENTRY(entry))
        return naturalWidth;
    auto* items = dynamic_cast<wxItemContainerImmutable*>(control);
    int longest = 0;
    for (unsigned i = 0; items && i < items->GetCount(); ++i)
        longest = std::max(longest, TextWidth(entry, items->GetString(i)));
    int entryMinimum = 0, entryNatural = 0;
    gtk_widget_get_preferred_width(entry, &entryMinimum, &entryNatural);
    // The room beside the edit field (the arrow button) stays what the toolkit asks for;
    // the field takes its frame and the text with the caret after it.
    int besideEntry = naturalWidth - entryNatural;
    return besideEntry + HorizontalChrome(entry) + longest + 1;
}

} // namespace

void UseTemplateStyle(wxWindow* window)
{
    InstallTemplateStyles();
    if (GtkWidget* widget = WidgetOf(window)) {
        gtk_style_context_add_class(gtk_widget_get_style_context(widget), kTemplateClass);
        UpdateStyleNow(widget);
    }
}

void UseWhitePageStyle(wxWindow* window)
{
    InstallTemplateStyles();
    window->SetBackgroundColour(ToWxColour(kPageWhite));
    if (GtkWidget* widget = WidgetOf(window)) {
        gtk_style_context_add_class(gtk_widget_get_style_context(widget), kWhitePageClass);
        UpdateStyleNow(widget);
    }
}

wxSize ToolkitMinimumSize(wxWindow* control)
{
    GtkWidget* widget = WidgetOf(control);
    if (!widget)
        return wxSize(0, 0);
    UpdateStyleNow(widget);
    int minWidth = 0, naturalWidth = 0, minHeight = 0, naturalHeight = 0;
    gtk_widget_get_preferred_width(widget, &minWidth, &naturalWidth);
    gtk_widget_get_preferred_height(widget, &minHeight, &naturalHeight);
    if (GTK_IS_COMBO_BOX(widget))
        minWidth = std::max(minWidth, WidthForLongestEntry(control, widget, naturalWidth));
    return wxSize(minWidth, minHeight);
}

wxRect GrowAroundCentre(const wxRect& rect, wxSize minimum)
{
    wxRect grown = rect;
    if (minimum.x > rect.width) {
        grown.x -= (minimum.x - rect.width) / 2;
        grown.width = minimum.x;
    }
    if (minimum.y > rect.height) {
        grown.y -= (minimum.y - rect.height) / 2;
        grown.height = minimum.y;
    }
    return grown;
}

void PlaceAtTemplateRect(wxWindow* control, const wxRect& rect)
{
    // The template's rectangle stands for the default size the toolkit binding asks for
    // some controls (a slider asks for 100 pixels of width): only the toolkit's own
    // minimum is measured against the rectangle.
    if (GtkWidget* widget = WidgetOf(control))
        gtk_widget_set_size_request(widget, -1, -1);
    control->SetSize(GrowAroundCentre(rect, ToolkitMinimumSize(control)));
}

void SetCheckBoxBackground(wxWindow* control, const wxColour& colour)
{
    GtkWidget* widget = WidgetOf(control);
    if (!widget)
        return;
    // The control's own node only: its "check" or "radio" part is not matched.
    wxString css = wxString::Format("checkbutton, radiobutton { background-color: %s; }",
                                    colour.GetAsString(wxC2S_CSS_SYNTAX));
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css.utf8_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
}
