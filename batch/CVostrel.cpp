#include "batch/CVostrel.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/main_window_link.h"
#include "app/settings.h"
#include "controls/CProgressList.h"
#include "controls/CXPStyleButtonST.h"
#include "platform/accessible.h"
#include "platform/byte_edit.h"
#include "platform/file_dialogs.h"
#include "platform/msgbox.h"
#include "platform/resources.h"
#include "platform/shell_open.h"

namespace {

const wxString kResolutions[] = {"72", "96", "100", "120", "150", "200", "300", "500", "600"};
const wxString kPageSizes[] = {"A0", "A1", "A2", "A3", "A4", "A5", "A6",
                               "B5", "Letter", "Legal", "Ledger", "P11x17", "Custom"};
const wxString kImageTypes[] = {"BMP", "EMF", "WMF", "JPEG", "PNG", "GIF", "TIFF", "PCX"};

// Radio groups of the page: their first control and how many radios follow it.
constexpr int kCompressionRadios = 7;
constexpr int kOutputRadios = 2;

} // namespace

CVostrel::CVostrel() : CDialogPage(IDD_BATCH, 396, 276), m_brushWhite(*wxWHITE) {}

CVostrel::~CVostrel()
{
    // The buttons point to m_themeHelper: they go before the page's members do.
    DestroyChildren();
}

// ---------------------------------------------------------------------------------------
// Controls of dialog 158, in tab and creation order.

