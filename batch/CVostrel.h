#pragma once
// The batch conversion page: the list of PostScript/EPS sources, the output and image
// options, and the Convert/Stop button that converts the list on a worker thread.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/brush.h>
#include <wx/gdicmn.h>

#include "batch/existing_policy.h"
#include "batch/tamix_bridge.h"
#include "batch/types.h"
#include "controls/CThemeHelperST.h"
#include "platform/dialog_page.h"
#include "platform/ui_thread.h"
#include "res/resource.h"

class CProgressList;
class CXPStyleButtonST;
class wxCheckBox;
class wxChoice;
class wxComboBox;
class wxDropFilesEvent;
class wxRadioButton;
class wxSlider;
class wxTextCtrl;

class CVostrel : public CDialogPage {
public:
    // Control numbers of dialog 158 and the commands of the file list's menu.
    enum : int {
        IDC_GROUP_IMAGE = 1040,
        IDC_GROUP_OUTPUT = 1041,
        IDC_GROUP_DPI = 1047,
        IDC_LIST_FILES = 1071,
        IDC_BTN_ADD = 1073,
        IDC_BTN_ADDFOLDER = 1074,
        IDC_BTN_REMOVE = 1075,
        IDC_BTN_UP = 1076,
        IDC_BTN_DOWN = 1077,
        IDC_BTN_CONVERT = 1078,
        IDC_RADIO_SAMEFOLDER = 1079,
        IDC_RADIO_DESTFOLDER = 1080,
        IDC_EDIT_DESTFOLDER = 1081,
        IDC_BTN_BROWSE = 1082,
        IDC_BTN_OPEN = 1083,
        IDC_COMBO_XDPI = 1087,
        IDC_COMBO_YDPI = 1088,
        IDC_EDIT_WIDTH = 1108,
        IDC_COMBO_PAGESIZE = 1109,
        IDC_EDIT_HEIGHT = 1110,
        IDC_CHECK_CUSTOMSIZE = 1111,
        IDC_COMBO_TYPE = 1114,
        IDC_COMBO_COLORS = 1115,
        IDC_CHECK_MULTIPAGE = 1116,
        IDC_RADIO_COMP_NONE = 1117,
        IDC_RADIO_COMP_LZW = 1118,
        IDC_RADIO_COMP_PACKBITS = 1119,
        IDC_RADIO_COMP_RLE = 1120,
        IDC_RADIO_COMP_CCITTG3 = 1121,
        IDC_RADIO_COMP_CCITTG4 = 1122,
        IDC_RADIO_COMP_JPEG = 1123,
        IDC_SLIDER_JPEG = 1124,
        IDC_SLIDER_TIFF = 1125,
        IDC_STATIC_TIFF_QUALITY = 1126,
        IDC_STATIC_JPEG_QUALITY = 1127,
        IDC_STATIC_COMPRESSION = 1128,
        IDC_STATIC_COLORS = 1129,
        IDC_STATIC_QUALITY = 1130,

        ID_LIST_ADDFILES = 32771,
        ID_LIST_ADDFOLDER = 32772,
        ID_LIST_CLEARALL = 32774,
        ID_LIST_UP = 32775,
        ID_LIST_DOWN = 32776,
        ID_LIST_SELECTALL = 32781,
        ID_LIST_REMOVE = 32782,
    };
    // Column of the file list drawn as a progress bar.
    static constexpr int STATUS_COLUMN = 2;
    // What ScanTempFolder does with the page files it finds.
    enum ScanMode { SCAN_COLLECT, SCAN_DELETE };

    CVostrel();
    ~CVostrel() override;

    // Dialog data exchange: TRUE copies the controls into the bound members, FALSE the
    // members into the controls.
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

