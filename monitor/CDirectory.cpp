#include "monitor/CDirectory.h"

#include <cstring>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/main_window_link.h"
#include "app/settings.h"
#include "batch/file_utils.h"
#include "controls/CThemeHelperST.h"
#include "controls/CXPStyleButtonST.h"
#include "platform/accessible.h"
#include "platform/autostart.h"
#include "platform/byte_edit.h"
#include "platform/file_dialogs.h"
#include "platform/msgbox.h"
#include "platform/resources.h"
#include "platform/shell_open.h"

namespace {

const wxString kImageTypes[] = {"BMP", "EMF", "WMF", "JPEG", "PNG", "GIF", "TIFF", "PCX"};
// Characters the seconds edit takes by typing.
constexpr long kSecondsLimit = 3;

std::string g_imageLibraryPath;

// Copies text into a fixed field, cut to the field (the original readers' buffers).
template <size_t N>
void CopyField(char (&field)[N], const std::string& text)
{
    size_t n = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

} // namespace

CDirectory::CDirectory()
    : CDialogPage(IDD_MONITOR, 396, 276), m_themeHelper(std::make_unique<CThemeHelperST>()), m_brushWhite(*wxWHITE)
{
}

CDirectory::~CDirectory()
{
    m_workerThread.Join();
    // The Start button points to m_themeHelper: it goes before the page's members do.
    DestroyChildren();
}

// ---------------------------------------------------------------------------------------
// Controls of dialog 9, in tab and creation order.

void CDirectory::CreateControls()
{
    auto group = [&](int id, const char* text, int x, int y, int cx, int cy) {
        auto* box = AddControl<wxStaticBox>(id, text, x, y, cx, cy);
        OnCtlColor(box);
        return box;
    };
    auto check = [&](int id, const char* text, int x, int y, int cx, int cy) {
        return AddControl<wxCheckBox>(id, text, x, y, cx, cy);
    };
    auto label = [&](int id, const char* text, int x, int y, int cx, int cy) {
        auto* caption = AddControl<wxStaticText>(id, text, x, y, cx, cy, wxST_NO_AUTORESIZE);
        OnCtlColor(caption);
        return caption;
    };
    auto edit = [&](int id, int x, int y, int cx, int cy, long style = 0) {
        return AddControl<wxTextCtrl>(id, "", x, y, cx, cy, style);
    };
    auto button = [&](int id, const char* text, int x, int y, int cx, int cy) {
        AddControl<wxButton>(id, text, x, y, cx, cy);
    };

    group(IDC_GROUP_INPUT, "Input", 12, 6, 372, 54);
    group(IDC_GROUP_OUTPUT, "Output", 12, 66, 372, 54);
    group(IDC_GROUP_SETTING, "Setting", 12, 126, 204, 66);
    group(IDC_GROUP_STATE, "State", 12, 198, 372, 30);
    check(IDC_CHECK_WINSTART, "Start with windows", 24, 139, 77, 10);
    check(IDC_CHECK_AUTORUN, "Auto run at next", 24, 156, 69, 10);
    wxCheckBox* interval = check(IDC_CHECK_INTERVAL, "Monitoring interval", 24, 173, 75, 10);
    wxStaticText* inputLabel = label(wxID_ANY, "Input Folder:", 24, 25, 43, 8);
    wxTextCtrl* input = edit(IDC_EDIT_INPUT, 78, 24, 216, 12);
    check(IDC_CHECK_SUBDIR, "Include Subfolder", 78, 42, 72, 10);
    check(IDC_CHECK_DELETE, "Delete source file when success", 180, 42, 117, 10);
    check(IDC_CHECK_KEEPSUB, "Keep original subfolder", 78, 102, 89, 10);
    wxStaticText* outputLabel = label(wxID_ANY, "Out Folder:", 24, 86, 38, 8);
    wxTextCtrl* output = edit(IDC_EDIT_OUTPUT, 78, 84, 216, 12);
    button(IDC_BTN_BROWSE_INPUT, "Browse...", 300, 24, 42, 14);
    button(IDC_BTN_OPEN_INPUT, "Open", 348, 24, 24, 14);
    button(IDC_BTN_BROWSE_OUTPUT, "Browse...", 300, 84, 43, 14);
    button(IDC_BTN_OPEN_OUTPUT, "Open", 348, 84, 24, 14);
    wxStaticBox* imageType = group(IDC_GROUP_IMAGETYPE, "Image Type", 222, 126, 162, 66);
    wxTextCtrl* seconds = edit(IDC_EDIT_SECONDS, 102, 172, 36, 12, wxTE_RIGHT);
    // Digits only, three typed at most. The toolkit's own length limit would also cut a
    // longer stored text, which has to stay as loaded.
    seconds->Bind(wxEVT_CHAR, &CDirectory::OnSecondsChar, this);
    seconds->Bind(wxEVT_TEXT_PASTE, &CDirectory::OnSecondsPaste, this);
    label(wxID_ANY, "seconds", 144, 174, 27, 8);
    label(IDC_STATIC_STATUS, "Static", 24, 210, 348, 12);
    m_btnStart = new CXPStyleButtonST();
    m_btnStart->Create(this, IDC_BTN_START, "Start", Dlu(144, 234, 102, 36));
    PlaceTemplateControl(m_btnStart, 144, 234, 102, 36);
    wxChoice* type = AddDropDownList(IDC_COMBO_TYPE, 240, 156, 126, kImageTypes, IMGTYPE_COUNT);

    // A screen reader names each edit and list by the label before it on the page.
    NameByLabel(input, inputLabel);
    NameByLabel(output, outputLabel);
    NameByLabel(seconds, interval);
    NameByLabel(type, imageType);
}

void CDirectory::BindMessageMap()
{
    auto onClick = [this](int id, void (CDirectory::*handler)()) {
        Bind(wxEVT_BUTTON, [this, handler](wxCommandEvent&) { (this->*handler)(); }, id);
    };
    onClick(IDC_BTN_BROWSE_INPUT, &CDirectory::OnBnClickedBrowseInput);
    onClick(IDC_BTN_OPEN_INPUT, &CDirectory::OnBnClickedOpenInput);
    onClick(IDC_BTN_BROWSE_OUTPUT, &CDirectory::OnBnClickedBrowseOutput);
    onClick(IDC_BTN_OPEN_OUTPUT, &CDirectory::OnBnClickedOpenOutput);
    onClick(IDC_BTN_START, &CDirectory::OnBnClickedStart);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnBnClickedStartWithWindows(); }, IDC_CHECK_WINSTART);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnBnClickedMonitorInterval(); }, IDC_CHECK_INTERVAL);
    Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnCbnSelchangeImageType(); }, IDC_COMBO_TYPE);
}