void CVostrel::CreateControls()
{
    auto caption = [this](int id, const char* text, int x, int y, int cx, int cy) {
        // A caption keeps its template rectangle whatever text it is given later, so
        // that repainting that rectangle clears the old text.
        auto* label = AddControl<wxStaticText>(id, text, x, y, cx, cy, wxST_NO_AUTORESIZE);
        OnCtlColor(label);
        return label;
    };
    auto button = [this](int id, const char* text, int x, int y, int cx, int cy) {
        return AddControl<wxButton>(id, text, x, y, cx, cy, wxBU_EXACTFIT); // a narrow "..." keeps its text
    };
    auto styled = [this](int id, const char* text, int x, int y, int cx, int cy, bool enabled) {
        auto* b = new CXPStyleButtonST();
        b->Create(this, id, text, Dlu(x, y, cx, cy), enabled ? BS_PUSHBUTTON : BS_PUSHBUTTON | WS_DISABLED);
        PlaceTemplateControl(b, x, y, cx, cy);
        return b;
    };
    auto group = [this](int id, const char* text, int x, int y, int cx, int cy) {
        OnCtlColor(AddControl<wxStaticBox>(id, text, x, y, cx, cy));
    };
    auto radio = [this](int id, const char* text, int x, int y, int cx, int cy, long style = 0) {
        return AddControl<wxRadioButton>(id, text, x, y, cx, cy, style);
    };
    // A group always has one radio on in this toolkit: a hidden last member stands for
    // "none selected".
    auto noneRadio = [this]() {
        auto* r = new wxRadioButton(this, wxID_ANY, "", wxPoint(0, 0), wxSize(0, 0));
        r->Hide();
        LeaveOutOfGroup(r);
        return r;
    };
    auto check = [this](int id, const char* text, int x, int y, int cx, int cy) {
        OnCtlColor(AddControl<wxCheckBox>(id, text, x, y, cx, cy, wxCHK_3STATE));
    };
    auto edit = [this](int id, int x, int y, int cx, int cy, long style = 0) {
        return AddControl<wxTextCtrl>(id, "", x, y, cx, cy, style);
    };
    auto dropDown = [this](int id, int x, int y, int cx, const wxString* items, int count) {
        return AddDropDownList(id, x, y, cx, items, count);
    };
    auto editableDropDown = [this](int id, int x, int y, int cx) {
        return AddEditableDropDown(id, x, y, cx, kResolutions, 9);
    };
    auto slider = [this](int id, int x, int y, int cx, int cy) {
        auto* s = new wxSlider(this, id, 0, 0, 100, wxDefaultPosition, wxDefaultSize, wxSL_HORIZONTAL);
        PlaceTemplateControl(s, x, y, cx, cy);
        return s;
    };

    m_listFiles = new CProgressList(this, IDC_LIST_FILES, Dlu(12, 6, 300, 120));
    PlaceTemplateControl(m_listFiles, 12, 6, 300, 120);
    m_btnAdd = styled(IDC_BTN_ADD, "Add", 318, 6, 48, 14, true);
    button(IDC_BTN_ADDFOLDER, "...", 366, 6, 18, 14);
    m_btnRemove = styled(IDC_BTN_REMOVE, "Remove", 318, 24, 66, 14, false);
    m_btnUp = styled(IDC_BTN_UP, "Up", 318, 42, 66, 14, false);
    m_btnDown = styled(IDC_BTN_DOWN, "Down", 318, 60, 66, 14, false);
    m_btnConvert = styled(IDC_BTN_CONVERT, "Convert", 318, 84, 66, 42, false);
    group(IDC_GROUP_OUTPUT, "Output", 12, 216, 372, 54);
    radio(IDC_RADIO_SAMEFOLDER, "Save in the same folder as source", 24, 228, 124, 10, wxRB_GROUP);
    wxRadioButton* destFolder = radio(IDC_RADIO_DESTFOLDER, "Destination folder", 24, 240, 73, 10);
    m_radioNoOutputMode = noneRadio();
    // The destination is kept in 256-byte records: longer text is refused as it is typed.
    wxTextCtrl* destEdit = edit(IDC_EDIT_DESTFOLDER, 24, 252, 288, 12);
    destEdit->SetMaxLength(NAME_BUFFER - 1);
    button(IDC_BTN_BROWSE, "...", 318, 251, 30, 14);
    button(IDC_BTN_OPEN, "Open", 348, 251, 31, 14);
    group(IDC_GROUP_IMAGE, "Image", 12, 132, 210, 78);
    group(IDC_GROUP_DPI, "DPI (72-600)", 228, 132, 156, 30);
    group(wxID_ANY, "", 228, 168, 156, 42);
    m_cbPageSize = dropDown(IDC_COMBO_PAGESIZE, 258, 186, 36, kPageSizes, 13);
    wxTextCtrl* width = edit(IDC_EDIT_WIDTH, 336, 178, 42, 12);
    wxTextCtrl* height = edit(IDC_EDIT_HEIGHT, 336, 193, 42, 12);
    check(IDC_CHECK_CUSTOMSIZE, "Custom Image Size", 234, 168, 77, 10);
    m_cbXDpi = editableDropDown(IDC_COMBO_XDPI, 258, 144, 36);
    m_cbYDpi = editableDropDown(IDC_COMBO_YDPI, 336, 144, 42);
    wxStaticText* xdpiLabel = caption(wxID_STATIC, "XDPI", 234, 146, 22, 8);
    wxStaticText* ydpiLabel = caption(wxID_STATIC, "YDPI", 312, 146, 22, 8);
    wxStaticText* widthLabel = caption(wxID_STATIC, "Width", 312, 180, 22, 8);
    wxStaticText* heightLabel = caption(wxID_STATIC, "Height", 312, 195, 24, 8);
    wxStaticText* sizeLabel = caption(wxID_STATIC, "Size", 234, 188, 20, 8);
    wxStaticText* typeLabel = caption(wxID_STATIC, "Type", 24, 146, 20, 8);
    wxChoice* type = dropDown(IDC_COMBO_TYPE, 48, 144, 48, kImageTypes, 8);
    wxStaticText* colorsLabel = caption(IDC_STATIC_COLORS, "Colors", 102, 146, 21, 8);
    m_cbColors = dropDown(IDC_COMBO_COLORS, 126, 144, 84, nullptr, 0);
    check(IDC_CHECK_MULTIPAGE, "Multiple pages tiff file", 24, 198, 84, 10);
    caption(IDC_STATIC_COMPRESSION, "Compression", 24, 162, 42, 8);
    radio(IDC_RADIO_COMP_NONE, "None", 72, 162, 33, 10, wxRB_GROUP);
    radio(IDC_RADIO_COMP_LZW, "LZW", 114, 162, 30, 10);
    radio(IDC_RADIO_COMP_PACKBITS, "Packbits", 168, 162, 42, 10);
    radio(IDC_RADIO_COMP_RLE, "RLE", 72, 174, 28, 10);
    radio(IDC_RADIO_COMP_CCITTG3, "CCITT G3", 114, 174, 47, 10);
    radio(IDC_RADIO_COMP_CCITTG4, "CCITT G4", 168, 174, 47, 10);
    wxRadioButton* jpegCompression = radio(IDC_RADIO_COMP_JPEG, "JPEG", 72, 186, 32, 10);
    m_radioNoCompression = noneRadio();
    m_sliderJpegQuality = slider(IDC_SLIDER_JPEG, 48, 174, 144, 15);
    m_sliderTiffQuality = slider(IDC_SLIDER_TIFF, 108, 186, 44, 15);
    caption(IDC_STATIC_JPEG_QUALITY, "75%", 192, 176, 24, 8);
    caption(IDC_STATIC_TIFF_QUALITY, "75%", 159, 188, 21, 8);
    wxStaticText* quality = caption(IDC_STATIC_QUALITY, "Quality", 24, 162, 24, 8);

    // A screen reader names each edit, list and slider by the label before it on the page.
    NameByLabel(destEdit, destFolder);
    NameByLabel(m_cbPageSize, sizeLabel);
    NameByLabel(width, widthLabel);
    NameByLabel(height, heightLabel);
    NameByLabel(m_cbXDpi, xdpiLabel);
    NameByLabel(m_cbYDpi, ydpiLabel);
    NameByLabel(type, typeLabel);
    NameByLabel(m_cbColors, colorsLabel);
    // The JPEG slider has its caption; the TIFF one is the quality of the JPEG compression
    // whose radio stands before it.
    NameByLabel(m_sliderJpegQuality, quality);
    NameByLabel(m_sliderTiffQuality, jpegCompression);
}

