/*
 * Builds the theme module that the themed buttons load, whose entry points draw through
 * wxRendererNative, and decides which module LoadThemeModule returns. A test's override comes
 * first, then the native module while visual styles are enabled, and otherwise none. The native
 * module is built once and shared. Each theme it opens is a heap ThemeData that CloseThemeData
 * deletes.
 */
#include "platform/visual_styles.h"

#include <wx/dc.h>
#include <wx/renderer.h>
#include <wx/window.h>

namespace {

bool g_enabled = true;
HMODULE_THEME g_override;

// Maps a theme state number to renderer flags. Any state not listed, 1 among them, draws the
// button with no flags.
int RendererFlags(int state)
{
    switch (state) {
    case 2: return wxCONTROL_CURRENT;
    case 3: return wxCONTROL_PRESSED | wxCONTROL_CURRENT;
    case 4: return wxCONTROL_DISABLED;
    case 5: return wxCONTROL_ISDEFAULT;
    default: return 0;
    }
}

// Only part 1 is drawn, and only for a theme that knows its window; every other request returns
// E_FAIL.
HRESULT DrawNativeBackground(HTHEME theme, CDC* hdc, int part, int state, const RECT* rect, const RECT* /*clip*/)
{
    if (!theme || !hdc || !rect || part != 1 || !theme->window)
        return E_FAIL;
    // A toolbar button at rest is flat: nothing but the background behind it.
    if (theme->classList == L"TOOLBAR" && (state == 1 || state == 5))
        return S_OK;
    wxRendererNative::Get().DrawPushButton(theme->window, hdc->GetDC(), ToWxRect(*rect), RendererFlags(state));
    return S_OK;
}

HRESULT DrawNativeParentBackground(wxWindow* hwnd, CDC* hdc, const RECT* rect)
{
    if (!hwnd || !hdc || !rect)
        return E_FAIL;
    wxWindow* parent = hwnd->GetParent();
    // A window without a parent is filled with its own background colour instead.
    wxColour colour = parent ? parent->GetBackgroundColour() : hwnd->GetBackgroundColour();
    hdc->FillSolidRect(*rect, FromWxColour(colour));
    return S_OK;
}

} // namespace

HMODULE_THEME NativeThemeModule()
{
    static const HMODULE_THEME module = [] {
        auto m = std::make_shared<ThemeModule>();
        m->IsAppThemed = [] { return TRUE; };
        // Only the BUTTON and TOOLBAR classes open a theme; any other class, or a null class list,
        // gives none.
        m->OpenThemeData = [](wxWindow* hwnd, const wchar_t* classList) -> HTHEME {
            if (!classList)
                return nullptr;
            std::wstring name(classList);
            if (name != L"BUTTON" && name != L"TOOLBAR")
                return nullptr;
            return new ThemeData{hwnd, name};
        };
        m->CloseThemeData = [](HTHEME theme) -> HRESULT {
            if (!theme)
                return E_FAIL;
            delete theme;
            return S_OK;
        };
        m->DrawThemeBackground = DrawNativeBackground;
        m->DrawThemeParentBackground = DrawNativeParentBackground;
        return HMODULE_THEME(m);
    }();
    return module;
}

HMODULE_THEME LoadThemeModule()
{
    // An override is returned even while visual styles are switched off.
    if (g_override)
        return g_override;
    return g_enabled ? NativeThemeModule() : nullptr;
}

void SetVisualStylesEnabled(bool enabled)
{
    g_enabled = enabled;
}

void SetThemeModuleOverride(HMODULE_THEME module)
{
    g_override = std::move(module);
}