void CDirectory::OnSecondsChar(wxKeyEvent& event)
{
    int key = event.GetKeyCode();
    if (key < WXK_SPACE || key == WXK_DELETE || key >= WXK_START || event.HasModifiers()) {
        event.Skip(); // editing and navigation keys
        return;
    }
    auto* seconds = static_cast<wxTextCtrl*>(event.GetEventObject());
    long from = 0, to = 0;
    seconds->GetSelection(&from, &to);
    if (key >= '0' && key <= '9' && seconds->GetLastPosition() - (to - from) < kSecondsLimit)
        event.Skip();
    else
        wxBell();
}

void CDirectory::OnSecondsPaste(wxClipboardTextEvent& event)
{
    auto* seconds = static_cast<wxTextCtrl*>(event.GetEventObject());
    wxString text;
    if (wxTheClipboard->Open()) {
        wxTextDataObject data;
        if (wxTheClipboard->GetData(data))
            text = data.GetText();
        wxTheClipboard->Close();
    }
    long from = 0, to = 0;
    seconds->GetSelection(&from, &to);
    bool digits = !text.empty() && text.find_first_not_of("0123456789") == wxString::npos;
    if (digits && seconds->GetLastPosition() - (to - from) + static_cast<long>(text.size()) <= kSecondsLimit)
        event.Skip();
    else
        wxBell();
}

// ---------------------------------------------------------------------------------------
// Data exchange

void CDirectory::DoDataExchange(bool bSave)
{
    struct Bound {
        int id;
        int* member;
    } const checks[] = {
        {IDC_CHECK_SUBDIR, &m_bIncludeSubfolders}, {IDC_CHECK_DELETE, &m_bDeleteSource},
        {IDC_CHECK_AUTORUN, &m_bAutoRun},          {IDC_CHECK_WINSTART, &m_bStartWithWindows},
        {IDC_CHECK_INTERVAL, &m_bMonitorInterval}, {IDC_CHECK_KEEPSUB, &m_bKeepSubfolders},
    };
    for (const Bound& b : checks) {
        auto* box = static_cast<wxCheckBox*>(GetDlgItem(b.id));
        if (bSave)
            *b.member = box->GetValue() ? 1 : 0;
        else
            box->SetValue(*b.member != 0);
    }
    auto* combo = static_cast<wxChoice*>(GetDlgItem(IDC_COMBO_TYPE));
    if (bSave)
        m_nImageType = combo->GetSelection(); // wxNOT_FOUND is -1
    else
        combo->SetSelection(IsValidImageType(m_nImageType) ? m_nImageType : wxNOT_FOUND);
}

BOOL CDirectory::UpdateData(BOOL bSaveAndValidate)
{
    DoDataExchange(bSaveAndValidate != FALSE);
    return TRUE;
}