// ---------------------------------------------------------------------------------------
// Data exchange

namespace {

// A check box holds 0, 1 or 2 (the third state); any other member value puts 0 in it.
void DdxCheck(bool save, wxWindow* control, int& value)
{
    auto* box = static_cast<wxCheckBox*>(control);
    if (save) {
        wxCheckBoxState state = box->Get3StateValue();
        value = state == wxCHK_CHECKED ? 1 : state == wxCHK_UNDETERMINED ? 2 : 0;
        return;
    }
    if (value < 0 || value > 2)
        value = 0;
    box->Set3StateValue(value == 1 ? wxCHK_CHECKED : value == 2 ? wxCHK_UNDETERMINED : wxCHK_UNCHECKED);
}

// A list index reads -1 without a selection; an index the list lacks selects nothing.
void DdxListIndex(bool save, wxWindow* control, int& value)
{
    auto* list = static_cast<wxChoice*>(control);
    if (save) {
        value = list->GetSelection();
        return;
    }
    list->SetSelection(value >= 0 && value < static_cast<int>(list->GetCount()) ? value : wxNOT_FOUND);
}

// A radio group's value is the position of its selected radio, or -1; a value the group
// lacks selects none.
void DdxRadio(bool save, const CDialogPage* page, int firstId, int count, wxRadioButton* none, int& value)
{
    if (save) {
        value = -1;
        for (int i = 0; i < count; ++i)
            if (static_cast<wxRadioButton*>(page->GetDlgItem(firstId + i))->GetValue()) {
                value = i;
                break;
            }
        return;
    }
    if (value >= 0 && value < count)
        static_cast<wxRadioButton*>(page->GetDlgItem(firstId + value))->SetValue(true);
    else
        none->SetValue(true);
}

} // namespace

void CVostrel::DoDataExchange(bool bSave)
{
    DdxCheck(bSave, GetDlgItem(IDC_CHECK_CUSTOMSIZE), m_bCustomSize);
    DdxListIndex(bSave, GetDlgItem(IDC_COMBO_TYPE), m_nImageType);
    DdxListIndex(bSave, GetDlgItem(IDC_COMBO_COLORS), m_nColorIndex);
    DdxRadio(bSave, this, IDC_RADIO_COMP_NONE, kCompressionRadios, m_radioNoCompression, m_nCompression);
    DdxCheck(bSave, GetDlgItem(IDC_CHECK_MULTIPAGE), m_bMultiPage);
    DdxRadio(bSave, this, IDC_RADIO_SAMEFOLDER, kOutputRadios, m_radioNoOutputMode, m_nOutputMode);
}

BOOL CVostrel::UpdateData(BOOL bSaveAndValidate)
{
    DoDataExchange(bSaveAndValidate != FALSE);
    return TRUE;
}

// ---------------------------------------------------------------------------------------
// Message map

