#include "app/CConverterDlg.h"

#include <wx/dcclient.h>
#include <wx/iconbndl.h>
#include <wx/utils.h>

#include "app/CAbout.h"
#include "app/CPPre.h"
#include "app/main_window_link.h"
#include "app/settings.h"
#include "batch/CVostrel.h"
#include "monitor/CDirectory.h"
#include "platform/msgbox.h"
#include "platform/palette.h"
#include "platform/resources.h"
#include "platform/skin_window.h"
#include "res/resource.h"

namespace {

// Colours of the main window that are not in its pictures.
const wxColour kCaptionText(205, 230, 155);
// Shows between pictures where dialog units round unevenly; the skin's darkest green.
const wxColour kSkinGap(10, 29, 12);

constexpr int kDialogWidthDlu = 515;
constexpr int kDialogHeightDlu = 326;
constexpr int kCornerEllipse = 15;
constexpr int kCaptionHeight = 16;
constexpr const char* kBusyRefusal = "Converting, don't allow this operation.";

// A control of dialog 102: picture 0 for the frames and the caption text. Bitmaps take
// the size of their picture; the others the size given here, in dialog units.
struct ControlTemplate {
    int id;
    int picture;
    int x, y, cx, cy;
    bool shown;
};

const ControlTemplate kTemplate[] = {
    {IDC_HEADER, IDB_HEADER, 0, 0, 515, 36, true},
    {IDC_LEFT_PANEL, IDB_LEFT, 0, 36, 113, 177, true},
    {IDC_LEFT_LOWER, IDB_LEFT_LOWER, 0, 191, 113, 135, true},
    {IDC_RIGHT_BORDER, IDB_RIGHT, 509, 36, 6, 287, true},
    {IDC_BOTTOM_BORDER, IDB_BOTTOM, 113, 317, 402, 9, true},
    {IDC_DRAG_AREA, 0, 0, 0, 468, 20, false},
    {IDC_MINIMIZE, IDB_MINIMIZE, 468, 0, 20, 14, true},
    {IDC_MINIMIZE_HOT, IDB_MINIMIZE_HOT, 468, 0, 20, 14, false},
    {IDC_CLOSE, IDB_CLOSE, 488, 0, 20, 14, true},
    {IDC_CLOSE_HOT, IDB_CLOSE_HOT, 488, 0, 20, 14, false},
    {IDC_CAPTION, 0, 20, 5, 231, 16, true},
    {IDC_TAB_AREA1 + 0, 0, 10, 30, 90, 20, false},
    {IDC_TAB_AREA1 + 1, 0, 10, 60, 90, 20, false},
    {IDC_TAB_AREA1 + 2, 0, 10, 90, 90, 20, false},
    {IDC_TAB_AREA1 + 3, 0, 10, 120, 90, 20, false},
    {IDC_ARROW1 + 0, IDB_ARROW, 103, 38, 10, 11, true},
    {IDC_ARROW1 + 1, IDB_ARROW, 103, 68, 10, 11, false},
    {IDC_ARROW1 + 2, IDB_ARROW, 103, 98, 10, 11, false},
    {IDC_ARROW1 + 3, IDB_ARROW, 103, 128, 10, 11, false},
    {IDC_TAB1 + 0, IDB_TAB1, 0, 0, 90, 22, false},
    {IDC_TAB1 + 1, IDB_TAB1_HOT, 0, 0, 90, 22, false},
    {IDC_TAB1 + 2, IDB_TAB2, 0, 0, 90, 22, false},
    {IDC_TAB1 + 3, IDB_TAB2_HOT, 0, 0, 90, 22, false},
    {IDC_TAB1 + 4, IDB_TAB3, 0, 0, 90, 22, false},
    {IDC_TAB1 + 5, IDB_TAB3_HOT, 0, 0, 90, 22, false},
    {IDC_TAB1 + 6, IDB_TAB4, 0, 0, 90, 22, false},
    {IDC_TAB1 + 7, IDB_TAB4_HOT, 0, 0, 90, 22, false},
};
// The page host (static frame 1009): a window of its own, moved at initialisation.
constexpr int kPageHostDlu[4] = {398, 57, 94, 39};

int TabImage(int k) { return IDC_TAB1 + 2 * (k - 1); }
int TabImageHot(int k) { return IDC_TAB1 + 2 * (k - 1) + 1; }

ConverterPages ProgramPages()
{
    return ConverterPages{new CAbout(), new CVostrel(), new CPPre(), new CDirectory()};
}

} // namespace

