#pragma once
// Wrapper of the desktop's visual styles for the themed buttons: loads the theme module
// once and looks each entry point up at every call, answering with a fixed fallback where
// the module or an entry point is missing, so the program simply runs without styles.
#include "platform/visual_styles.h"

class CThemeHelperST {
public:
    // Loads the module (none when visual styles are off).
    CThemeHelperST();
    virtual ~CThemeHelperST();
    CThemeHelperST(const CThemeHelperST&) = delete;
    CThemeHelperST& operator=(const CThemeHelperST&) = delete;

    // TRUE while visual styles are active for the program.
    BOOL IsAppThemed();
    HTHEME OpenThemeData(wxWindow* hwnd, const wchar_t* pszClassList);
    HRESULT CloseThemeData(HTHEME hTheme);
    // The parent's background where the control covers it, then part 1 of the theme in
    // the given state over the rectangle.
    void DrawThemeParentAndBackground(wxWindow* hWnd, const RECT* pRect, HTHEME hTheme, CDC* hDC, int iStateId);

    HMODULE_THEME m_hThemeDll;
};
