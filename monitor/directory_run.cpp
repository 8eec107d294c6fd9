// The monitor's run: Start/Stop, the folder check, the running state, the worker with its
// passes, the scan, the status line and the log file.
#include "monitor/CDirectory.h"

#include <cstdlib>
#include <cstring>

#include <wx/textctrl.h>

#include "app/main_window_link.h"
#include "app/settings.h"
#include "batch/after_action.h"
#include "batch/file_utils.h"
#include "batch/gs_runner.h"
#include "batch/log_text.h"
#include "controls/CXPStyleButtonST.h"
#include "monitor/monitor_places.h"
#include "monitor/monitor_scan.h"
#include "monitor/page_renderer.h"
#include "platform/byte_text.h"
#include "platform/held_folder.h"
#include "platform/msgbox.h"
#include "platform/resources.h"

namespace {

template <size_t N>
void SetField(char (&field)[N], const std::string& text)
{
    std::memcpy(field, text.c_str(), text.size() + 1); // callers check the length
}

} // namespace

void CDirectory::OnBnClickedStart()
{
    StartMonitor(false);
}

void CDirectory::StartMonitor(bool unattended)
{
    // A Stop is told apart first: reading the controls into the members now would write
    // members the worker is reading.
    if (m_bRunning.load() != 0) {
        m_btnStart->Enable(false);
        m_bStopRequested.Request();
        return;
    }
    UpdateData(TRUE);
    if (!ValidateFolders(unattended) || !ValidateRunPlaces(unattended)) {
        SendConverterBusy(0);
        return;
    }
    m_bRunning.store(1);
    m_bPlacesBlocked = false;
    m_strPassStatus.clear();
    m_strLogFailure.clear();
    SetRunningState(false);
    m_nIntervalSec = std::atoi(ControlText(IDC_EDIT_SECONDS).c_str());
    m_nExistsPolicy = ReadSetting(keys::exists);
    m_job = MakeConversion();
    m_watch = SourceWatch();
    m_skipReport = SkipReport();
    if (!m_workerThread.Start([this] { MonitorThreadProc(this); })) {
        // No worker: the page must not stay in the running state.
        RemoveRunFolder(m_job);
        SetRunningState(true);
        MessageBoxA(this, "The monitor could not be started.", PRODUCT_NAME, MB_ICONERROR);
    }
}

int CDirectory::ValidateFolders(bool unattended)
{
    // A folder that is not there at an automatic start (its drive not mounted yet) is not
    // refused with a box nobody may answer: the passes say so and wait for it. An empty
    // field names nothing to wait for. A text longer than the 255 characters of a folder
    // field is refused, never cut.
    auto present = [unattended](const std::string& folder) { return unattended || FolderExists(folder); };
    std::string input = ControlText(IDC_EDIT_INPUT);
    if (input.empty() || input.size() > NAME_BUFFER - 1 || !present(input)) {
        MessageBoxA(this, "You must select a folder for monitoring.", PRODUCT_NAME, MB_ICONERROR);
        return 0;
    }
    SetField(m_szInputFolder, input);
    std::string output = ControlText(IDC_EDIT_OUTPUT);
    if (!output.empty() && output.back() != '/')
        output += '/';
    if (output.empty() || output.size() > NAME_BUFFER - 1 || !present(output)) {
        MessageBoxA(this, "You must select a output folder which the image file will be saved to.", PRODUCT_NAME,
                    MB_ICONERROR);
        return 0;
    }
    SetField(m_szOutputFolder, output);
    return 1;
}

int CDirectory::ValidateRunPlaces(bool unattended)
{
    // What killed runs left goes first: it may be what filled the temporary disk.
    RemoveFoldersLeftBehind();
    // A box nobody answers would keep an unattended monitor from ever starting, though
    // the condition may pass a moment later.
    if (unattended)
        return 1;
    // A place that cannot be used would leave every source where it is: the user is told
    // why at once instead of finding a log of failures.
    std::string problem = GsRunProblem();
    if (problem.empty())
        problem = RenderRunnerProblem();
    if (problem.empty())
        problem = RenderLibraryProblem(ImageLibraryPath());
    if (problem.empty())
        problem = OutputFolderProblem(m_szOutputFolder);
    if (problem.empty())
        return 1;
    MessageBoxA(this, ReadableUtf8(problem), PRODUCT_NAME, MB_ICONERROR);
    return 0;
}