CConverterDlg::CConverterDlg()
    : CConverterDlg(ProgramPages())
{
}

CConverterDlg::CConverterDlg(const ConverterPages& pages)
    : m_pageAbout(pages.about),
      m_pageBatch(pages.batch),
      m_pagePrefs(pages.prefs),
      m_pageMonitor(pages.monitor),
      m_hIcon(LoadIconResource(IDR_MAINFRAME))
{
}

CConverterDlg::~CConverterDlg()
{
    DestroyPages();
    HoldSettingsWrites(false);
    if (MainWindow() == this)
        SetMainWindowLink({});
}

bool CConverterDlg::Create()
{
    // A popup without caption or border (the skin draws its own), with a taskbar button.
    const long style = wxFRAME_SHAPED | wxBORDER_NONE | wxMINIMIZE_BOX | wxCLOSE_BOX | wxSYSTEM_MENU | wxCLIP_CHILDREN;
    if (!wxFrame::Create(nullptr, wxID_ANY, PRODUCT_NAME, wxDefaultPosition, wxDefaultSize, style))
        return false;
    SetFont(DialogFont());
    SetBackgroundColour(kSkinGap);
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetClientSize(DluSizeToPixels(this, kDialogWidthDlu, kDialogHeightDlu));
    m_skinScale = SkinScale(this);
    CreateSkinControls();

    Bind(wxEVT_PAINT, &CConverterDlg::OnPaint, this);
    Bind(wxEVT_MOTION, &CConverterDlg::OnMouseMoveEvent, this);
    Bind(wxEVT_LEFT_UP, &CConverterDlg::OnLButtonUpEvent, this);
    Bind(wxEVT_LEFT_DOWN, &CConverterDlg::OnLButtonDownEvent, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CConverterDlg::OnCaptureLost, this);
    Bind(wxEVT_CHAR_HOOK, &CConverterDlg::OnCharHook, this);
    Bind(wxEVT_CLOSE_WINDOW, &CConverterDlg::OnCloseWindow, this);

    // The pages take their main window when they initialise.
    RegisterWithPages();
    m_bStartingUp = true;
    CallPages([this] { OnInitDialog(); });
    m_bStartingUp = false;
    Centre(wxBOTH);
    if (!m_bEnding)
        Show();
    return true;
}

BOOL CConverterDlg::OnInitDialog()
{
    SetWindowIcons();
    // Tests point the program at their own settings file before the window starts.
    if (g_szSettingsFile[0] == '\0')
        BuildSettingsPath();

    wxSize size = GetClientSize();
    SetWindowRgn(this, CreateRoundRectRgn(0, 0, size.x, size.y, kCornerEllipse, kCornerEllipse));
    SetTitle(PRODUCT_NAME);
    CollectHitRects();
    CreateCaptionFont();
    RefreshRect(GetControlRect(IDC_CAPTION));

    CreatePages();
    wxRect host = m_pageHost->GetClientRect();
    for (CDialogPage* page : {m_pageAbout, m_pageBatch, m_pagePrefs, m_pageMonitor}) {
        page->SetSize(host);
        page->Refresh();
    }
    LayoutTabs();

    // A page that could not start has ended the program already: the monitor is not
    // started (its library is the same missing one, and the user was told once).
    if (!m_bEnding && ReadSetting(keys::autorun) == 1) {
        m_bBusy = 1;
        m_nCurPage = 2;
        HideAllPages();
        ShowControl(IDC_ARROW1 + 1, true);
        m_pageMonitor->ShowWindow(true);
    }
    return TRUE;
}