    // --- Page frame (CVostrel.cpp) ---
    void InitButtons();
    BOOL LoadImageLibrary();
    void OnBnClickedSameFolder();
    void OnBnClickedDestFolder();
    void OnBnClickedBrowseOutput();
    void OnBnClickedOpenOutput();
    // Gives a control the page's colours: statics transparent over the white page, the
    // framed and check-like controls on white.
    void OnCtlColor(wxWindow* pWnd);

    // --- Conversion settings (vostrel_settings.cpp) ---
    void LoadSettings();
    void CollectOptions();
    void SaveSettings();

    // --- Image option rules (vostrel_options.cpp) ---
    void OnCbnSelchangeImageType();
    void OnCbnSelchangeColors();
    void OnBnClickedCompression();
    void OnBnClickedJpegCompression();
    void OnHScroll(wxWindow* pScrollBar);
    void OnBnClickedCustomSize();
    void OnCbnSelchangePageSize();

    // --- Conversion of one source (vostrel_convert.cpp) ---
    void ConvertFile(int nRow);
    // False when the library refused one of the options.
    bool ApplyImageOptions(int hImage);
    // The folder text is given a trailing '/' in place when it lacks one.
    void ScanTempFolder(std::string& folder, ScanMode mode);
    void SetRowProgress(int nRow, int nProgress);
    // Writes a row's status cell (column 2).
    void SetStatusCell(int nRow, const std::string& text);
    // Existing-file policy for one output name: false when no name fitting 255
    // characters could be made. "Overwrite" never replaces an image this run wrote itself.
    bool ResolveOutputName(const std::string& name, OutputChoice& choice);
    // Saves one output of handle h under the choice (see SaveUnderChoice); the image is
    // then one of the run's, and a name other than the one meant is logged with the one written.
    // An output the machine would not take (its folder read-only, full, not permitted)
    // leaves its reason in m_strWriteProblem, the first of the source.
    bool SaveOutput(int h, int nameOption, OutputChoice& choice);

    // --- File list (vostrel_list.cpp) ---
    void AddFile(const char* pszPath);
    void SelectRow(int nRow);
    void UpdateListButtons(int nCount);
    void OnBnClickedAdd();
    void OnDropFiles(wxDropFilesEvent& event);
    void OnBnClickedAddFolder();
    void AddFolderFiles(char* pszFolder);
    void AddFolderFilesRecursive(char* pszFolder);

    // --- List editing (vostrel_edit.cpp) ---
    void OnBnClickedRemove();
    void OnBnClickedUp();
    void OnBnClickedDown();
    void OnMenuAddFiles();
    void OnMenuAddFolder();
    void OnMenuRemove();
    void OnMenuClearAll();
    void OnMenuUp();
    void OnMenuDown();
    void OnMenuSelectAll();
    void OnNMClickList();
    void OnNMRClickList();
    void OnLvnKeydownList(int nVKey);
    // Binds the list's click, right-click and key-down notifications to the three
    // handlers above (part of the message map).
    void BindListNotifications();

    // --- Batch run (vostrel_run.cpp) ---
    void OnBnClickedConvert();
    void RunConversion();
    void EnableControls(bool bEnable);
    // Writes the log; a log not written whole is told once, when the run has ended.
    void FlushLog();
    // The message box of a log not written whole, if any; the UI thread only.
    void ReportLogFailure();