void CDirectory::SetStartButton(int iconId, const char* text)
{
    m_btnStart->SetIcons(LoadIconResource(iconId, m_btnStart));
    m_btnStart->SetLabel(text);
    m_btnStart->Refresh();
}

void CDirectory::SetRunningState(bool enable)
{
    for (int id : {IDC_BTN_BROWSE_INPUT, IDC_BTN_BROWSE_OUTPUT, IDC_CHECK_SUBDIR, IDC_CHECK_DELETE, IDC_CHECK_KEEPSUB,
                   IDC_CHECK_WINSTART, IDC_CHECK_AUTORUN}) {
        GetDlgItem(id)->Enable(enable);
    }
    if (m_bMonitorInterval == 1)
        GetDlgItem(IDC_EDIT_SECONDS)->Enable(enable);
    GetDlgItem(IDC_COMBO_TYPE)->Enable(enable);
    GetDlgItem(IDC_CHECK_INTERVAL)->Enable(enable);
    if (enable) {
        if (m_bStopRequested.IsSet())
            SetStatusLine("");
        SetStartButton(IDI_RUN, "Start");
        m_bRunning.store(0);
        m_bStopRequested.Clear();
        m_btnStart->Enable(true);
    } else {
        SetStartButton(IDI_STOP, "Stop");
    }
    FlushLog();
    SendConverterBusy(m_bRunning.load());
}

void MonitorThreadProc(CDirectory* pPage)
{
    pPage->RunMonitor();
    ui::Send(pPage, [pPage] { pPage->SetRunningState(true); });
}

void CDirectory::RunMonitor()
{
    MonitorLoopSteps steps;
    steps.processPass = [this] {
        ProcessPass();
        // Passes without a wait between them ("0" seconds) would otherwise ask the machine
        // again at full speed for as long as it lacks something.
        if (m_bPlacesBlocked && m_bMonitorInterval == 1 && m_nIntervalSec <= 0)
            m_bStopRequested.WaitOneSecond();
    };
    steps.flushLog = [this] { FlushLog(); };
    steps.afterAction = [this] {
        // A pass the machine kept from converting anything (runner, temporary or output
        // folder unusable) is no finished run: an unattended machine is not shut down or
        // the program ended over it, and the reason stays in the status line.
        if (m_bPlacesBlocked)
            return;
        // Before the action, which may end the program.
        RemoveRunFolder(m_job);
        // "Open Output" opens the output folder itself, never a kept sub-folder.
        DoAfterConversionAction(ReadSetting(keys::after), m_szOutputFolder);
    };
    RunMonitorLoop(m_bMonitorInterval == 1, m_nIntervalSec, m_bStopRequested, steps);
    RemoveRunFolder(m_job);
}

bool CDirectory::RunPlacesUsable()
{
    std::string problem = RunPlacesProblem(m_job);
    if (problem.empty()) {
        // Passed: should it come back, it is told again.
        if (m_bPlacesBlocked)
            m_watch.IsNewProblem({});
        m_bPlacesBlocked = false;
        return true;
    }
    // Told on every pass while it lasts, logged once: a hot folder's passes go on for days.
    m_bPlacesBlocked = true;
    SetStatusLine(problem);
    if (m_watch.IsNewProblem(problem)) {
        AppendLogTimeLine(m_strLog, GetLogTime());
        AppendLogLine(m_strLog, LOG_REASON, problem);
    }
    return false;
}