void CConverterDlg::CreateSkinControls()
{
    m_skin.clear();
    for (const ControlTemplate& t : kTemplate) {
        SkinControl control{t.id, t.picture, DluRect(this, t.x, t.y, t.cx, t.cy), t.shown, wxNullBitmap};
        if (t.picture) {
            // A picture control takes its picture's size, as a Windows bitmap static does.
            control.rect.SetSize(SkinPictureSize(t.picture, m_skinScale));
            control.bitmap = LoadSkinPicture(t.picture, control.rect.GetSize(), ContentScale(this));
        }
        m_skin.push_back(control);
    }
    m_pageHost = CreatePageHost(this, IDC_PAGE_HOST);
    m_pageHost->SetBackgroundColour(ToWxColour(kPageWhite));
    m_pageHost->SetSize(DluRect(this, kPageHostDlu[0], kPageHostDlu[1], kPageHostDlu[2], kPageHostDlu[3]));
}

CConverterDlg::SkinControl* CConverterDlg::FindControl(int id)
{
    for (SkinControl& control : m_skin)
        if (control.id == id)
            return &control;
    return nullptr;
}

const CConverterDlg::SkinControl* CConverterDlg::FindControl(int id) const
{
    return const_cast<CConverterDlg*>(this)->FindControl(id);
}

bool CConverterDlg::IsControlShown(int id) const
{
    if (id == IDC_PAGE_HOST)
        return m_pageHost && m_pageHost->IsShown();
    const SkinControl* control = FindControl(id);
    return control && control->shown;
}

wxRect CConverterDlg::GetControlRect(int id) const
{
    if (id == IDC_PAGE_HOST)
        return m_pageHost ? m_pageHost->GetRect() : wxRect();
    const SkinControl* control = FindControl(id);
    return control ? control->rect : wxRect();
}

void CConverterDlg::ShowControl(int id, bool show)
{
    SkinControl* control = FindControl(id);
    if (!control || control->shown == show)
        return;
    control->shown = show;
    RefreshRect(control->rect);
}

void CConverterDlg::MoveControl(int id, const wxRect& rect)
{
    SkinControl* control = FindControl(id);
    if (!control)
        return;
    RefreshRect(control->rect);
    if (control->picture && rect.GetSize() != control->rect.GetSize())
        control->bitmap = LoadSkinPicture(control->picture, rect.GetSize(), ContentScale(this));
    control->rect = rect;
    RefreshRect(rect);
}

CDialogPage* CConverterDlg::GetPage(int k) const
{
    switch (k) {
    case 1: return m_pageBatch;
    case 2: return m_pageMonitor;
    case 3: return m_pagePrefs;
    case 4: return m_pageAbout;
    default: return nullptr;
    }
}

void CConverterDlg::CollectHitRects()
{
    m_rcDragArea = GetControlRect(IDC_DRAG_AREA);
    m_rcMinimize = GetControlRect(IDC_MINIMIZE);
    m_rcClose = GetControlRect(IDC_CLOSE);
    for (int k = 1; k <= 4; ++k)
        m_rcTabs[static_cast<size_t>(k - 1)] = GetControlRect(IDC_TAB_AREA1 + k - 1);

    // The page host fills the space between the skin's parts.
    int left = GetControlRect(IDC_LEFT_PANEL).GetRight() + 1;
    int top = GetControlRect(IDC_HEADER).GetBottom() + 1;
    int width = GetControlRect(IDC_RIGHT_BORDER).GetLeft() - left;
    int height = GetControlRect(IDC_BOTTOM_BORDER).GetTop() - top;
    m_pageHost->SetSize(left, top, width, height);
    m_pageHost->Refresh();
}

void CConverterDlg::LayoutTabs()
{
    wxSize size = GetControlRect(TabImage(4)).GetSize();
    for (int k = 1; k <= 4; ++k) {
        wxRect rect(GetTabRect(k).GetTopLeft(), size);
        MoveControl(TabImage(k), rect);
        MoveControl(TabImageHot(k), rect);
    }
    ShowControl(TabImage(1), true);
    m_pageBatch->ShowWindow(true);
    ShowControl(TabImage(2), true);
    ShowControl(TabImage(3), true);
    ShowControl(TabImage(4), true);
}

void CConverterDlg::HideAllPages()
{
    for (int k = 1; k <= 4; ++k)
        ShowControl(IDC_ARROW1 + k - 1, false);
    // The visible page saves its settings as it hides, before the next page reads them.
    for (CDialogPage* page : {m_pageAbout, m_pageBatch, m_pageMonitor, m_pagePrefs})
        page->ShowWindow(false);
}