    // Members, in the order of the page's design.
    CProgressList* m_listFiles = nullptr;
    wxChoice* m_cbPageSize = nullptr;
    wxComboBox* m_cbYDpi = nullptr;
    wxComboBox* m_cbXDpi = nullptr;
    wxSlider* m_sliderTiffQuality = nullptr;
    wxSlider* m_sliderJpegQuality = nullptr;
    wxChoice* m_cbColors = nullptr;
    int m_bCustomSize = 0;
    int m_nImageType = 0;
    int m_nColorIndex = 0;
    int m_nCompression = 1;
    int m_bMultiPage = 0;
    int m_nOutputMode = 0;
    CThemeHelperST m_themeHelper;
    CXPStyleButtonST* m_btnAdd = nullptr;
    CXPStyleButtonST* m_btnRemove = nullptr;
    CXPStyleButtonST* m_btnUp = nullptr;
    CXPStyleButtonST* m_btnDown = nullptr;
    CXPStyleButtonST* m_btnConvert = nullptr;
    LibHandle m_hTamix = nullptr;
    TamixExportSet m_tamix; // the five export entry points taken from m_hTamix
    std::vector<std::string> m_vecTempImages;
    RunOutputs m_runOutputs; // the images the current run has written, before a Stop too
    int m_nStoredColorIndex = 0;
    int m_nStoredCompression = 0;
    wxBrush m_brushWhite;
    std::atomic<int> m_bConverting{0};
    std::atomic<int> m_bStopRequested{0};
    int m_bShown = 0;
    int m_nExistsPolicy = 0;
    int m_bRecordLog = 0;
    char m_szLogFolder[NAME_BUFFER] = {};
    IMAGEOPTIONS m_opts = {};
    char m_szDestFolder[NAME_BUFFER] = {};
    wxRect m_rcJpegQualityLabel;
    wxRect m_rcTiffQualityLabel;
    std::vector<PSFILEINFO> m_vecFiles;
    int m_nContinueAnswer = 0;
    int m_nLastProgress = 0;
    std::string m_strLog;
    // What the user is told after the run about its log; empty when it was written.
    std::string m_strLogFailure;
    wxWindow* m_pMainDlg = nullptr;
    // The run's worker (Convert starts it, the page joins it when destroyed).
    ui::WorkerThread m_workerThread;
    // Where the companion library is loaded from; empty: beside the executable.
    std::string m_strTamixPath;
    // What Ghostscript said against the last source it rendered (empty when nothing), for
    // diagnostics.
    std::string m_strLastGsError;
    // Why an output of the current source could not be written, when that is the
    // machine's condition (empty when none).
    std::string m_strWriteProblem;
    // Hears every status-cell write (row, text); tests follow a row's progress with it.
    std::function<void(int nRow, const std::string& text)> m_statusObserver;

    // --- File list, editing and run helpers (vostrel_list.cpp, vostrel_edit.cpp, vostrel_run.cpp) ---
    // The common end of every add: Convert and the list buttons when there are rows, and
    // the header.
    void FinishAdd();
    // Column 0's header "PS Files (%d)" with the number of rows.
    void SetFileCountHeader();
    // What the run does with one row on the worker: ConvertFile, unless a test gives
    // another converter.
    std::function<void(int nRow)> m_convertRow;
    // One line of the list's context menu as it opens (a separator has command 0).
    struct ListMenuItem {
        int command;
        std::string text;
        bool enabled;
    };
    // Test hook for the list's context menu: instead of popping up, the prepared menu
    // goes to the hook, which answers with the chosen command (0: none). An empty hook
    // shows the menu again.
    using PopupMenuHook = std::function<int(const std::vector<ListMenuItem>& menu)>;
    static void SetPopupMenuHook(PopupMenuHook hook);
    // Test hook for whether a key (a toolkit key code) is held down at this moment, which
    // the list's Ctrl+A asks the keyboard; an empty hook asks the keyboard again.
    using KeyStateHook = std::function<bool(int key)>;
    static void SetKeyStateHook(KeyStateHook hook);

protected:
    BOOL OnInitDialog() override;
    void OnShowWindow(BOOL bShow) override;
    void OnDestroy() override;
    void SaveOnClose() override;
    bool PreTranslateKey(const wxKeyEvent& event) override;

private:
    // The hidden last radio of each group: on when no radio of the group is selected.
    wxRadioButton* m_radioNoCompression = nullptr;
    wxRadioButton* m_radioNoOutputMode = nullptr;

    void CreateControls();
    void BindMessageMap();
    void DoDataExchange(bool bSave);
};

// The batch run's worker procedure: runs the page's conversion, then the thread ends.
void ConvertThreadProc(CVostrel* pPage);