void CDirectory::ProcessPass()
{
    // Sources are left where they are until the machine can convert them again.
    if (!RunPlacesUsable())
        return;
    m_vecFiles.clear();
    m_vecSkipped.clear();
    std::string folder = m_szInputFolder;
    if (m_bIncludeSubfolders == 1) {
        CollectFilesRecursive(folder);
    } else {
        CollectFiles(folder);
        if (m_bMonitorInterval == 1)
            CreateDisposalFolders(folder);
    }
    // The first scan leaves the input folder with its trailing '/'.
    if (folder.size() <= NAME_BUFFER - 1)
        SetField(m_szInputFolder, folder);
    m_job.inputFolder = m_szInputFolder;
    // Files named like sources that cannot be taken are told once each, with the reason.
    std::string skippedLines;
    m_skipReport.Report(m_vecSkipped, skippedLines);
    if (m_vecFiles.empty()) {
        if (!skippedLines.empty()) {
            AppendLogTimeLine(m_strLog, GetLogTime());
            m_strLog += skippedLines;
        }
        // A folder holding only files that cannot be taken is not an empty folder.
        if (m_vecSkipped.empty())
            ShowStatus("Please add more supported files to the folder!");
        else
            SetStatusLine(SkippedStatusText(m_vecSkipped));
        return;
    }
    size_t logBefore = m_strLog.size();
    AppendLogTimeLine(m_strLog, GetLogTime());
    size_t logHeader = m_strLog.size();
    m_strLog += skippedLines;
    m_watch.StartPass();
    m_passOutputs.Clear();
    // One page renderer serves the pass's sources while it lives, and is ended with the
    // pass: between passes, which may be hours apart, no process holds its memory.
    RenderProcess renderer;
    m_job.renderer = &renderer;
    for (size_t i = 0; i < m_vecFiles.size(); ++i) {
        if (m_bStopRequested.IsSet())
            break;
        ShowStatus(m_vecFiles[i].szPath);
        ConvertFile(static_cast<int>(i));
    }
    m_job.renderer = nullptr;
    renderer.End();
    // A pass that took nothing (sources still being written, or left as they were) adds
    // no time line: back-to-back passes would otherwise fill the log.
    if (m_strLog.size() == logHeader)
        m_strLog.resize(logBefore);
    // A source left where it is for the machine's condition (a temporary disk too small, an
    // output folder that will not take it) stays on the status line, as nobody may read
    // the log.
    for (const PSFILEINFO& file : m_vecFiles) {
        std::string left = m_watch.LeftReason(file.szPath);
        if (!left.empty())
            return SetStatusLine(left);
    }
    ShowStatus("");
}

void CDirectory::CollectFiles(std::string& folder)
{
    ::CollectFiles(folder, m_vecFiles, &m_vecSkipped);
}

void CDirectory::CollectFilesRecursive(std::string& folder)
{
    ::CollectFilesRecursive(folder, m_bMonitorInterval == 1, m_vecFiles, &m_vecSkipped);
}

void CDirectory::ShowStatus(const std::string& text)
{
    SetStatusLine(text.empty() ? std::string() : "Current: " + text);
}

void CDirectory::SetStatusLine(const std::string& line)
{
    m_strPassStatus = line;
    ShowStatusLine();
}

void CDirectory::ShowStatusLine()
{
    std::string line = m_strLogFailure;
    if (!m_strPassStatus.empty())
        line += (line.empty() ? "" : " ") + m_strPassStatus;
    // The worker never touches the label itself: the user-interface thread sets it.
    ui::Send(this, [this, line] {
        GetDlgItem(IDC_STATIC_STATUS)->SetLabel(DisplayText(line));
        RefreshRect(m_rcStatus, true);
    });
}

void CDirectory::FlushLog()
{
    bool lines = !m_strLog.empty();
    LogWriteResult result = FlushLogText(m_strLog, m_bRecordLog, m_szLogFolder, MONITOR_LOG_PREFIX);
    // Nobody may be watching the monitor: the status line tells of lines that were lost
    // until lines are written again, whatever the passes show meanwhile, and monitoring
    // goes on. Only a write of lines tells that the log takes them again.
    if (!lines)
        return;
    std::string failure = result.written ? std::string() : LogFailureText(result);
    if (failure != m_strLogFailure) {
        m_strLogFailure = failure;
        ShowStatusLine();
    }
}