void CConverterDlg::CreatePages()
{
    for (CDialogPage* page : {m_pageAbout, m_pageBatch, m_pagePrefs, m_pageMonitor})
        page->Create(m_pageHost);
}

void CConverterDlg::DestroyPages()
{
    // The reverse of their creation: of the two pages that write "type" at exit, the
    // batch page goes last, so its choice is the one the next start reads.
    for (CDialogPage** page : {&m_pageMonitor, &m_pagePrefs, &m_pageBatch, &m_pageAbout}) {
        if (!*page)
            continue;
        if ((*page)->GetParent())
            (*page)->DestroyWindow();
        else
            delete *page; // never created: it has nothing to save
        *page = nullptr;
    }
}

void CConverterDlg::SavePageSettings()
{
    // The order of DestroyPages, so that the same keys win as at a normal close.
    for (CDialogPage* page : {m_pageMonitor, m_pagePrefs, m_pageBatch, m_pageAbout})
        if (page && page->GetParent())
            page->SaveOnClose();
}

void CConverterDlg::RegisterWithPages()
{
    MainWindowLink link;
    link.onBusy = [this](int busy) { OnBusyState(static_cast<WPARAM>(busy), 0); };
    // WM_CLOSE: the dialog's default handling ends it without the busy test.
    link.onClose = [this] { EndDialog(); };
    link.onSaveSettings = [this] { SavePageSettings(); };
    link.window = this;
    SetMainWindowLink(std::move(link));
}

void CConverterDlg::CreateCaptionFont()
{
    // Windows sizes a font of height 16 by its character cell; take the largest pixel size
    // whose line still fits 16 pixels. Liberation Sans has Arial's metrics.
    wxClientDC dc(this);
    for (int px = kCaptionHeight; px > 6; --px) {
        m_fontCaption = wxFont(wxFontInfo(wxSize(0, px)).Bold().FaceName("Liberation Sans"));
        dc.SetFont(m_fontCaption);
        if (dc.GetCharHeight() <= kCaptionHeight)
            break;
    }
}

void CConverterDlg::SetWindowIcons()
{
    // Big and small icon; the artwork is vector, so the desktop also gets larger sizes.
    wxIconBundle icons;
    if (m_hIcon.IsOk())
        icons.AddIcon(m_hIcon);
    for (int size : {16, 48, 128}) {
        wxIcon icon;
        icon.CopyFromBitmap(LoadBitmapResource(IDR_MAINFRAME, wxSize(size, size)));
        if (icon.IsOk())
            icons.AddIcon(icon);
    }
    SetIcons(icons);
}

LRESULT CConverterDlg::OnBusyState(WPARAM wParam, LPARAM)
{
    m_bBusy = static_cast<int>(wParam);
    return 1;
}

void CConverterDlg::RefuseWhileBusy()
{
    MessageBoxA(this, kBusyRefusal, PRODUCT_NAME, MB_ICONWARNING);
    // The pointer left for the box without a move over the skin being reported: what
    // was under it is no longer.
    HideHotImages();
}

void CConverterDlg::HideHotImages()
{
    ShowControl(IDC_MINIMIZE_HOT, false);
    ShowControl(IDC_CLOSE_HOT, false);
    for (int k = 1; k <= 4; ++k)
        ShowControl(TabImageHot(k), false);
}

void CConverterDlg::ShowMinimized()
{
    Iconize(true);
}

void CConverterDlg::OnMouseMove(wxPoint point)
{
    ShowControl(IDC_MINIMIZE_HOT, m_rcMinimize.Contains(point));
    ShowControl(IDC_CLOSE_HOT, m_rcClose.Contains(point));
    for (int k = 1; k <= 4; ++k)
        ShowControl(TabImageHot(k), GetTabRect(k).Contains(point));
}

