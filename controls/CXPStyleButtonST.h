#pragma once
// A CButtonST whose background and border come from the desktop's visual styles while a
// theme helper is set on it and styles are active; otherwise it draws as a CButtonST.
// Icon, bitmap, caption and focus frame are always CButtonST's.
#include "controls/CButtonST.h"

class CThemeHelperST;

// Theme part and states used for the button.
inline constexpr int BP_PUSHBUTTON = 1;
inline constexpr int PBS_NORMAL = 1;
inline constexpr int PBS_HOT = 2;
inline constexpr int PBS_PRESSED = 3;
inline constexpr int PBS_DISABLED = 4;
inline constexpr int PBS_DEFAULTED = 5;

class CXPStyleButtonST : public CButtonST {
public:
    // m_bShowBorder starts FALSE here: the page turns it on when styles are off.
    CXPStyleButtonST();
    CXPStyleButtonST(wxWindow* parent, int id, const wxString& caption, const wxRect& rect,
                     DWORD dwStyle = BS_PUSHBUTTON);
    ~CXPStyleButtonST() override;

    DWORD DrawButtonBackground(CDC* pDC, RECT* pRect) override;
    DWORD DrawButtonBorder(CDC* pDC, RECT* pRect) override;

    // The themed state the button's paint state gives (1 normal ... 5 default).
    int ThemeState() const;

    CThemeHelperST* m_pThemeHelper = nullptr; // not owned; the page's m_themeHelper
    BOOL m_bToolbarLook = FALSE;
};
