#pragma once
// The folder-monitor page: an input and an output folder, how sources are found and
// disposed of, one pass or passes at an interval, start with the session, automatic
// start, and the image type; Start/Stop converts on a worker thread.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <wx/brush.h>
#include <wx/gdicmn.h>

#include "batch/tamix_bridge.h"
#include "batch/types.h"
#include "monitor/monitor_convert.h"
#include "monitor/monitor_loop.h"
#include "monitor/monitor_scan.h"
#include "monitor/monitor_watch.h"
#include "platform/dialog_page.h"
#include "platform/ui_thread.h"
#include "res/resource.h"

class CThemeHelperST;
class CXPStyleButtonST;
class wxCheckBox;
class wxClipboardTextEvent;
class wxKeyEvent;
class wxChoice;
class wxTextCtrl;

class CDirectory : public CDialogPage {
public:
    // Control numbers of dialog 9.
    enum : int {
        IDC_GROUP_INPUT = 1040,
        IDC_GROUP_OUTPUT = 1041,
        IDC_GROUP_SETTING = 1047,
        IDC_CHECK_WINSTART = 1048,
        IDC_CHECK_AUTORUN = 1049,
        IDC_CHECK_INTERVAL = 1050,
        IDC_EDIT_INPUT = 1051,
        IDC_CHECK_SUBDIR = 1052,
        IDC_CHECK_DELETE = 1053,
        IDC_BTN_BROWSE_INPUT = 1056,
        IDC_BTN_OPEN_INPUT = 1057,
        IDC_BTN_BROWSE_OUTPUT = 1058,
        IDC_BTN_OPEN_OUTPUT = 1059,
        IDC_EDIT_OUTPUT = 1062,
        IDC_CHECK_KEEPSUB = 1065,
        IDC_EDIT_SECONDS = 1066,
        IDC_GROUP_IMAGETYPE = 1067,
        IDC_GROUP_STATE = 1068,
        IDC_STATIC_STATUS = 1069,
        IDC_BTN_START = 1070,
        IDC_COMBO_TYPE = 1131,
    };

    CDirectory();
    ~CDirectory() override;

    // Dialog data exchange: TRUE copies the controls into the bound members, FALSE the
    // members into the controls.
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

    // --- Page (CDirectory.cpp) ---
    void InitPage();
    BOOL LoadImageLibrary();
    // Test hook: the companion library the pages load from now on (empty: the one beside
    // the executable).
    static void SetImageLibraryPath(const std::string& path);
    // The companion library the pages load (empty: the one beside the executable).
    static std::string ImageLibraryPath();
    void LoadSettings();
    void LoadImageSettings();
    void SaveSettings();
    void OnCtlColor(wxWindow* pWnd);
    void OnBnClickedBrowseInput();
    void OnBnClickedBrowseOutput();
    void OnBnClickedOpenInput();
    void OnBnClickedOpenOutput();
    void OnBnClickedStartWithWindows();
    void OnBnClickedMonitorInterval();
    void OnCbnSelchangeImageType();

    // --- Run (directory_run.cpp) ---
    void OnBnClickedStart();
    // Start as clicked, or unattended ("autorun", nobody may be watching): then a runner,
    // the renderer's library, the temporary folder, or an input or output folder that
    // cannot be used or is not there yet is told in the status line and the log instead of
    // a message box, monitoring starts all the same, and every pass tries again.
    void StartMonitor(bool unattended);
    // Whether both folder fields name folders that are there (unattended: that they name
    // folders at all); if not, a message box says which.
    int ValidateFolders(bool unattended = false);
    // Whether the Ghostscript runner, the page renderer and its library, the temporary
    // folder and the output folder can be used; if not, a message box says why.
    // Unattended: 1, the passes tell it.
    int ValidateRunPlaces(bool unattended);
    // Before a pass takes a source: false, with the reason told, while a place the run
    // needs cannot be used.
    bool RunPlacesUsable();
    void SetRunningState(bool enable);
    void RunMonitor();
    void ProcessPass();
    // The folder text gets its trailing '/' in place when it lacks one.
    void CollectFiles(std::string& folder);
    void CollectFilesRecursive(std::string& folder);
    // "Current: " and the text, or an empty line.
    void ShowStatus(const std::string& text);
    // Sets the status line to a text as it stands; while the log cannot be written the
    // line says so first.
    void SetStatusLine(const std::string& line);
    void FlushLog();

