#include "controls/CXPStyleButtonST.h"

#include "controls/CThemeHelperST.h"

CXPStyleButtonST::CXPStyleButtonST()
{
    m_bShowBorder = FALSE;
}

CXPStyleButtonST::CXPStyleButtonST(wxWindow* parent, int id, const wxString& caption, const wxRect& rect,
                                   DWORD dwStyle)
{
    m_bShowBorder = FALSE;
    Create(parent, id, caption, rect, dwStyle);
}

CXPStyleButtonST::~CXPStyleButtonST() = default;

int CXPStyleButtonST::ThemeState() const
{
    // Each later test that holds replaces the state before it: disabled wins over
    // pressed, pressed over hot, hot over default, default over normal.
    int state = PBS_NORMAL;
    if (m_bDefault) {
        if (!m_bToolbarLook || m_bShowBorder)
            state = PBS_DEFAULTED;
    }
    if (m_bHover)
        state = PBS_HOT;
    if (m_bPressed)
        state = PBS_PRESSED;
    if (m_bDisabled)
        state = PBS_DISABLED;
    return state;
}

DWORD CXPStyleButtonST::DrawButtonBackground(CDC* pDC, RECT* pRect)
{
    if (!m_pThemeHelper || !m_pThemeHelper->IsAppThemed())
        return CButtonST::DrawButtonBackground(pDC, pRect);
    HTHEME hTheme = m_pThemeHelper->OpenThemeData(this, m_bToolbarLook ? L"TOOLBAR" : L"BUTTON");
    if (!hTheme)
        return CButtonST::DrawButtonBackground(pDC, pRect);
    // The themed background never shrinks the rectangle.
    m_pThemeHelper->DrawThemeParentAndBackground(this, pRect, hTheme, pDC, ThemeState());
    m_pThemeHelper->CloseThemeData(hTheme);
    return 0;
}

DWORD CXPStyleButtonST::DrawButtonBorder(CDC* pDC, RECT* pRect)
{
    if (m_pThemeHelper && m_pThemeHelper->IsAppThemed())
        return 0;
    return CButtonST::DrawButtonBorder(pDC, pRect);
}