std::string CDirectory::ControlText(int id) const
{
    // The folders as stored or chosen, bytes that need not be UTF-8.
    return EditBytes(static_cast<wxTextCtrl*>(GetDlgItem(id)));
}

// ---------------------------------------------------------------------------------------
// Life cycle

BOOL CDirectory::OnInitDialog()
{
    CreateControls();
    BindMessageMap();
    UpdateData(FALSE);
    m_pMainDlg = MainWindow();
    return TRUE;
}

void CDirectory::OnShowWindow(BOOL bShow)
{
    if (!bShow) {
        if (m_bSettingsLoaded == 1)
            SaveSettings();
        return;
    }
    bool firstShowing = m_bShown == 0;
    if (firstShowing) {
        m_bShown = 1;
        InitPage();
    }
    m_bRecordLog = ReadSetting(keys::log);
    CopyField(m_szLogFolder, ReadSetting(keys::logpath));
    LoadImageSettings();
    UpdateData(FALSE);
    GetDlgItem(IDC_STATIC_STATUS)->SetLabel("");
    RefreshRect(m_rcStatus, true);
    // The last step, so the run starts with this showing's log and image settings.
    if (firstShowing && m_bAutoRun == 1 && m_hTamix)
        StartMonitor(true);
}

void CDirectory::InitPage()
{
    if (!LoadImageLibrary())
        SendMainWindowClose();
    m_btnStart->m_pThemeHelper = m_themeHelper.get();
    if (!m_themeHelper->IsAppThemed())
        m_btnStart->m_bShowBorder = TRUE;
    m_btnStart->SetIcons(LoadIconResource(IDI_RUN, m_btnStart));
    m_btnStart->m_nImageAlign = BTNALIGN_ABOVE;
    m_btnStart->Refresh(true);
    m_rcStatus = GetDlgItem(IDC_STATIC_STATUS)->GetRect();
    LoadSettings();
}

void CDirectory::SetImageLibraryPath(const std::string& path)
{
    g_imageLibraryPath = path;
}

std::string CDirectory::ImageLibraryPath()
{
    return g_imageLibraryPath;
}

BOOL CDirectory::LoadImageLibrary()
{
    if (LoadTamixRenderSet(m_tamix, m_hTamix, g_imageLibraryPath))
        return TRUE;
    MessageBoxA(this, TamixMissingText(g_imageLibraryPath), kTamixMissingTitle, MB_ICONERROR);
    m_hTamix = nullptr;
    m_tamix = TamixRenderSet{};
    return FALSE;
}

void CDirectory::OnDestroy()
{
    // A run keeps the main window from closing; should one still be going, end it first.
    if (m_bRunning.load() != 0) {
        m_bStopRequested.Request();
        m_workerThread.Join();
    }
    SaveOnClose();
    if (m_hTamix) {
        DynFreeLibrary(m_hTamix);
        m_tamix = TamixRenderSet{};
    }
}

