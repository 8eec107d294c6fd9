/*
 * Forwards each visual-style call to the theme module's entry point when the module is loaded and
 * that entry point is present, and otherwise to a local fallback: no theme handle, E_FAIL, or
 * FALSE for IsAppThemed. The drawing call paints the parent's background first, then button part 1
 * in the requested state.
 */
#include "controls/CThemeHelperST.h"

namespace {

// The push button of "BUTTON", the button of "TOOLBAR".
constexpr int THEME_PART_BUTTON = 1;

// What the helper answers for an entry point the module lacks.
HTHEME OpenThemeDataStub(wxWindow*, const wchar_t*) { return nullptr; }
HRESULT CloseThemeDataStub(HTHEME) { return E_FAIL; }
HRESULT DrawThemeBackgroundStub(HTHEME, CDC*, int, int, const RECT*, const RECT*) { return E_FAIL; }

} // namespace

// The module is loaded only once, here; each later call tests both the module and the one entry
// point it needs, so a module that lacks some entry points loses styles call by call.
CThemeHelperST::CThemeHelperST() : m_hThemeDll(LoadThemeModule())
{
}

CThemeHelperST::~CThemeHelperST()
{
    m_hThemeDll = nullptr;
}

BOOL CThemeHelperST::IsAppThemed()
{
    if (m_hThemeDll && m_hThemeDll->IsAppThemed)
        return m_hThemeDll->IsAppThemed();
    return FALSE;
}

HTHEME CThemeHelperST::OpenThemeData(wxWindow* hwnd, const wchar_t* pszClassList)
{
    if (m_hThemeDll && m_hThemeDll->OpenThemeData)
        return m_hThemeDll->OpenThemeData(hwnd, pszClassList);
    return OpenThemeDataStub(hwnd, pszClassList);
}

HRESULT CThemeHelperST::CloseThemeData(HTHEME hTheme)
{
    if (m_hThemeDll && m_hThemeDll->CloseThemeData)
        return m_hThemeDll->CloseThemeData(hTheme);
    return CloseThemeDataStub(hTheme);
}

void CThemeHelperST::DrawThemeParentAndBackground(wxWindow* hWnd, const RECT* pRect, HTHEME hTheme, CDC* hDC,
                                                  int iStateId)
{
    // Without a window the parent's background is skipped, but the part is still drawn.
    if (m_hThemeDll && m_hThemeDll->DrawThemeParentBackground && hWnd)
        m_hThemeDll->DrawThemeParentBackground(hWnd, hDC, pRect);
    if (m_hThemeDll && m_hThemeDll->DrawThemeBackground)
        m_hThemeDll->DrawThemeBackground(hTheme, hDC, THEME_PART_BUTTON, iStateId, pRect, nullptr);
    else
        DrawThemeBackgroundStub(hTheme, hDC, THEME_PART_BUTTON, iStateId, pRect, nullptr);
}