void CVostrel::BindMessageMap()
{
    auto onClick = [this](int id, void (CVostrel::*handler)()) {
        Bind(wxEVT_BUTTON, [this, handler](wxCommandEvent&) { (this->*handler)(); }, id);
    };
    auto onRadio = [this](int id, void (CVostrel::*handler)()) {
        Bind(wxEVT_RADIOBUTTON, [this, handler](wxCommandEvent&) { (this->*handler)(); }, id);
    };
    auto onMenu = [this](int id, void (CVostrel::*handler)()) {
        Bind(wxEVT_MENU, [this, handler](wxCommandEvent&) { (this->*handler)(); }, id);
    };
    auto onCheck = [this](int id, void (CVostrel::*handler)()) {
        Bind(wxEVT_CHECKBOX, [this, handler](wxCommandEvent&) { (this->*handler)(); }, id);
    };
    auto onSelChange = [this](int id, void (CVostrel::*handler)()) {
        Bind(wxEVT_CHOICE, [this, handler](wxCommandEvent&) { (this->*handler)(); }, id);
    };

    DragAcceptFiles(true);
    Bind(wxEVT_DROP_FILES, &CVostrel::OnDropFiles, this);
    onClick(IDC_BTN_ADD, &CVostrel::OnBnClickedAdd);
    onRadio(IDC_RADIO_SAMEFOLDER, &CVostrel::OnBnClickedSameFolder);
    onRadio(IDC_RADIO_DESTFOLDER, &CVostrel::OnBnClickedDestFolder);
    onClick(IDC_BTN_ADDFOLDER, &CVostrel::OnBnClickedAddFolder);
    onClick(IDC_BTN_REMOVE, &CVostrel::OnBnClickedRemove);
    onClick(IDC_BTN_UP, &CVostrel::OnBnClickedUp);
    onClick(IDC_BTN_DOWN, &CVostrel::OnBnClickedDown);
    onClick(IDC_BTN_BROWSE, &CVostrel::OnBnClickedBrowseOutput);
    onClick(IDC_BTN_OPEN, &CVostrel::OnBnClickedOpenOutput);
    BindListNotifications();
    onMenu(ID_LIST_ADDFILES, &CVostrel::OnMenuAddFiles);
    onMenu(ID_LIST_ADDFOLDER, &CVostrel::OnMenuAddFolder);
    onMenu(ID_LIST_REMOVE, &CVostrel::OnMenuRemove);
    onMenu(ID_LIST_CLEARALL, &CVostrel::OnMenuClearAll);
    onMenu(ID_LIST_UP, &CVostrel::OnMenuUp);
    onMenu(ID_LIST_DOWN, &CVostrel::OnMenuDown);
    onMenu(ID_LIST_SELECTALL, &CVostrel::OnMenuSelectAll);
    onClick(IDC_BTN_CONVERT, &CVostrel::OnBnClickedConvert);
    onCheck(IDC_CHECK_CUSTOMSIZE, &CVostrel::OnBnClickedCustomSize);
    onSelChange(IDC_COMBO_PAGESIZE, &CVostrel::OnCbnSelchangePageSize);
    for (int id = IDC_RADIO_COMP_NONE; id <= IDC_RADIO_COMP_CCITTG4; ++id)
        onRadio(id, &CVostrel::OnBnClickedCompression);
    onRadio(IDC_RADIO_COMP_JPEG, &CVostrel::OnBnClickedJpegCompression);
    Bind(wxEVT_SLIDER, [this](wxCommandEvent& event) {
        OnHScroll(static_cast<wxWindow*>(event.GetEventObject()));
        event.Skip();
    });
    onSelChange(IDC_COMBO_TYPE, &CVostrel::OnCbnSelchangeImageType);
    onSelChange(IDC_COMBO_COLORS, &CVostrel::OnCbnSelchangeColors);
}

// ---------------------------------------------------------------------------------------
// Initialisation, showing, destruction