void CDirectory::OnCtlColor(wxWindow* pWnd)
{
    // Static texts need nothing: they have no background of their own here, so the white
    // page shows through. Group boxes get the page's white. Check boxes are left without
    // a background of their own: the white page already shows behind them, and a colour
    // set on them here would paint over their tick. Edits, the list and the buttons keep
    // their own colours.
    switch (pWnd->GetId()) {
    case IDC_GROUP_INPUT: case IDC_GROUP_OUTPUT: case IDC_GROUP_SETTING: case IDC_GROUP_IMAGETYPE:
    case IDC_GROUP_STATE:
        pWnd->SetBackgroundColour(m_brushWhite.GetColour());
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------
// Settings

void CDirectory::SaveOnClose()
{
    // Only settings the page has loaded are saved: a page destroyed in the middle of its
    // first showing would otherwise write its empty controls over the user's settings.
    if (m_bSettingsLoaded == 1)
        SaveSettings();
}

void CDirectory::LoadSettings()
{
    m_bKeepSubfolders = ReadSetting(keys::keepsub);
    m_bIncludeSubfolders = ReadSetting(keys::subdir);
    m_bDeleteSource = ReadSetting(keys::delSuccess);
    m_bAutoRun = ReadSetting(keys::autorun);
    m_bStartWithWindows = ReadSetting(keys::winstart);
    m_bMonitorInterval = ReadSetting(keys::runsec);
    // Values are bytes: shown readably, written back as read unless the user edits them.
    auto* seconds = static_cast<wxTextCtrl*>(GetDlgItem(IDC_EDIT_SECONDS));
    SetEditBytes(seconds, ReadSetting(keys::second));
    std::string input = ReadSetting(keys::input);
    SetEditBytes(static_cast<wxTextCtrl*>(GetDlgItem(IDC_EDIT_INPUT)), input);
    CreateDirectoryPath(input);
    std::string output = ReadSetting(keys::doutput);
    SetEditBytes(static_cast<wxTextCtrl*>(GetDlgItem(IDC_EDIT_OUTPUT)), output);
    CreateDirectoryPath(output);
    seconds->Enable(m_bMonitorInterval != 0);
    UpdateData(FALSE);
    m_bSettingsLoaded = 1;
}

void CDirectory::LoadImageSettings()
{
    m_opts = IMAGEOPTIONS{};
    m_opts.nXDpi = ReadSetting(keys::xdpi);
    m_opts.nYDpi = ReadSetting(keys::ydpi);
    m_opts.nType = ReadSetting(keys::type);
    m_nImageType = m_opts.nType;
    m_opts.nColorIndex = ReadSetting(keys::color);
    CopyField(m_opts.szColorName, ReadSetting(keys::scolor));
    m_opts.nCompression = ReadSetting(keys::compression);
    m_opts.bMultiPage = ReadSetting(keys::multpage);
    m_opts.nJpegQuality = ReadSetting(keys::jpgPos);
    m_opts.nTiffQuality = ReadSetting(keys::tifPos);
}

void CDirectory::SaveSettings()
{
    UpdateData(TRUE);
    SettingsWrite stored;
    // Cut to the 255 characters of the field, as the original reader was.
    auto field = [this](int id) {
        std::string text = ControlText(id);
        return text.size() > NAME_BUFFER - 1 ? text.substr(0, NAME_BUFFER - 1) : text;
    };
    stored.Set(keys::input, field(IDC_EDIT_INPUT));
    stored.Set(keys::doutput, field(IDC_EDIT_OUTPUT));
    stored.Set(keys::keepsub, m_bKeepSubfolders);
    stored.Set(keys::subdir, m_bIncludeSubfolders);
    stored.Set(keys::delSuccess, m_bDeleteSource);
    stored.Set(keys::autorun, m_bAutoRun);
    stored.Set(keys::winstart, m_bStartWithWindows);
    stored.Set(keys::runsec, m_bMonitorInterval);
    stored.Set(keys::second, ControlText(IDC_EDIT_SECONDS));
    stored.Set(keys::type, m_nImageType);
    stored.Commit();
}

// ---------------------------------------------------------------------------------------
// Folder buttons

namespace {

// The chosen folder with its trailing '/'; false when cancelled, empty, or too long for
// the 255 characters of a folder field (refused rather than cut). The chooser starts at
// the folder the edit names (the home folder when it names none).
bool BrowseFolder(wxWindow* owner, const char* title, const std::string& current, std::string& folder)
{
    if (!ChooseFolderDialog(owner, title, current, folder) || folder.empty())
        return false;
    if (folder.back() != '/')
        folder += '/';
    return folder.size() <= NAME_BUFFER - 1;
}

} // namespace

void CDirectory::OnBnClickedBrowseInput()
{
    std::string folder;
    if (BrowseFolder(this, "Select Input Folder", ControlText(IDC_EDIT_INPUT), folder))
        SetEditBytes(static_cast<wxTextCtrl*>(GetDlgItem(IDC_EDIT_INPUT)), folder);
}

void CDirectory::OnBnClickedBrowseOutput()
{
    std::string folder;
    if (BrowseFolder(this, "Select Output Folder", ControlText(IDC_EDIT_OUTPUT), folder))
        SetEditBytes(static_cast<wxTextCtrl*>(GetDlgItem(IDC_EDIT_OUTPUT)), folder);
}

void CDirectory::OnBnClickedOpenInput()
{
    // Only an existing folder is handed to the desktop; a file or a link is refused.
    ShellOpenFolder(ControlText(IDC_EDIT_INPUT).substr(0, NAME_BUFFER - 1));
}

void CDirectory::OnBnClickedOpenOutput()
{
    ShellOpenFolder(ControlText(IDC_EDIT_OUTPUT).substr(0, NAME_BUFFER - 1));
}

// ---------------------------------------------------------------------------------------
// Check boxes and the type list

void CDirectory::OnBnClickedStartWithWindows()
{
    UpdateData(TRUE);
    // The session's autostart entry stands for the Run value; failures are not reported,
    // and "winstart" keeps the user's choice.
    if (m_bStartWithWindows == 1)
        SetAutostart(RunningExecutablePath());
    else
        RemoveAutostart();
}

void CDirectory::OnBnClickedMonitorInterval()
{
    UpdateData(TRUE);
    GetDlgItem(IDC_EDIT_SECONDS)->Enable(m_bMonitorInterval != 0);
}

void CDirectory::OnCbnSelchangeImageType()
{
    UpdateData(TRUE);
    WriteSetting(keys::type, m_nImageType);
    m_opts.nType = m_nImageType;
}
