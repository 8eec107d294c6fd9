#pragma once
// The desktop's visual styles, in the form of the Windows theme library the themed
// buttons are written against: a module with entry points looked up by name. The
// module here draws through wxRendererNative. Where visual styles are switched off (the
// classic look, tests) there is no module at all; a test can also install a module of
// its own whose entry points record what is asked of them, or leave some out.
#include <functional>
#include <memory>
#include <string>

#include "platform/gdi.h"

class wxWindow;

using HRESULT = long;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005L);

// An open theme: the window it was opened for and its class ("BUTTON", "TOOLBAR").
struct ThemeData {
    wxWindow* window;
    std::wstring classList;
};
using HTHEME = ThemeData*;

// The entry points of the module; an empty one is an entry point the module lacks.
struct ThemeModule {
    std::function<BOOL()> IsAppThemed;
    std::function<HTHEME(wxWindow* hwnd, const wchar_t* classList)> OpenThemeData;
    std::function<HRESULT(HTHEME theme)> CloseThemeData;
    std::function<HRESULT(HTHEME theme, CDC* hdc, int part, int state, const RECT* rect, const RECT* clip)>
        DrawThemeBackground;
    std::function<HRESULT(wxWindow* hwnd, CDC* hdc, const RECT* rect)> DrawThemeParentBackground;
};
using HMODULE_THEME = std::shared_ptr<const ThemeModule>;

// Loads the module: the desktop's, or none when visual styles are switched off.
HMODULE_THEME LoadThemeModule();

// Visual styles on (the default) or off: off, LoadThemeModule finds no module.
void SetVisualStylesEnabled(bool enabled);
// Test hook: LoadThemeModule hands out this module instead; null restores the default.
void SetThemeModuleOverride(HMODULE_THEME module);

// The desktop's module, drawing with wxRendererNative (exposed so that a recording
// module can forward to it).
HMODULE_THEME NativeThemeModule();