bool CConverterDlg::OnLButtonUp(wxPoint point)
{
    if (m_rcMinimize.Contains(point)) {
        ShowMinimized();
        ShowControl(IDC_MINIMIZE_HOT, false);
    } else if (m_rcClose.Contains(point)) {
        if (m_bBusy) {
            RefuseWhileBusy();
            return false;
        }
        EndDialog();
    } else {
        for (int k = 1; k <= 4; ++k) {
            if (!GetTabRect(k).Contains(point))
                continue;
            if (m_bBusy) {
                RefuseWhileBusy();
                return false;
            }
            if (k != m_nCurPage) {
                m_nCurPage = k;
                CallPages([this, k] {
                    HideAllPages();
                    ShowControl(IDC_ARROW1 + k - 1, true);
                    GetPage(k)->ShowWindow(true);
                });
            }
            break;
        }
    }
    return true;
}

void CConverterDlg::OnLButtonDown(wxPoint point)
{
    if (!m_rcDragArea.Contains(point))
        return;
    // The window follows the pointer until the button is released.
    if (BeginSystemMoveDrag(this))
        return;
    m_bDragging = true;
    m_dragOffset = point;
    CaptureMouse();
}

void CConverterDlg::EndDialog()
{
    if (m_bEnding)
        return;
    m_bEnding = true;
    // Ending before the window ever showed: nothing was seen, nothing is saved.
    if (m_bStartingUp)
        HoldSettingsWrites(true);
    CallAfter(&CConverterDlg::FinishDialog);
}

void CConverterDlg::CallPages(const std::function<void()>& call)
{
    ++m_nPageCalls;
    call();
    if (--m_nPageCalls == 0 && m_bFinishDeferred) {
        m_bFinishDeferred = false;
        CallAfter(&CConverterDlg::FinishDialog);
    }
}

void CConverterDlg::FinishDialog()
{
    if (m_bFinished)
        return;
    if (m_nPageCalls > 0) {
        m_bFinishDeferred = true;
        return;
    }
    m_bFinished = true;
    if (m_bDragging && HasCapture())
        ReleaseMouse();
    Hide();
    DestroyPages();
    HoldSettingsWrites(false);
    if (MainWindow() == this)
        SetMainWindowLink({});
    Destroy();
}

void CConverterDlg::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    dc.SetBackground(wxBrush(kSkinGap));
    dc.Clear();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(ToWxColour(kPageWhite)));
    dc.DrawRectangle(GetControlRect(IDC_PAGE_HOST));

    for (const SkinControl& control : m_skin) {
        if (!control.shown)
            continue;
        if (control.bitmap.IsOk()) {
            dc.DrawBitmap(control.bitmap, control.rect.GetTopLeft(), true);
        } else if (control.id == IDC_CAPTION) {
            // Light green, straight on the header picture.
            dc.SetFont(m_fontCaption);
            dc.SetTextForeground(kCaptionText);
            dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
            dc.DrawText(PRODUCT_NAME, control.rect.GetTopLeft());
        }
    }
}

void CConverterDlg::OnMouseMoveEvent(wxMouseEvent& event)
{
    if (m_bDragging) {
        Move(wxGetMousePosition() - m_dragOffset);
        return;
    }
    OnMouseMove(event.GetPosition());
    event.Skip();
}

void CConverterDlg::OnLButtonUpEvent(wxMouseEvent& event)
{
    if (m_bDragging) {
        // The move loop takes the release; it is no click.
        m_bDragging = false;
        if (HasCapture())
            ReleaseMouse();
        return;
    }
    if (OnLButtonUp(event.GetPosition()))
        event.Skip();
}

void CConverterDlg::OnLButtonDownEvent(wxMouseEvent& event)
{
    OnLButtonDown(event.GetPosition());
    event.Skip();
}

void CConverterDlg::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    m_bDragging = false;
}

void CConverterDlg::OnCharHook(wxKeyEvent& event)
{
    // Enter presses no default button and Escape cancels nothing in the main window.
    if (IsEnterOrEscape(event))
        return;
    event.Skip();
}

void CConverterDlg::OnCloseWindow(wxCloseEvent& event)
{
    // A close by the window manager (Alt+F4, taskbar) is refused while busy, as the close
    // button is: ending now would cut the running conversion off in the middle of a file.
    if (m_bBusy && event.CanVeto()) {
        RefuseWhileBusy();
        event.Veto();
        return;
    }
    if (!event.CanVeto()) {
        // The session is ending and will not wait for the event loop.
        m_bEnding = true;
        FinishDialog();
        return;
    }
    EndDialog();
}