    // --- Conversion of one source (directory_convert.cpp) ---
    void ConvertFile(int i);
    void ApplyImageOptions(int hDocument);
    // Existing-file policy for one output name: false when no name fitting 255
    // characters could be made.
    bool ResolveOutputName(const std::string& name, std::string& resolved);
    // What the worker converts with, fixed from the members at Start.
    MonitorConversion MakeConversion();

    // Members, in the order of the page's design.
    int m_bIncludeSubfolders = 0;
    int m_bDeleteSource = 0;
    int m_bAutoRun = 0;
    int m_bStartWithWindows = 0;
    int m_bMonitorInterval = 0;
    int m_bKeepSubfolders = 0;
    int m_nImageType = -1;
    std::unique_ptr<CThemeHelperST> m_themeHelper;
    CXPStyleButtonST* m_btnStart = nullptr;
    wxBrush m_brushWhite;
    int m_bRecordLog = 0;
    char m_szLogFolder[NAME_BUFFER] = {};
    std::string m_strLog;
    int m_bShown = 0;
    // 1 once the page's own keys are in its controls: only then may it write them back.
    int m_bSettingsLoaded = 0;
    // Shared with the worker: atomic, with the same values as the plain flags.
    std::atomic<int> m_bRunning{0};
    StopFlag m_bStopRequested;
    char m_szInputFolder[NAME_BUFFER] = {};
    char m_szOutputFolder[NAME_BUFFER] = {};
    int m_nIntervalSec = 5;
    int m_nExistsPolicy = 0;
    wxRect m_rcStatus;
    IMAGEOPTIONS m_opts = {};
    std::vector<PSFILEINFO> m_vecFiles;
    LibHandle m_hTamix = nullptr;
    TamixRenderSet m_tamix; // the six render entry points
    wxWindow* m_pMainDlg = nullptr;
    // The run's worker (Start starts it, the page joins it when destroyed).
    ui::WorkerThread m_workerThread;

protected:
    BOOL OnInitDialog() override;
    void OnShowWindow(BOOL bShow) override;
    void OnDestroy() override;
    void SaveOnClose() override;

private:
    void CreateControls();
    void BindMessageMap();
    void DoDataExchange(bool bSave);
    void OnSecondsChar(wxKeyEvent& event);
    void OnSecondsPaste(wxClipboardTextEvent& event);
    void SetStartButton(int iconId, const char* text);
    std::string ControlText(int id) const;

    // The conversion settings of the current run, fixed at Start.
    MonitorConversion m_job;
    // What the run has seen of its sources, kept from pass to pass.
    SourceWatch m_watch;
    // The images the current pass has written: no later source of the pass replaces one.
    RunOutputs m_passOutputs;
    // The files named like sources that the current pass skipped, and what the run has
    // told of them.
    std::vector<SkippedSource> m_vecSkipped;
    SkipReport m_skipReport;
    // The last pass found a place the run needs unusable.
    bool m_bPlacesBlocked = false;
    // What the pass last put on the status line, and why the log was last not written
    // (empty once it is written again): the status line shows both. Used by one thread at
    // a time: the worker while it runs, the user-interface thread before and after.
    std::string m_strPassStatus;
    std::string m_strLogFailure;
    void ShowStatusLine();
};

// The monitor's worker procedure: runs the monitoring, has the page return to idle on
// the user-interface thread, then the thread ends.
void MonitorThreadProc(CDirectory* pPage);