BOOL CVostrel::OnInitDialog()
{
    CreateControls();
    BindMessageMap();
    UpdateData(FALSE);

    m_pMainDlg = MainWindow();
    if (!LoadImageLibrary())
        SendMainWindowClose();

    m_rcJpegQualityLabel = GetDlgItem(IDC_STATIC_JPEG_QUALITY)->GetRect();
    m_rcTiffQualityLabel = GetDlgItem(IDC_STATIC_TIFF_QUALITY)->GetRect();

    m_listFiles->SetExtendedStyle(m_listFiles->GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    m_listFiles->m_nProgressColumn = STATUS_COLUMN;
    m_listFiles->InsertColumn(0, "PS Files (0)", LVCFMT_LEFT, 250);
    m_listFiles->InsertColumn(1, "Size", LVCFMT_CENTER, 100);
    m_listFiles->InsertColumn(2, "Status", LVCFMT_CENTER, 60);

    InitButtons();
    LoadSettings();
    return TRUE;
}

BOOL CVostrel::LoadImageLibrary()
{
    if (LoadTamixExportSet(m_tamix, m_hTamix, m_strTamixPath))
        return TRUE;
    MessageBoxA(this, TamixMissingText(m_strTamixPath), kTamixMissingTitle, MB_OK | MB_ICONERROR);
    return FALSE;
}

void CVostrel::InitButtons()
{
    const struct {
        CXPStyleButtonST* button;
        int icon;
    } buttons[] = {
        {m_btnAdd, IDI_ADD}, {m_btnRemove, IDI_REMOVE}, {m_btnUp, IDI_UP},
        {m_btnDown, IDI_DOWN}, {m_btnConvert, IDI_RUN},
    };
    for (const auto& b : buttons) {
        b.button->m_pThemeHelper = &m_themeHelper;
        if (!m_themeHelper.IsAppThemed())
            b.button->m_bShowBorder = TRUE;
        b.button->SetIcons(LoadIconResource(b.icon, b.button));
    }
    m_btnConvert->m_nImageAlign = BTNALIGN_ABOVE;
    m_btnConvert->Refresh();
}

void CVostrel::OnShowWindow(BOOL bShow)
{
    if (bShow) {
        m_bRecordLog = ReadSetting(keys::log);
        std::string logFolder = ReadSetting(keys::logpath);
        snprintf(m_szLogFolder, sizeof m_szLogFolder, "%s", logFolder.c_str());
        m_nImageType = ReadSetting(keys::type);
        UpdateData(FALSE);
        OnCbnSelchangeImageType();
        OnBnClickedCustomSize();
        m_bShown = 1;
    } else {
        SaveSettings();
    }
}

bool CVostrel::PreTranslateKey(const wxKeyEvent& event)
{
    int key = event.GetKeyCode();
    if (key == WXK_UP || key == WXK_DOWN || key == WXK_NUMPAD_UP || key == WXK_NUMPAD_DOWN) {
        for (wxWindow* w = wxWindow::FindFocus(); w; w = w->GetParent())
            if (w == m_listFiles)
                return true;
    }
    return IsEnterOrEscape(event);
}

void CVostrel::OnCtlColor(wxWindow* pWnd)
{
    // Static texts need nothing: they have no background of their own here, so the white
    // page shows through. The group boxes get the page's white. Radios, check boxes and
    // sliders are left without a background of their own: the white page already shows
    // behind them, and a colour set on them here would paint over their tick, dot and
    // track. Edits, lists and buttons keep their own colours.
    switch (pWnd->GetId()) {
    case IDC_GROUP_IMAGE: case IDC_GROUP_OUTPUT: case IDC_GROUP_DPI:
        pWnd->SetBackgroundColour(m_brushWhite.GetColour());
        break;
    case IDC_CHECK_CUSTOMSIZE:
        // It stands on the top edge of the size controls' frame: white behind its text
        // keeps the frame's line from crossing it; its box keeps the theme's look.
        SetCheckBoxBackground(pWnd, m_brushWhite.GetColour());
        break;
    default:
        break;
    }
}

void CVostrel::OnDestroy()
{
    // The main window refuses to close during a run, but the session's end cannot be
    // refused: stop the run before the library and the controls it uses go away.
    if (m_workerThread.Running()) {
        m_bStopRequested = 1;
        m_workerThread.Join();
    }
    DynFreeLibrary(m_hTamix);
    m_tamix = TamixExportSet{};
    SaveOnClose();
}

void CVostrel::SaveOnClose()
{
    // A page that was never shown (the program closing at once for a missing library)
    // holds no image type of its own: saving it would overwrite the user's settings.
    if (m_bShown)
        SaveSettings();
}

// ---------------------------------------------------------------------------------------
// Output folder

namespace {
void EnableDestinationControls(CDialogPage* page, bool enable)
{
    for (int id : {CVostrel::IDC_EDIT_DESTFOLDER, CVostrel::IDC_BTN_BROWSE, CVostrel::IDC_BTN_OPEN})
        page->GetDlgItem(id)->Enable(enable);
}
} // namespace

void CVostrel::OnBnClickedSameFolder()
{
    EnableDestinationControls(this, false);
}

void CVostrel::OnBnClickedDestFolder()
{
    EnableDestinationControls(this, true);
}

void CVostrel::OnBnClickedBrowseOutput()
{
    std::string folder;
    if (!ChooseFolderDialog(this, "Please choose destination folder:", "", folder) || folder.empty())
        return;
    if (folder.back() != '/')
        folder += '/';
    // A folder the 256-byte records cannot hold is not taken, rather than cut.
    if (folder.size() > NAME_BUFFER - 1)
        return;
    SetEditBytes(static_cast<wxTextCtrl*>(GetDlgItem(IDC_EDIT_DESTFOLDER)), folder);
}

void CVostrel::OnBnClickedOpenOutput()
{
    std::string folder = EditBytes(static_cast<wxTextCtrl*>(GetDlgItem(IDC_EDIT_DESTFOLDER)));
    ShellOpenFolder(folder);
}
